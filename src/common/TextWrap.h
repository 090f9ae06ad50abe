#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

// Breaking report texts into lines for a printed column, the way a
// word-wrapping text box of a given width breaks them.
namespace TextWrap {

// The lines a word-wrapping box shows for the text with textWidth pixels
// inside its frame: at word boundaries, a word longer than a line broken
// where the line ends, the text's own line breaks kept. A final line break
// opens no further line; an empty text has no lines.
QStringList boxLines(const QString& text, const QFont& font, int textWidth);

// A hidden text box: its font, its outer width and what its frame and margins
// take of that width.
struct Box
{
    QFont font;
    int width = 0;
    int inset = 0;
};

// The box's lines, the box made 10 pixels narrower until every line measures
// at most column. The narrowing ends when a line of one character does not
// fit, or the box can get no narrower: lines still too wide are then broken
// where the column ends (a single character always makes a line).
QStringList fitColumn(const QString& text, const Box& box, int column,
                      const std::function<int(const QString&)>& measure);

// Whether oneLine turns tabs into blanks too.
enum class Tabs { Keep, AsBlanks };

// The text on one line, as a list row, a menu entry or a one-line box shows
// it: each line break (CR LF, a lone CR, a lone LF) becomes one blank, and
// with Tabs::AsBlanks each tab too (in a menu entry a tab sets off a column).
QString oneLine(QString text, Tabs tabs = Tabs::Keep);

} // namespace TextWrap
