#pragma once

#include "calendar/GridAccessible.h"

#include <QWidget>

#include <functional>

class QPainter;

// A grid of cells drawn by its owner: a fixed header row, body cells the user
// selects with the mouse or the arrow keys, one-pixel grid lines between
// cells. The month grid of the Events Calendar is one. Screen readers see a
// table: the header row gives the column headers, the body rows the cells.
class CalendarGrid : public QWidget, public AccessibleGrid
{
    Q_OBJECT

public:
    explicit CalendarGrid(int columns, int rows, QWidget* parent = nullptr);

    int columnCount() const { return m_columns; }
    int rowCount() const { return m_rows; }
    int columnWidth() const { return m_columnWidth; }
    int rowHeight() const { return m_rowHeight; }
    int headerHeight() const { return m_headerHeight; }
    // The header row keeps its own height while the body rows grow (-1: as tall as they are).
    void setCellSize(int columnWidth, int rowHeight, int headerHeight = -1);
    static constexpr int kLineWidth = 1;

    QRect cellRect(int column, int row) const;
    // The cell under a point; false (and -1, -1) outside every cell.
    bool cellAt(const QPoint& pos, int* column, int* row) const;

    int col() const { return m_col; }
    int row() const { return m_row; }
    // Makes a body cell current and reports it as clicked, as a user's choice would.
    void setCurrentCell(int row, int column);

    using DrawCell = std::function<void(QPainter& painter, int column, int row, const QRect& rect)>;
    void setDrawCell(DrawCell draw) { m_draw = std::move(draw); }
    // What a cell says to a screen reader (row 0: the column's header).
    using CellText = std::function<QString(int column, int row)>;
    void setCellText(CellText text) { m_text = std::move(text); }

    int accessibleRowCount() const override { return m_rows - 1; }
    int accessibleColumnCount() const override { return m_columns; }
    QString accessibleColumnHeader(int column) const override { return m_text ? m_text(column, 0) : QString(); }
    QString accessibleCellName(int row, int column) const override
    {
        return m_text ? m_text(column, row + 1) : QString();
    }
    QRect accessibleCellRect(int row, int column) const override { return cellRect(column, row + 1); }
    QRect accessibleColumnHeaderRect(int column) const override { return cellRect(column, 0); }
    int accessibleCurrentRow() const override { return m_row - 1; }
    int accessibleCurrentColumn() const override { return m_col; }
    void accessiblePress(int row, int column) override { setCurrentCell(row + 1, column); }

signals:
    // A body cell was chosen: clicked (the current one too), reached with the
    // keys or made current by setCurrentCell.
    void clicked();
    // Every mouse press, with the cell under it (-1, -1 outside the cells).
    void mousePressed(QMouseEvent* event, int column, int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    QSize sizeHint() const override;

private:
    const int m_columns;
    const int m_rows;
    int m_columnWidth = 36;
    int m_rowHeight = 19;
    int m_headerHeight = 19;
    int m_col = 0;
    int m_row = 1;
    DrawCell m_draw;
    CellText m_text;
};
