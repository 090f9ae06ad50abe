/*
 * Draws the event reports from the top of the page down, with y as the running position that the
 * drawing methods share. The day report prints a heading, column titles and its rows; week and
 * month both go through range, which prints one section per date that has something to show. Fonts
 * and colours stay set on the surface until changed, so text has to be measured after the font it
 * is drawn in has been chosen. Page breaks are decided after a row or section, by the room left
 * for the next.
 */
#include "calendar/EventReport.h"

#include "common/DateFormats.h"
#include "common/PrintSurface.h"
#include "holidays/HolidayStore.h"

namespace EventReport {

namespace {

const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);
constexpr int kLeft = 25;
constexpr int kTop = 100;

// Keeps references to the surface and the options, so both must outlive it; the print functions
// use it as a temporary within one statement.
class Report
{
public:
    Report(PrintSurface& surface, const Options& options)
        : s(surface)
        , o(options)
        , pw(surface.pageWidth())
        , ph(surface.pageHeight())
        , c1(int(pw * 0.13))
        , c2(int(pw * 0.43))
        , c3(int(pw * 0.35))
        , c4(int(pw * 0.1))
    {
    }

    void day(const QDate& date, const QList<EventRow>& rows);
    void range(const QString& heading, const QDate& first, const QDate& last, const RowsOfDate& rowsOf);

private:
    QString holidayOf(const QDate& date) const
    {
        // An empty text means no holiday line, whether the option is off or the date has none.
        return o.includeHolidays ? HolidayStore::text(date) : QString();
    }
    // Leaves y alone, so the caller moves on to the next line itself.
    void centred(const QString& text) { s.drawText((pw - s.textWidth(text)) / 2, y, text); }
    void daySection(const QDate& date, const QList<EventRow>& rows);
    void eventRows(const QList<EventRow>& rows);
    // Draws a wrapped column text from the row's top; returns the number of lines and sets end.
    int column(const QString& text, int x, int width, int& end);

