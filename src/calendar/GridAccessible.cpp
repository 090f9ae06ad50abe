/*
 * Lets assistive technology such as screen readers see a grid widget as a table with cells.
 * installFactory registers gridFactory, which makes a GridTable when Qt asks about a widget that
 * is also an AccessibleGrid; the table then makes a GridCell for each position asked for. Cells
 * hold only their position and fetch texts, rectangles and the current cell from the grid at each
 * question. When the current cell moves, currentMoved reports it to Qt by child index, so child
 * and indexOfChild have to count alike.
 */
#include "calendar/GridAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace {

class GridTable;

// One body cell or column header of a grid. Made on demand by the table and
// kept in Qt's registry until the table goes.
class GridCell : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface
{
public:
    GridCell(QWidget* widget, AccessibleGrid* grid, int row, int column)
        : m_widget(widget), m_grid(grid), m_row(row), m_column(column)
    {
    }

    // Row -1 marks a column header; body rows count from 0.
    bool isHeader() const { return m_row < 0; }

    // QAccessibleInterface
    bool isValid() const override { return !m_widget.isNull(); }
    // A cell has no QObject of its own, so its window and parent are found through the table.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        QAccessibleInterface* table = parent();
        return table ? table->window() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_widget); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        if (!m_widget || t != QAccessible::Name)
            return QString();
        return isHeader() ? m_grid->accessibleColumnHeader(m_column) : m_grid->accessibleCellName(m_row, m_column);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!m_widget)
            return QRect();
        const QRect r = isHeader() ? headerRect() : m_grid->accessibleCellRect(m_row, m_column);
        // The grid gives rectangles in widget coordinates, while accessibility clients expect
        // screen coordinates.
        return QRect(m_widget->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return isHeader() ? QAccessible::ColumnHeader : QAccessible::Cell; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_widget)
            return s;
        if (!m_widget->isVisible())
            s.invisible = true;
        const QRect local = isHeader() ? headerRect() : m_grid->accessibleCellRect(m_row, m_column);
        if (!m_widget->rect().intersects(local))
            s.offscreen = true;
        // Headers can be neither focused nor selected, so they stop here.
        if (isHeader())
            return s;
        s.focusable = true;
        s.selectable = true;
        if (isSelected()) {
            s.selected = true;
            // The current cell stays selected when the grid loses focus, but counts as focused
            // only while the widget has it.
            s.focused = m_widget->hasFocus();
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface && !isHeader())
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        return m_widget && !isHeader() && m_row == m_grid->accessibleCurrentRow()
            && m_column == m_grid->accessibleCurrentColumn();
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleActionInterface
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (m_widget && name == pressAction())
            m_grid->accessiblePress(m_row, m_column);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QRect headerRect() const { return m_grid->accessibleColumnHeaderRect(m_column); }

    // Becomes null when the widget is destroyed. m_grid points into the same object and does not,
    // so test m_widget before using m_grid; headerRect leaves that to its callers.
    QPointer<QWidget> m_widget;
    AccessibleGrid* m_grid;
    int m_row;
    int m_column;
};

