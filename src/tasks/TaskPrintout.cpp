/*
 * Lays out the task list from top to bottom, with y carrying the position from title to header to
 * rows. Font settings come before the measuring that depends on them. The header is drawn once, so
 * later pages start directly with tasks.
 */
#include "tasks/TaskPrintout.h"

#include "common/PrintSurface.h"

namespace TaskPrintout {

void draw(PrintSurface& s, const QString& title, const QList<TaskRow>& rows, const TextWrap::Box& memo)
{
    const int pageWidth = s.pageWidth();
    const int pageHeight = s.pageHeight();

    s.setFontSize(12);
    s.setBold(true);
    s.setPenWidth(2);
    s.drawText((pageWidth - s.textWidth(title)) / 2, 100, title);

    s.setFontSize(10);
    s.setBold(false);
    // A page 1000 wide puts Date at 700 and Priority at 850.
    const int a = int(pageWidth * 0.7);
    const int b = int(pageWidth * 0.15);
    const int c = b;

    int y = 100 + s.textHeight(QStringLiteral("Task")) + 100;
    s.drawText(50, y, QStringLiteral("Task"));
    s.drawText(a, y, QStringLiteral("Date"));
    s.drawText(a + b, y, QStringLiteral("Priority"));

    y += s.textHeight(QStringLiteral("Priority"));
    s.line(50, y, a - 25, y);
    s.line(a, y, a + b - 25, y);
    s.line(a + b, y, a + b + c - 25, y);
    y += 50;

    const auto measure = [&s](const QString& line) { return s.textWidth(line); };
    const int rowHeight = s.textHeight(QStringLiteral("W"));
    for (const TaskRow& row : rows) {
        // The box stays empty: it is ticked by hand on paper.
        s.setFillColor(Qt::darkBlue);
        // Three frames, each one unit further in, make a thick border.
        s.frameRect(50, y, 100, y + 50);
        s.frameRect(51, y + 1, 99, y + 49);
        s.frameRect(52, y + 2, 98, y + 48);
        s.setFillColor(Qt::white);

        // Text starts at 150, so a width of a - 175 ends it 25 short of the Date column.
        const QStringList lines =
            row.text.isEmpty() ? QStringList() : TextWrap::fitColumn(row.text, memo, a - 175, measure);
        int nextY = y + rowHeight + 20;
        if (lines.size() == 1) {
            s.drawText(150, y, row.text);
        } else if (lines.size() > 1) {
            int lineY = y;
            for (const QString& line : lines) {
                s.drawText(150, lineY, line);
                lineY += s.textHeight(line);
            }
            nextY = lineY + 20;
        }
        s.drawText(a, y, row.date);
        s.drawText(a + b, y, row.priority);

        y = nextY;
        // Tested after a whole row, so this break does not split a wrapped task.
        if (pageHeight < y + 150) {
            s.newPage();
            y = 100;
        }
    }
}

} // namespace TaskPrintout
