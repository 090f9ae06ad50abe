#include "tasks/TaskDragController.h"

#include "tasks/TaskViews.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <cstdlib>

namespace {

// Horizontal or vertical distance above the threshold.
bool movedBeyond(const QPoint& from, const QPoint& to, int threshold)
{
    return std::abs(to.x() - from.x()) > threshold || std::abs(to.y() - from.y()) > threshold;
}

} // namespace

TaskDragController::TaskDragController(QWidget* window, TaskFolderTree* tree, TaskRowList* list)
    : QObject(window), m_window(window), m_tree(tree), m_list(list), m_treeViewport(tree->viewport()),
      m_listViewport(list->viewport())
{
    m_treeViewport->installEventFilter(this);
    m_listViewport->installEventFilter(this);
}

TaskDragController::~TaskDragController()
{
    // The views may be gone by now; only the cursor and the filter are left to give back.
    if (m_drag != Source::None) {
        qApp->removeEventFilter(this);
        QGuiApplication::restoreOverrideCursor();
    }
}

bool TaskDragController::eventFilter(QObject* watched, QEvent* event)
{
    if (m_drag != Source::None && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        endDrag();
        m_dragCancelled = true;
        return true;
    }
    const bool tree = watched == m_treeViewport;
    // Viewports get paint, resize and other events too: only mouse ones are read as such.
    auto* mouse = tree || watched == m_listViewport ? dynamic_cast<QMouseEvent*>(event) : nullptr;
    if (mouse) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (tree)
                m_pressing = true;
            if (mouse->button() == Qt::LeftButton) {
                m_dragCancelled = false;
                tree ? TreeView1MouseDown(mouse) : ListView1MouseDown(mouse);
            }
            break;
        case QEvent::MouseMove:
            if (tree ? TreeView1MouseMove(mouse) : ListView1MouseMove(mouse))
                return true;
            break;
        case QEvent::MouseButtonRelease:
            if (tree)
                m_pressing = false;
            if (mouse->button() == Qt::LeftButton && (tree ? TreeView1MouseUp(mouse) : ListView1MouseUp(mouse)))
                return true;
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TaskDragController::TreeView1MouseDown(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    m_treePress = m_tree->itemAt(pos) ? std::optional<QPoint>(pos) : std::nullopt;
}

bool TaskDragController::TreeView1MouseMove(QMouseEvent* event)
{
    if (m_drag != Source::None)
        return dragMoved(event);
    // Moves with the button down are ours: the tree does not drag-select.
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    if (m_treePress && movedBeyond(*m_treePress, event->position().toPoint(), kNodeDragThreshold)) {
        m_treePress.reset();
        QTreeWidgetItem* node = m_tree->currentItem();
        if (node && node->parent()) { // the root never moves
            m_draggedNode = m_tree->indexFromItem(node);
            startDrag(Source::Tree);
            dragMoved(event);
        }
    }
    return true;
}

bool TaskDragController::TreeView1MouseUp(QMouseEvent* event)
{
    m_treePress.reset();
    return dragReleased(event);
}

void TaskDragController::ListView1MouseDown(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    m_listPress = m_list->itemAt(pos) ? std::optional<QPoint>(pos) : std::nullopt;
}

bool TaskDragController::ListView1MouseMove(QMouseEvent* event)
{
    if (m_drag != Source::None)
        return dragMoved(event);
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    if (m_listPress && movedBeyond(*m_listPress, event->position().toPoint(), kTaskDragThreshold)) {
        m_listPress.reset();
        if (m_list->selectedRow()) {
            startDrag(Source::List);
            dragMoved(event);
        }
    }
    return true;
}

bool TaskDragController::ListView1MouseUp(QMouseEvent* event)
{
    m_listPress.reset();
    return dragReleased(event);
}

void TaskDragController::startDrag(Source source)
{
    m_drag = source;
    QGuiApplication::setOverrideCursor(Qt::DragMoveCursor);
    qApp->installEventFilter(this); // Escape ends the drag wherever the focus is
}

void TaskDragController::endDrag()
{
    if (m_drag == Source::None)
        return;
    m_drag = Source::None;
    qApp->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
    m_tree->setDropTarget(nullptr);
}

// The tree's viewport or the task list when the point is over one of them
// (and not hidden by the edit panel), otherwise nothing.
QWidget* TaskDragController::dropArea(const QPointF& globalPos) const
{
    QWidget* w = m_window->childAt(m_window->mapFromGlobal(globalPos.toPoint()));
    QWidget* treeArea = m_tree->viewport();
    if (w && (w == treeArea || treeArea->isAncestorOf(w)))
        return treeArea;
    if (w && (w == m_list || m_list->isAncestorOf(w)))
        return m_list;
    return nullptr;
}

bool TaskDragController::dragMoved(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) { // the release went elsewhere
        endDrag();
        return false;
    }
    QWidget* area = dropArea(event->globalPosition());
    QTreeWidgetItem* target = nullptr;
    if (area == m_tree->viewport()) {
        const QPoint pos = area->mapFromGlobal(event->globalPosition().toPoint());
        // Near the top or bottom edge the tree scrolls on to nodes out of sight.
        const int edge = m_tree->fontMetrics().height();
        if (pos.y() < edge)
            m_tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (pos.y() > area->height() - edge)
            m_tree->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        target = TreeView1DragOver(pos);
    }
    m_tree->setDropTarget(target);
    QGuiApplication::changeOverrideCursor(area ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    return true;
}

bool TaskDragController::dragReleased(QMouseEvent* event)
{
    if (m_dragCancelled) { // the release that ends an abandoned drag is no click
        m_dragCancelled = false;
        return true;
    }
    if (m_drag == Source::None)
        return false;
    const Source source = m_drag;
    QWidget* area = dropArea(event->globalPosition());
    endDrag();
    // The task list takes drops over itself and does nothing with them.
    if (area == m_tree->viewport())
        TreeView1DragDrop(source, area->mapFromGlobal(event->globalPosition().toPoint()));
    m_draggedNode = QPersistentModelIndex();
    return true;
}

QTreeWidgetItem* TaskDragController::TreeView1DragOver(const QPoint& pos) const
{
    if (m_drag == Source::List)
        return m_tree->itemAt(pos);
    QTreeWidgetItem* node = nullptr;
    const auto part = m_tree->hitTest(pos, &node);
    using Part = TaskFolderTree::HitPart;
    if (TaskFolderTree::isList(node) || (part != Part::Indent && part != Part::Icon && part != Part::Label))
        return nullptr;
    return node;
}

void TaskDragController::TreeView1DragDrop(Source source, const QPoint& pos)
{
    if (source == Source::List) {
        if (QTreeWidgetItem* node = m_tree->itemAt(pos))
            emit taskDropped(node, m_tree->viewport()->mapToGlobal(pos));
        return;
    }
    QTreeWidgetItem* dragged = m_tree->itemFromIndex(m_draggedNode);
    QTreeWidgetItem* node = nullptr;
    const auto part = m_tree->hitTest(pos, &node);
    if (!dragged || !node)
        return;
    // Only the label, the icon or the indentation left of a folder's name
    // take the drop; a list refuses it wherever it lands.
    using Part = TaskFolderTree::HitPart;
    if (TaskFolderTree::isList(node) || part == Part::Indent || part == Part::Icon || part == Part::Label)
        emit nodeDropped(dragged, node);
}
