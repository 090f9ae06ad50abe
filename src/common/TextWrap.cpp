/*
 * Breaks text into printed lines in two stages: Qt's layout engine wraps each paragraph at a pixel
 * width, and the caller's measure then judges the resulting lines against the column. fitColumn
 * repeats the first stage with narrower boxes and turns to splitToFit only when narrowing has to
 * stop. Line breaks are normalised to LF before splitting, so paragraphLines sees one paragraph at
 * a time.
 */
#include "common/TextWrap.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace TextWrap {

namespace {

QStringList paragraphLines(const QString& paragraph, const QFont& font, int textWidth)
{
    // Keeps a blank line of the text as one empty line.
    if (paragraph.isEmpty())
        return {QString()};
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where this line ends, so it must be set before the start and length
        // are read and before the next line is created.
        line.setLineWidth(textWidth);
        lines << paragraph.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Greedy breaking by the column itself, one grapheme at a time.
QStringList splitToFit(const QString& line, int column, const std::function<int(const QString&)>& measure)
{
    if (measure(line) <= column)
        return {line};
    QStringList pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    int start = 0;
    int lastFit = 0; // end of the longest piece from start known to fit
    for (int end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        // The first test lets a single grapheme through unmeasured, so each piece holds at least
        // one and the loop moves on even in a column too narrow for it.
        if (lastFit > start && measure(line.mid(start, end - start)) > column) {
            pieces << line.mid(start, lastFit - start);
            start = lastFit;
        }
        lastFit = end;
    }
    if (start < line.size())
        pieces << line.mid(start);
    return pieces;
}

} // namespace

QStringList boxLines(const QString& text, const QFont& font, int textWidth)
{
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (normal.endsWith(QLatin1Char('\n')))
        normal.chop(1);
    // An empty text gives no lines, but "\n", also empty by now, goes on to give one empty line.
    if (normal.isEmpty() && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return {};
    QStringList lines;
    for (const QString& paragraph : normal.split(QLatin1Char('\n')))
        lines << paragraphLines(paragraph, font, qMax(1, textWidth));
    return lines;
}

QStringList fitColumn(const QString& text, const Box& box, int column, const std::function<int(const QString&)>& measure)
{
    int width = box.width;
    QStringList lines;
    for (;;) {
        lines = boxLines(text, box.font, width - box.inset);
        const auto tooWide = std::find_if(lines.cbegin(), lines.cend(),
                                          [&](const QString& line) { return measure(line) > column; });
        if (tooWide == lines.cend())
            return lines;
        // With width 25 and inset 10 the next text width would be 5, so narrowing goes on; with
        // width 20 it would be 0, and the loop ends.
        if (graphemeCount(*tooWide) <= 1 || width - 10 - box.inset < 1)
            break;
        width -= 10;
    }
    QStringList broken;
    for (const QString& line : lines)
        broken << splitToFit(line, column, measure);
    return broken;
}

QString oneLine(QString text, Tabs tabs)
{
    // CR LF goes first; otherwise the pair would become two blanks.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (tabs == Tabs::AsBlanks)
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

} // namespace TextWrap
