/*
 * Draws a scrolling grid of icon cells and keeps one of them current. Cell geometry comes from the
 * scroll bar's value, which counts rows rather than pixels, so painting, hit testing and the
 * accessible rectangles agree as long as they go through cellRect and indexAt. Keyboard moves and
 * accessible presses pass through setCurrentIndex, which scrolls the cell into view; a mouse press
 * sets the current cell itself and leaves the scrolling alone. A change of cell emits
 * currentChanged, while activated is kept for an explicit choice by key or accessible press.
 */
#include "calendar/IconPaletteGrid.h"

#include "calendar/IconSet.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
// With 18-pixel cells this is 19, so column 3 starts at x = 57.
constexpr int kPitch = IconPalette::kCellSize + 1; // a cell and its grid line
constexpr int kCells = IconPalette::kColumns * IconPalette::kRows;
} // namespace

IconPaletteGrid::IconPaletteGrid(QWidget* parent, int visibleRows)
    : QAbstractScrollArea(parent), m_visibleRows(qBound(1, visibleRows, IconPalette::kRows))
{
    setFocusPolicy(Qt::StrongFocus);
    // The bar stays visible even with nothing to scroll, so the width sizeHint reserves for it is
    // right at any height.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One step is one row, because the bar's value is a row number.
    verticalScrollBar()->setSingleStep(1);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateScrollRange();
    AccessibleGrid::installFactory();
}

QString IconPaletteGrid::cellName(int index) const
{
    if (index == 0)
        return tr("No icon");
    // The image list may be shorter than the grid, so this test has to come before the lookup in
    // m_images.
    if (!IconPalette::showsIcon(index, m_images.size()))
        return tr("Empty");
    const QString name = m_images.at(index).text(QLatin1String(IconSet::kNameKey));
    return name.isEmpty() ? tr("Icon %1").arg(index) : name;
}

int IconPaletteGrid::accessibleRowCount() const
{
    return IconPalette::kRows;
}

int IconPaletteGrid::accessibleColumnCount() const
{
    return IconPalette::kColumns;
}

QString IconPaletteGrid::accessibleCellName(int row, int column) const
{
    return cellName(IconPalette::indexAt(row, column));
}

// The result is in the widget's own coordinates; a cell scrolled out of sight gets a rectangle
// outside the viewport.
QRect IconPaletteGrid::accessibleCellRect(int row, int column) const
{
    // The cells live in the viewport, below the frame.
    return cellRect(IconPalette::indexAt(row, column)).translated(viewport()->geometry().topLeft());
}

void IconPaletteGrid::accessiblePress(int row, int column)
{
    const int index = IconPalette::indexAt(row, column);
    setCurrentIndex(index);
    emit activated(index);
}

void IconPaletteGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    AccessibleGrid::currentMoved(this); // the focus lands on the current cell
}

QSize IconPaletteGrid::sizeHint() const
{
    const int frame = 2 * frameWidth();
    const int bar = verticalScrollBar()->sizeHint().width();
    // Eleven columns need 11 * 19 = 209 pixels, and two visible rows need 38, each plus the frame.
    return QSize(IconPalette::kColumns * kPitch + frame + bar, m_visibleRows * kPitch + frame);
}

int IconPaletteGrid::wholeRowsHeight(int height) const
{
    const int frame = 2 * frameWidth();
    // The division drops a partial row: with a frame of 2 in total, a height of 60 gives 58 / 19 =
    // 3 rows and returns 59. At least one row is kept, so the result can exceed a very small
    // height.
    return qMax(1, (height - frame) / kPitch) * kPitch + frame;
}

void IconPaletteGrid::setImages(const QList<QImage>& images)
{
    m_images = images;
    viewport()->update();
}

void IconPaletteGrid::setCurrentIndex(int index)
{
    // Out-of-range input returns before any state changes, so m_current stays a valid cell index.
    if (index < 0 || index >= kCells)
        return;
    const bool changed = index != m_current;
    m_current = index;
    // This runs even when the index is unchanged, bringing a current cell that was scrolled away
    // back into view.
    ensureVisible(index);
    viewport()->update();
    // Listeners hear of real changes only, and by now m_current and the scroll position are
    // already the new ones.
    if (changed) {
        AccessibleGrid::currentMoved(this);
        emit currentChanged(index);
    }
}

int IconPaletteGrid::currentRow() const
{
    return IconPalette::rowOf(m_current);
}

int IconPaletteGrid::currentColumn() const
{
    return IconPalette::columnOf(m_current);
}

