#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>

#include <optional>

class QMouseEvent;
class QTreeWidgetItem;
class QWidget;
class TaskFolderTree;
class TaskRowList;

// Dragging with the left button in the Task Lists window: a folder or list
// (never the root) onto a folder, or a task onto a node of the tree. It reads
// the mouse on the two views' viewports, shows the drop node and the cursor,
// scrolls the tree near its edges, and says where the drop went; what a drop
// does is the window's business.
class TaskDragController : public QObject
{
    Q_OBJECT

public:
    enum class Source { None, Tree, List };
    static constexpr int kNodeDragThreshold = 3;  // pixels moved before a node drags
    static constexpr int kTaskDragThreshold = 10; // and before a task drags

    // Watches the views' viewports; window is where drop areas are looked up.
    TaskDragController(QWidget* window, TaskFolderTree* tree, TaskRowList* list);
    ~TaskDragController() override;

    Source dragging() const { return m_drag; }
    // A mouse button is down on the tree: its selection waits for the click.
    bool pressingTree() const { return m_pressing; }
    // Ends a drag in progress, giving the cursor back.
    void endDrag();

    // The mouse handlers take the viewports' events and say whether they used them.
    void TreeView1MouseDown(QMouseEvent* event);
    bool TreeView1MouseMove(QMouseEvent* event);
    bool TreeView1MouseUp(QMouseEvent* event);
    void ListView1MouseDown(QMouseEvent* event);
    bool ListView1MouseMove(QMouseEvent* event);
    bool ListView1MouseUp(QMouseEvent* event);
    // The node a drag at this point of the tree would drop on, or none.
    QTreeWidgetItem* TreeView1DragOver(const QPoint& pos) const;
    void TreeView1DragDrop(Source source, const QPoint& pos);

signals:
    // A folder or list let go on a list, or on a folder's label, icon or
    // indentation.
    void nodeDropped(QTreeWidgetItem* node, QTreeWidgetItem* target);
    // A task let go on a node; globalPos is where.
    void taskDropped(QTreeWidgetItem* node, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startDrag(Source source);
    bool dragMoved(QMouseEvent* event);
    bool dragReleased(QMouseEvent* event);
    QWidget* dropArea(const QPointF& globalPos) const;

    QWidget* m_window;
    TaskFolderTree* m_tree;
    TaskRowList* m_list;
    // Kept apart from the views: their viewports still send events while the
    // views are half destroyed, when the views must not be called.
    QWidget* m_treeViewport;
    QWidget* m_listViewport;
    bool m_pressing = false; // a mouse button is down on the tree
    // Where the left button went down on a node or task; a drag starts once
    // the pointer has gone far enough from it.
    std::optional<QPoint> m_treePress;
    std::optional<QPoint> m_listPress;
    Source m_drag = Source::None;
    bool m_dragCancelled = false; // the button is still down after Escape
    QPersistentModelIndex m_draggedNode;
};