    PrintSurface& s;
    const Options& o;
    // pw has to be declared before the column values, as members are initialised in this order and
    // those are computed from it. c1 is where the description starts; c2, c3 and c4 are widths
    // added to it. A page 2000 wide gives 260, 860, 700 and 200, so the columns start at 260, 1120
    // and 1820.
    const int pw, ph, c1, c2, c3, c4;
    int y = kTop;
};

void Report::day(const QDate& date, const QList<EventRow>& rows)
{
    s.setFontSize(12);
    s.setPenWidth(2);
    s.setBold(true);
    const QString heading = DateFormats::format(QStringLiteral("dddddd"), date);
    y = kTop;
    centred(heading);
    y += s.textHeight(heading);
    s.setBold(false);
    const QString holiday = holidayOf(date);
    if (!holiday.isEmpty()) {
        y += 25;
        s.setTextColor(kRed);
        centred(holiday);
    }
    s.setTextColor(Qt::black);
    // Set before the measuring below, so that the spacing follows the 10 point text and not the
    // heading's 12.
    s.setFontSize(10);
    y += s.textHeight(QStringLiteral("Time")) + 50;
    s.drawText(kLeft, y, QStringLiteral("Time"));
    s.drawText(c1, y, QStringLiteral("Description"));
    s.drawText(c1 + c2, y, QStringLiteral("Location"));
    s.drawText(c1 + c2 + c3, y, QStringLiteral("Date"));
    y += s.textHeight(QStringLiteral("Date"));
    // Each underline stops 25 units short of the next column, leaving a gap between the titles.
    s.line(kLeft, y, c1 - 25, y);
    s.line(c1, y, c1 + c2 - 25, y);
    s.line(c1 + c2, y, c1 + c2 + c3 - 25, y);
    s.line(c1 + c2 + c3, y, c1 + c2 + c3 + c4 - 25, y);
    y += 50;
    eventRows(rows);
}

void Report::range(const QString& heading, const QDate& first, const QDate& last, const RowsOfDate& rowsOf)
{
    s.setPenWidth(2);
    s.setFontSize(12);
    s.setFontFace(QStringLiteral("Arial"));
    s.setBold(true);
    y = kTop;
    centred(heading);
    y += 75;
    s.setBold(false);
    // Both ends are included, and rowsOf is asked once per date.
    for (QDate d = first; d <= last; d = d.addDays(1))
        daySection(d, rowsOf(d));
}

void Report::daySection(const QDate& date, const QList<EventRow>& rows)
{
    const QString holiday = holidayOf(date);
    // A date with neither events nor a holiday takes no space at all: y has not moved yet.
    if (rows.isEmpty() && holiday.isEmpty())
        return;
    const QString heading = DateFormats::format(DateFormats::current().dayMonthFormat, date);
    y += s.textHeight(heading) + 25; // in the font still in effect: 12 point before the first section
    s.setFontSize(10);
    s.setBold(true);
    const bool weekend = date.dayOfWeek() == Qt::Saturday || date.dayOfWeek() == Qt::Sunday;
    s.setTextColor(weekend ? kNavy : QColor(Qt::black));
    s.drawText(kLeft, y, heading);
    if (!holiday.isEmpty()) {
        s.setTextColor(kRed);
        // Shares the line with the date heading, because y is advanced only further down.
        centred(holiday);
    }
    s.setBold(false);
    s.setTextColor(Qt::black);
    y += s.textHeight(heading);
    s.line(kLeft, y, pw, y);
    // A second line one unit lower makes the rule heavier.
    s.line(kLeft, y + 1, pw, y + 1);
    y += 50;
    s.setFontSize(10);
    eventRows(rows);
    // Keeps 300 units for the next section, so its heading is not left alone at the foot of a
    // page. On a page 3000 high, y = 2700 stays and 2701 starts a new one.
    if (ph < y + 300) {
        s.newPage();
        y = kTop;
    }
}

// Leaves y unchanged so that description and location start at the same height. For a single line
// end stays at the row's top, and the caller advances by the height of one line instead.
int Report::column(const QString& text, int x, int width, int& end)
{
    end = y;
    const QStringList lines =
        TextWrap::fitColumn(text, o.box, width, [this](const QString& line) { return s.textWidth(line); });
    if (lines.size() == 1) {
        s.drawText(x, y, lines.first());
    } else {
        for (const QString& line : lines) {
            s.drawText(x, end, line);
            end += s.textHeight(line);
        }
    }
    return int(lines.size());
}

void Report::eventRows(const QList<EventRow>& rows)
{
    for (const EventRow& row : rows) {
        s.setFillColor(kNavy);
        // Three nested frames, each one unit further in, give the 50 by 50 box a thicker border.
        s.frameRect(kLeft, y, kLeft + 50, y + 50);
        s.frameRect(kLeft + 1, y + 1, kLeft + 49, y + 49);
        s.frameRect(kLeft + 2, y + 2, kLeft + 48, y + 48);
        s.setFillColor(Qt::white);
        // Right-aligned, ending 25 units before the description column.
        s.drawText(c1 - s.textWidth(row.timeName) - 25, y, row.timeName);
        int descriptionEnd = y;
        int locationEnd = y;
        const int descriptionLines = column(row.description, c1, c2 - 25, descriptionEnd);
        const int locationLines = column(row.location, c1 + c2, c3 - 25, locationEnd);
        s.drawText(c1 + c2 + c3, y, row.dayKey);
        // The taller column decides where the next row starts: with ends at 620 and 540, y becomes
        // 640.
        if (descriptionLines > 1 || locationLines > 1)
            y = qMax(descriptionEnd, locationEnd) + 20;
        else
            y += s.textHeight(QStringLiteral("W")) + 20;
        // Falls in the middle of the 20 units left between two rows.
        s.line(kLeft, y - 10, pw, y - 10);
        // Checked once the row is drawn, to keep 150 units for the one after it.
        if (ph < y + 150) {
            s.newPage();
            y = kTop;
        }
    }
}

} // namespace

QDate weekStart(const QDate& date)
{
    // Qt counts Monday as 1 and Sunday as 7, so the remainder is 0 for a Sunday, which stays put,
    // and 3 for a Wednesday, which goes back three days.
    return date.addDays(-(date.dayOfWeek() % 7));
}

void printDay(PrintSurface& surface, const QDate& date, const QList<EventRow>& rows, const Options& options)
{
    Report(surface, options).day(date, rows);
}

void printWeek(PrintSurface& surface, const QDate& date, const RowsOfDate& rowsOf, const Options& options)
{
    const QDate first = weekStart(date);
    // The week may run into another month or year; the dates come from day arithmetic, not from
    // the month.
    const QDate last = first.addDays(6);
    const QString& monthDay = DateFormats::current().monthDayFormat;
    const QString heading = QStringLiteral("Week of ") + DateFormats::format(monthDay, first)
                            + QStringLiteral(" thru ") + DateFormats::format(monthDay, last);
    Report(surface, options).range(heading, first, last, rowsOf);
}

void printMonth(PrintSurface& surface, const QDate& date, const RowsOfDate& rowsOf, const Options& options)
{
    // Starts at the 1st whatever day was passed in; a month of 29 days then ends 28 days later.
    const QDate first(date.year(), date.month(), 1);
    Report(surface, options)
        .range(DateFormats::format(DateFormats::current().monthYearFormat, date), first,
               first.addDays(date.daysInMonth() - 1), rowsOf);
}

} // namespace EventReport
