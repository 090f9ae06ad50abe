/*
 * Stands in for a printer by writing drawing calls into a shared PrintRecord that a test reads
 * afterwards. The setters change m_state, and add() copies that state into each operation, so
 * later changes leave recorded ones alone. begin() sets the page count that newPage() raises and
 * that operations are stamped with, so it comes first.
 */
#include "support/RecordingSurface.h"

QList<PrintOp> PrintRecord::all(PrintOp::Kind kind) const
{
    QList<PrintOp> found;
    for (const PrintOp& op : ops)
        if (op.kind == kind)
            found << op;
    return found;
}

QStringList PrintRecord::texts() const
{
    QStringList found;
    for (const PrintOp& op : ops)
        if (op.kind == PrintOp::Text)
            found << op.text;
    return found;
}

QStringList PrintRecord::textsOnPage(int page) const
{
    QStringList found;
    for (const PrintOp& op : ops)
        if (op.kind == PrintOp::Text && op.page == page)
            found << op.text;
    return found;
}

PrintOp PrintRecord::text(const QString& text, int nth) const
{
    // nth drops only on a match, as it is tested last: with nth 1 the first match lowers it to 0
    // and the second is returned.
    for (const PrintOp& op : ops)
        if (op.kind == PrintOp::Text && op.text == text && nth-- == 0)
            return op;
    return {};
}

int PrintRecord::count(const QString& text) const
{
    return int(texts().count(text));
}

RecordingSurface::RecordingSurface(std::shared_ptr<PrintRecord> record)
    : m_record(std::move(record))
{
}

bool RecordingSurface::begin()
{
    // A test presets beginError to make printing fail here.
    if (!m_record->beginError.isEmpty())
        return false;
    m_record->begun = true;
    m_record->pages = 1;
    return true;
}

void RecordingSurface::newPage()
{
    // Recorded before the count rises, so the operation carries the page it ends: 1 for the first
    // call.
    add(PrintOp::NewPage, 0, 0, 0, 0);
    ++m_record->pages;
}

bool RecordingSurface::end()
{
    m_record->ended = true;
    return true;
}

void RecordingSurface::drawText(int x, int y, const QString& text)
{
    add(PrintOp::Text, x, y, 0, 0, text);
}

int RecordingSurface::textWidth(const QString& text)
{
    // The widest line counts: "ab\nabcd" at size 10 gives 4 * 10 * 4 = 160.
    qsizetype longest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        longest = qMax(longest, line.size());
    return int(longest) * m_state.size * 4;
}

int RecordingSurface::textHeight(const QString&)
{
    return m_state.size * 8;
}

void RecordingSurface::line(int x1, int y1, int x2, int y2)
{
    add(PrintOp::Line, x1, y1, x2, y2);
}

void RecordingSurface::frameRect(int left, int top, int right, int bottom)
{
    add(PrintOp::Frame, left, top, right, bottom);
}

void RecordingSurface::add(PrintOp::Kind kind, int x, int y, int x2, int y2, const QString& text)
{
    PrintOp op = m_state;
    op.kind = kind;
    op.page = m_record->pages;
    op.x = x;
    op.y = y;
    op.x2 = x2;
    op.y2 = y2;
    op.text = text;
    m_record->ops << op;
}