QRect IconPaletteGrid::cellRect(int index) const
{
    // At scroll value 3 the content is shifted up by 57 pixels, so row 3 starts at y = 0 and the
    // rows above it have negative tops.
    const int top = verticalScrollBar()->value() * kPitch;
    return QRect(IconPalette::columnOf(index) * kPitch, IconPalette::rowOf(index) * kPitch - top,
                 IconPalette::kCellSize, IconPalette::kCellSize);
}

int IconPaletteGrid::indexAt(const QPoint& pos) const
{
    // Integer division rounds toward zero, so without this test x = -5 would count as column 0.
    if (pos.x() < 0 || pos.y() < 0)
        return -1;
    const int column = pos.x() / kPitch;
    // A grid line belongs to the cell on its left or above it: x = 18 is still column 0, and x =
    // 19 is column 1.
    const int row = (pos.y() + verticalScrollBar()->value() * kPitch) / kPitch;
    if (column >= IconPalette::kColumns || row >= IconPalette::kRows)
        return -1;
    return IconPalette::indexAt(row, column);
}

void IconPaletteGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QColor line(192, 192, 192);
    for (int index = 0; index < kCells; ++index) {
        const QRect cell = cellRect(index);
        if (cell.bottom() < 0 || cell.top() > viewport()->height())
            continue;
        // QRect::right() is the last pixel inside the cell, so the line falls on the next one. It
        // is a full pitch long to fill the corner where the lines meet.
        painter.fillRect(QRect(cell.right() + 1, cell.top(), 1, kPitch), line);
        painter.fillRect(QRect(cell.left(), cell.bottom() + 1, kPitch, 1), line);
        // The highlight goes under the icon, so it shows through the icon's transparent pixels.
        if (index == m_current)
            painter.fillRect(cell, palette().color(QPalette::Highlight));
        if (IconPalette::showsIcon(index, m_images.size()))
            IconSet::draw(painter, IconPalette::iconOrigin(cell), m_images.at(index));
        if (index == m_current && hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::HighlightedText), 1, Qt::DotLine));
            // A one-pixel outline reaches one pixel past the rectangle's width and height;
            // shrinking it keeps the focus frame off the grid lines.
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }
}

void IconPaletteGrid::mousePressEvent(QMouseEvent* event)
{
    // No scrolling under the mouse: the release must find the pressed cell
    // where it was.
    const int index = indexAt(event->position().toPoint());
    // A press on the current cell or outside the cells changes nothing and emits no signal.
    if (index >= 0 && index != m_current) {
        m_current = index;
        viewport()->update();
        AccessibleGrid::currentMoved(this);
        emit currentChanged(index);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void IconPaletteGrid::keyPressEvent(QKeyEvent* event)
{
    int row = currentRow(), column = currentColumn();
    switch (event->key()) {
    case Qt::Key_Left: --column; break;
    case Qt::Key_Right: ++column; break;
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_Home: column = 0; break;
    case Qt::Key_End: column = IconPalette::kColumns - 1; break;
    // A page is the row count given to the constructor, which can differ from the number the
    // viewport shows now.
    case Qt::Key_PageUp: row -= m_visibleRows; break;
    case Qt::Key_PageDown: row += m_visibleRows; break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit activated(m_current);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Moves stop at the edges instead of wrapping: Left in column 0 stays there, and Page Down
    // near the end lands on the last row.
    row = qBound(0, row, IconPalette::kRows - 1);
    column = qBound(0, column, IconPalette::kColumns - 1);
    setCurrentIndex(IconPalette::indexAt(row, column));
}

void IconPaletteGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
}

void IconPaletteGrid::scrollContentsBy(int, int)
{
    // Every cell's place depends on the scroll value, so the whole viewport is repainted.
    viewport()->update();
}

void IconPaletteGrid::updateScrollRange()
{
    // Only whole rows count, and at least one: with 38 pixels two rows show and the range is 0 to
    // 8 for ten rows.
    const int shown = qMax(1, viewport()->height() / kPitch);
    verticalScrollBar()->setRange(0, qMax(0, IconPalette::kRows - shown));
    verticalScrollBar()->setPageStep(shown);
}

void IconPaletteGrid::ensureVisible(int index)
{
    const int row = IconPalette::rowOf(index);
    const int shown = qMax(1, viewport()->height() / kPitch);
    QScrollBar* bar = verticalScrollBar();
    // Scrolls the least that shows the whole row. With two rows shown from row 0, row 5 sets the
    // value to 5 - 2 + 1 = 4, which shows rows 4 and 5.
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + shown)
        bar->setValue(row - shown + 1);
}