// The grid itself: a table whose children are its column headers (when it
// has them) and then its body cells, row by row.
class GridTable : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    GridTable(QWidget* widget, AccessibleGrid* grid) : QAccessibleWidget(widget, QAccessible::Table), m_grid(grid) {}
    ~GridTable() override
    {
        for (QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    // Column 0 decides for the whole grid: when its header text is empty, the table has no header
    // cells and body cells start at child 0.
    int headerCount() const
    {
        return m_grid->accessibleColumnHeader(0).isEmpty() ? 0 : m_grid->accessibleColumnCount();
    }

    // Row -1 asks for a header. Positions outside the grid give nullptr. Asking again for a
    // position gives the same object.
    QAccessibleInterface* cell(int row, int column) const
    {
        if (row < -1 || row >= m_grid->accessibleRowCount() || column < 0 || column >= m_grid->accessibleColumnCount())
            return nullptr;
        if (row < 0 && headerCount() == 0)
            return nullptr;
        // Shifting by one row makes room for the headers: with 7 columns, header 3 gets key 3 and
        // row 0, column 3 gets key 10. The column count has to stay the same for the keys to keep
        // their meaning.
        const int key = (row + 1) * m_grid->accessibleColumnCount() + column;
        if (const auto found = m_cells.constFind(key); found != m_cells.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* made = new GridCell(widget(), m_grid, row, column);
        m_cells.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    QAccessibleInterface* currentCell() const
    {
        return cell(m_grid->accessibleCurrentRow(), m_grid->accessibleCurrentColumn());
    }

    // QAccessibleInterface
    int childCount() const override
    {
        return headerCount() + m_grid->accessibleRowCount() * m_grid->accessibleColumnCount();
    }
    QAccessibleInterface* child(int index) const override
    {
        const int columns = m_grid->accessibleColumnCount();
        const int headers = headerCount();
        // Also guards the division below: with no columns there are no children, so any index is
        // turned away here.
        if (index < 0 || index >= childCount())
            return nullptr;
        if (index < headers)
            return cell(-1, index);
        // With 7 headers and 7 columns, index 17 is body cell 10: row 1, column 3.
        return cell((index - headers) / columns, (index - headers) % columns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QAccessibleTableCellInterface* c =
            child ? const_cast<QAccessibleInterface*>(child)->tableCellInterface() : nullptr;
        // A cell of another table would give a plausible but wrong index, so its parent is
        // checked.
        if (!c || child->parent() != this)
            return -1;
        if (child->role() == QAccessible::ColumnHeader)
            return c->columnIndex();
        // The reverse of child: with 7 headers and 7 columns, row 1, column 3 gives 7 + 1 * 7 + 3
        // = 17.
        return headerCount() + c->rowIndex() * m_grid->accessibleColumnCount() + c->columnIndex();
    }
    QAccessibleInterface* focusChild() const override { return widget()->hasFocus() ? currentCell() : nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point comes in screen coordinates, while the cell rectangles are in the widget's.
        // Headers are not searched, so a point on one gives nullptr.
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        for (int r = 0; r < m_grid->accessibleRowCount(); ++r)
            for (int c = 0; c < m_grid->accessibleColumnCount(); ++c)
                if (m_grid->accessibleCellRect(r, c).contains(local))
                    return cell(r, c);
        return nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleTableInterface: one cell is selected, never a whole row or column.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Rows here are body rows, as in rowCount, so -1 must not reach the headers that cell would
    // give.
    QAccessibleInterface* cellAt(int row, int column) const override { return row < 0 ? nullptr : cell(row, column); }
    int selectedCellCount() const override { return currentCell() ? 1 : 0; }
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QAccessibleInterface* current = currentCell();
        return current ? QList<QAccessibleInterface*>{current} : QList<QAccessibleInterface*>{};
    }
    QString columnDescription(int column) const override { return m_grid->accessibleColumnHeader(column); }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int rowCount() const override { return m_grid->accessibleRowCount(); }
    int columnCount() const override { return m_grid->accessibleColumnCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Cells ask the grid each time, so there is no stored content to refresh.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    AccessibleGrid* m_grid;
    // Position key to registry id. Mutable because const queries make cells on demand.
    mutable QHash<int, QAccessible::Id> m_cells;
};

// Defined after GridTable because it needs the complete type. A header cell, or a cell whose
// widget is gone, gets an empty list.
QList<QAccessibleInterface*> GridCell::columnHeaderCells() const
{
    auto* table = m_widget ? static_cast<GridTable*>(parent()->tableInterface()) : nullptr;
    QAccessibleInterface* header = table && !isHeader() ? table->cell(-1, m_column) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

QAccessibleInterface* gridFactory(const QString& className, QObject* object)
{
    // Asked for each class from the most derived up: answer the first question.
    if (!object || !object->isWidgetType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // The object is known here only as a QObject, so a dynamic_cast has to find its AccessibleGrid
    // side. For other widgets nullptr lets Qt go on looking.
    auto* grid = dynamic_cast<AccessibleGrid*>(object);
    return grid ? new GridTable(static_cast<QWidget*>(object), grid) : nullptr;
}

} // namespace

// Has to run before Qt first makes an interface for a grid, because Qt keeps the one it made.
// Repeated calls do nothing.
void AccessibleGrid::installFactory()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(gridFactory);
}

// Call it after the grid has moved its current cell, since the position is read back from the
// grid. Without a GridTable or a current cell nothing is sent.
void AccessibleGrid::currentMoved(QWidget* grid)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(grid);
    auto* table = iface ? dynamic_cast<GridTable*>(iface) : nullptr;
    QAccessibleInterface* current = table ? table->currentCell() : nullptr;
    if (!current)
        return;
    const int index = table->indexOfChild(current);
    QAccessibleEvent selection(grid, QAccessible::Selection);
    selection.setChild(index);
    QAccessible::updateAccessibility(&selection);
    // A focus event from a grid without the keyboard focus could pull a screen reader away from
    // the widget in use.
    if (grid->hasFocus()) {
        QAccessibleEvent focus(grid, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}
