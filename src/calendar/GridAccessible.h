#pragma once

#include <QRect>
#include <QString>

class QWidget;

// What a painted grid of cells tells a screen reader: a table of named cells
// under optional column headers, with one current cell that is both the
// selection and the focus, and a press action that chooses a cell. Rows and
// columns count body cells from 0.
class AccessibleGrid
{
public:
    virtual ~AccessibleGrid() = default;

    virtual int accessibleRowCount() const = 0;
    virtual int accessibleColumnCount() const = 0;
    // Empty for a grid without a header row.
    virtual QString accessibleColumnHeader(int column) const = 0;
    virtual QString accessibleCellName(int row, int column) const = 0;
    // In the widget's coordinates.
    virtual QRect accessibleCellRect(int row, int column) const = 0;
    // A column header's place: as tall as a body cell, right above the first row, unless the grid says otherwise.
    virtual QRect accessibleColumnHeaderRect(int column) const
    {
        const QRect first = accessibleCellRect(0, column);
        return first.translated(0, -first.height() - 1);
    }
    virtual int accessibleCurrentRow() const = 0;
    virtual int accessibleCurrentColumn() const = 0;
    // The press action: chooses the cell as a click would.
    virtual void accessiblePress(int row, int column) = 0;

    // Registers the table interface for every widget that is an AccessibleGrid.
    static void installFactory();
    // Tells screen readers that the current cell moved: it is the new
    // selection and, while the grid has the focus, the focused cell.
    static void currentMoved(QWidget* grid);
};
