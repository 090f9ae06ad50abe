/*
 * Lays out and paints a grid whose row 0 is a header, and keeps track of the current body cell.
 * cellRect and cellAt are two directions of the same geometry and have to change together. A
 * choice by mouse, key or call stores the cell, asks for a repaint, tells the screen reader side
 * and then emits clicked. What a cell contains comes from the owner's draw callback.
 */
#include "calendar/CalendarGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

CalendarGrid::CalendarGrid(int columns, int rows, QWidget* parent) : QWidget(parent), m_columns(columns), m_rows(rows)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background with this set, so paintEvent has to fill the whole widget
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    AccessibleGrid::installFactory();
}

void CalendarGrid::setCellSize(int columnWidth, int rowHeight, int headerHeight)
{
    // At least 1, which also keeps the divisors in cellAt positive.
    m_columnWidth = qMax(1, columnWidth);
    m_rowHeight = qMax(1, rowHeight);
    m_headerHeight = headerHeight < 0 ? m_rowHeight : qMax(1, headerHeight);
    update();
}

QRect CalendarGrid::cellRect(int column, int row) const
{
    const int x = column * (m_columnWidth + kLineWidth);
    if (row == 0)
        return QRect(x, 0, m_columnWidth, m_headerHeight);
    // With the default sizes, column 2 of row 3 starts at x = 2 * 37 = 74 and y = 19 + 1 + 2 * 20
    // = 60.
    const int y = m_headerHeight + kLineWidth + (row - 1) * (m_rowHeight + kLineWidth);
    return QRect(x, y, m_columnWidth, m_rowHeight);
}

bool CalendarGrid::cellAt(const QPoint& pos, int* column, int* row) const
{
    const int body = pos.y() - m_headerHeight - kLineWidth;
    // Negative positions are tested first because integer division rounds toward zero: -5 / 37
    // would give column 0. A point on a grid line counts for the cell to its left or above it.
    const int c = pos.x() >= 0 ? pos.x() / (m_columnWidth + kLineWidth) : -1;
    const int r = pos.y() < 0 ? -1 : body < 0 ? 0 : 1 + body / (m_rowHeight + kLineWidth);
    const bool inside = c >= 0 && c < m_columns && r >= 0 && r < m_rows;
    *column = inside ? c : -1;
    *row = inside ? r : -1;
    return inside;
}

// Takes the row first, unlike cellRect and cellAt. Values out of range are clamped, so row 0
// becomes 1 and the header is never current.
void CalendarGrid::setCurrentCell(int row, int column)
{
    m_row = qBound(1, row, m_rows - 1);
    m_col = qBound(0, column, m_columns - 1);
    update();
    AccessibleGrid::currentMoved(this);
    emit clicked();
}

QSize CalendarGrid::sizeHint() const
{
    // Counts a line after each column and row, the last ones included, as paintEvent draws them.
    return QSize(m_columns * (m_columnWidth + kLineWidth),
                 m_headerHeight + kLineWidth + (m_rows - 1) * (m_rowHeight + kLineWidth));
}

void CalendarGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QColor bodyLine(192, 192, 192);
    const QColor headerLine(128, 128, 128);
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_columns; ++c) {
            const QRect cell = cellRect(c, r);
            // The lines right of and below each cell.
            const QColor line = r == 0 ? headerLine : bodyLine;
            painter.fillRect(QRect(cell.right() + 1, cell.top(), kLineWidth, cell.height() + kLineWidth), line);
            painter.fillRect(QRect(cell.left(), cell.bottom() + 1, cell.width() + kLineWidth, kLineWidth), line);
            if (!cell.intersects(event->rect()) || !m_draw)
                continue;
            // Keeps the clip and whatever pen or font the callback sets from reaching the next
            // cell.
            painter.save();
            painter.setClipRect(cell);
            m_draw(painter, c, r, cell);
            painter.restore();
        }
    }
}

void CalendarGrid::mousePressEvent(QMouseEvent* event)
{
    int c = -1, r = -1;
    const bool inside = cellAt(event->position().toPoint(), &c, &r);
    if (event->button() == Qt::LeftButton && inside && r >= 1) {
        m_col = c;
        m_row = r;
        update();
        AccessibleGrid::currentMoved(this);
        emit clicked();
    }
    // Sent for other buttons and outside the cells too, and after the selection has moved, so a
    // receiver already sees the new current cell.
    emit mousePressed(event, c, r);
}

void CalendarGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first press of the double click already chose the cell, and may have
    // switched the month under the mouse: choosing again would step once more.
    int c = -1, r = -1;
    cellAt(event->position().toPoint(), &c, &r);
    emit mousePressed(event, c, r);
}

void CalendarGrid::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    AccessibleGrid::currentMoved(this); // the focus lands on the current cell
}

void CalendarGrid::keyPressEvent(QKeyEvent* event)
{
    int c = m_col, r = m_row;
    switch (event->key()) {
    case Qt::Key_Left: --c; break;
    case Qt::Key_Right: ++c; break;
    case Qt::Key_Up: --r; break;
    case Qt::Key_Down: ++r; break;
    case Qt::Key_Home: c = 0; break;
    case Qt::Key_End: c = m_columns - 1; break;
    case Qt::Key_PageUp: r = 1; break;
    case Qt::Key_PageDown: r = m_rows - 1; break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // A move out of the body is dropped, not wrapped: Up from row 1 would reach the header and
    // does nothing. A key that leaves the cell unchanged emits no clicked.
    if (c < 0 || c >= m_columns || r < 1 || r >= m_rows || (c == m_col && r == m_row))
        return;
    setCurrentCell(r, c);
}
