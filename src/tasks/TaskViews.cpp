/*
 * Supplies the three widgets of the task window: the tree of folders and lists, the list of tasks,
 * and the panel that edits one task. Tree nodes and task rows keep their real values in item data
 * roles, while the text on screen may be half edited, flattened or cut; paths and rows are
 * therefore read back from the roles, not from the text. The tree is filled from scanned entries
 * and turns a node back into a disk path by climbing to the root. A task travels from a row into
 * the panel and returns merged into the row it came from. Many changes made here raise item
 * signals, so the tree marks or blocks its own, and users of the task list must guard theirs.
 */
#include "tasks/TaskViews.h"

#include "common/DateFormats.h"
#include "widgets/ColumnWidths.h"
#include "widgets/DateEdit.h"
#include "widgets/DesignScale.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>

#include <functional>

namespace {

constexpr int kListRole = Qt::UserRole;     // tree: a list node (the list image)
constexpr int kNameRole = Qt::UserRole + 1; // tree: the name the node has on disk
// These share their numbers with the tree roles above without clashing, as one pair is put on tree
// nodes and the other on task rows.
constexpr int kTextRole = Qt::UserRole;     // task list: each field as stored
constexpr int kLineRole = Qt::UserRole + 1; // task list: the line the row was read from

// Tree nodes sort by name as the desktop's file lists do.
class TaskNode : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Used by sortChildren. It compares the shown text, so a renamed node must have its new text
    // before its parent is sorted.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        return TaskStore::nameLessThan(text(0), other.text(0));
    }
};

// A field on one line of the list. A very long one is cut: laying out
// millions of characters takes the view minutes and gigabytes.
QString shownText(const QString& field)
{
    // The cut comes before the replacements, so those work on at most 1001 characters: 1000 of the
    // field and the ellipsis.
    QString text = field.size() > TaskRowList::kShownLength
        ? field.left(TaskRowList::kShownLength) + QChar(0x2026)
        : field;
    // The pair goes first so that one line break becomes one space: "a\r\nb" gives "a b", where
    // replacing the characters singly would give two spaces.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// Grid lines along the right and bottom edge of every cell.
class GridLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cell is painted first, otherwise its background would cover the lines.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(QColor(208, 208, 208));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

TaskFolderTree::TaskFolderTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
}

// Deletes the old nodes, so node pointers held from before are no longer valid. Entries are added
// in the order given, without sorting, because the scan delivers them sorted.
void TaskFolderTree::rebuild(const QList<TaskStore::Entry>& entries)
{
    clear();
    QTreeWidgetItem* top = addNode(nullptr, TaskStore::kRootName, false);
    // A std::function, because the lambda has to call itself for the children of each entry.
    std::function<void(QTreeWidgetItem*, const QList<TaskStore::Entry>&)> add =
        [&](QTreeWidgetItem* parent, const QList<TaskStore::Entry>& list) {
            for (const TaskStore::Entry& e : list)
                add(addNode(parent, e.name, e.isList), e.children);
        };
    add(top, entries);
    top->setExpanded(true);
}

// Appends the node behind its siblings; a caller adding to a filled folder sorts the parent
// afterwards. The data is set before the node joins the tree, so no itemChanged is raised for it.
QTreeWidgetItem* TaskFolderTree::addNode(QTreeWidgetItem* parent, const QString& name, bool list)
{
    auto* node = new TaskNode;
    node->setText(0, name);
    node->setData(0, kNameRole, name);
    node->setData(0, kListRole, list);
    node->setIcon(0, style()->standardIcon(list ? QStyle::SP_FileIcon : QStyle::SP_DirClosedIcon));
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (parent)
        flags |= Qt::ItemIsEditable; // the root keeps its name
    if (!list)
        flags |= Qt::ItemIsDropEnabled;
    node->setFlags(flags);
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

bool TaskFolderTree::isList(const QTreeWidgetItem* node)
{
    return node && node->data(0, kListRole).toBool();
}

QString TaskFolderTree::diskName(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kNameRole).toString() : QString();
}

void TaskFolderTree::setName(QTreeWidgetItem* node, const QString& name)
{
    // Each of the two calls raises itemChanged, and between them text and disk name differ, which
    // is just what the window takes for a rename typed by the user. The flag tells it otherwise.
    m_changing = true;
    node->setText(0, name);
    node->setData(0, kNameRole, name);
    m_changing = false;
    if (QTreeWidgetItem* parent = node->parent()) {
        const bool wasCurrent = currentItem() == node;
        // Sorting and restoring the current node must not look like a new selection, which would
        // make the window open something.
        const QSignalBlocker blocker(this);
        parent->sortChildren(0, Qt::AscendingOrder);
        if (wasCurrent)
            setCurrentItem(node);
    }
}

void TaskFolderTree::restoreText(QTreeWidgetItem* node)
{
    m_changing = true;
    node->setText(0, diskName(node));
    m_changing = false;
}

// Climbs from the node to the root, putting each disk name in front: a list "Errands" in "Work"
// gives "Task Folders", "Work", "Errands". A null node gives an empty list.
QStringList TaskFolderTree::texts(const QTreeWidgetItem* node)
{
    QStringList out;
    for (; node; node = node->parent())
        out.prepend(diskName(node));
    return out;
}

QString TaskFolderTree::diskPath(const QTreeWidgetItem* node)
{
    return node ? TaskStore::diskPath(texts(node), isList(node)) : QString();
}

// Counts nodes inside collapsed folders too, so the number does not depend on what is open. With
// "Work" as the first folder, holding only "Errands", the root is 0, "Work" 1, "Errands" 2 and the
// folder after "Work" 3. A node not in the tree gives -1.
int TaskFolderTree::absoluteIndex(const QTreeWidgetItem* node) const
{
    int index = 0;
    for (QTreeWidgetItemIterator it(const_cast<TaskFolderTree*>(this)); *it; ++it, ++index) {
        if (*it == node)
            return index;
    }
    return -1;
}

QTreeWidgetItem* TaskFolderTree::nodeAt(int absoluteIndex) const
{
    if (absoluteIndex < 0)
        return nullptr;
    // An index past the last node leaves the iterator at its end, which reads as null.
    QTreeWidgetItemIterator it(const_cast<TaskFolderTree*>(this));
    for (int i = 0; *it && i < absoluteIndex; ++i)
        ++it;
    return *it;
}

// The node must not be null, as the iterator starts from it; the same holds for previousNode.
QTreeWidgetItem* TaskFolderTree::nextNode(QTreeWidgetItem* node) const
{
    QTreeWidgetItemIterator it(node);
    return *++it;
}

QTreeWidgetItem* TaskFolderTree::previousNode(QTreeWidgetItem* node) const
{
    QTreeWidgetItemIterator it(node);
    return *--it;
}

QTreeWidgetItem* TaskFolderTree::lastNode() const
{
    QTreeWidgetItem* last = nullptr;
    for (QTreeWidgetItemIterator it(const_cast<TaskFolderTree*>(this)); *it; ++it)
        last = *it;
    return last;
}

void TaskFolderTree::setFolderImage(QTreeWidgetItem* node, bool selected)
{
    // Null is accepted because a change of the current node may have no node before or after it.
    // Lists keep their file icon.
    if (!node || isList(node))
        return;
    m_changing = true;
    node->setIcon(0, style()->standardIcon(selected ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
    m_changing = false;
}

TaskFolderTree::HitPart TaskFolderTree::hitTest(const QPoint& pos, QTreeWidgetItem** found) const
{
    QTreeWidgetItem* node = itemAt(pos);
    if (found)
        *found = node;
    if (!node)
        return HitPart::Nowhere;
    const QModelIndex index = indexFromItem(node);
    // The rectangle starts right of the indentation, so a point left of it is on the indentation
    // or the expand button. With an indentation of 20 and a cell starting at 40, x from 20 to 39
    // is the button and anything below 20 the indent; a node without children has only indent
    // there.
    const QRect cell = visualRect(index);
    if (pos.x() < cell.left()) {
        // The last indentation step before the node holds its expand button.
        const bool button = node->childCount() > 0 || node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
        return button && pos.x() >= cell.left() - indentation() ? HitPart::Button : HitPart::Indent;
    }
    // Describes the cell to the style with its text and icon, so that the style can tell where the
    // text begins after the icon.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = cell;
    option.text = node->text(0);
    option.icon = node->icon(0);
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    if (pos.x() < text.left())
        return HitPart::Icon;
    // The style's text rectangle can reach beyond the words, so the label's end is worked out from
    // the width of the text. With the rectangle at 60, a margin of 3 and a text 50 wide it is 116:
    // x 115 is still the label, 116 is right of it.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int labelEnd = text.left() + 2 * margin + fontMetrics().horizontalAdvance(option.text);
    return pos.x() < labelEnd ? HitPart::Label : HitPart::RightOfLabel;
}

void TaskFolderTree::setDropTarget(QTreeWidgetItem* node)
{
    // Held as a persistent index, which follows the node through sorting and turns invalid when
    // the node is removed, so no dangling pointer is left. Only the rows losing and gaining the
    // mark are repainted.
    const QModelIndex index = node ? indexFromItem(node) : QModelIndex();
    if (m_dropTarget == index)
        return;
    if (m_dropTarget.isValid())
        viewport()->update(visualRect(m_dropTarget));
    m_dropTarget = index;
    if (index.isValid())
        viewport()->update(visualRect(index));
}

void TaskFolderTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeWidget::drawRow(painter, option, index);
    if (!m_dropTarget.isValid() || m_dropTarget != index)
        return;
    painter->save();
    QColor colour = palette().color(QPalette::Highlight);
    // The pen takes the colour before the alpha is lowered: a solid frame around a translucent
    // fill that lets the node's text show through.
    painter->setPen(colour);
    colour.setAlpha(60);
    painter->setBrush(colour);
    // One pixel less each way, because the outline of drawRect falls one pixel outside the
    // rectangle's width and height.
    painter->drawRect(visualRect(index).adjusted(0, 0, -1, -1));
    painter->restore();
}

// The node must have a parent, so the root cannot be moved, and the new parent must not lie inside
// the node.
void TaskFolderTree::moveNode(QTreeWidgetItem* node, QTreeWidgetItem* parent)
{
    // Taking a node out of the tree forgets which of its folders were open.
    QList<QTreeWidgetItem*> open;
    const std::function<void(QTreeWidgetItem*)> collect = [&](QTreeWidgetItem* n) {
        if (n->isExpanded())
            open.append(n);
        for (int i = 0; i < n->childCount(); ++i)
            collect(n->child(i));
    };
    collect(node);
    const bool wasCurrent = currentItem() == node;
    {
        // Removing the current node makes the view choose another one. With signals blocked the
        // window does not open that one in passing.
        const QSignalBlocker blocker(this);
        node->parent()->removeChild(node);
        parent->addChild(node);
        parent->sortChildren(0, Qt::AscendingOrder);
        if (wasCurrent)
            setCurrentItem(node);
    }
    // Possible only now, since the open state belongs to the view and needs the nodes back in it.
    for (QTreeWidgetItem* folder : std::as_const(open))
        folder->setExpanded(true);
    parent->setExpanded(true);
    scrollToItem(node);
}

namespace {

// The list's width in the window's 8-point design.
constexpr int kDesignListWidth = 292;

} // namespace

TaskRowList::TaskRowList(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Task"), QStringLiteral("Date"), QStringLiteral("Priority")});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view measure one row for all. This relies on shownText keeping every field on a
    // single line.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new GridLineDelegate(this));
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    // Date and priority take what their texts need in this font; the task
    // takes the rest of the list's design width, so nothing scrolls sideways.
    const int date = ColumnWidthForTexts(this, 1, {DateFormats::format(QStringLiteral("ddddd"), QDateTime(QDate(2000, 12, 31), QTime()))});
    const int priority = ColumnWidthForTexts(this, 2, TaskStore::defaultPriorities());
    const double scale = DesignScale(this);
    const int room = qRound(kDesignListWidth * scale) - 2 * frameWidth() - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // With 274 pixels of room, 70 for the date and 60 for the priority, the task gets 144. It
    // never gets less than twelve average characters, however wide the other two are.
    setColumnWidth(0, qMax(room - date - priority, fontMetrics().averageCharWidth() * 12));
    setColumnWidth(1, date);
    setColumnWidth(2, priority);
}

// Reads the stored fields, not the shown ones, so a flattened or cut text comes back whole. Only
// the tick is taken from what the item shows.
TaskRow TaskRowList::rowOf(const QTreeWidgetItem* item)
{
    return {item->data(0, kTextRole).toString(), item->data(1, kTextRole).toString(),
            item->data(2, kTextRole).toString(), item->checkState(0) == Qt::Checked,
            item->data(0, kLineRole).toString()};
}

// Leaves the tick alone; newItem sets it. On an item already in the list this raises itemChanged,
// so callers hold off their handler meanwhile.
void TaskRowList::fillItem(QTreeWidgetItem* item, const TaskRow& row)
{
    const QString fields[3] = {row.text, row.date, row.priority};
    for (int c = 0; c < 3; ++c) {
        item->setData(c, kTextRole, fields[c]);
        item->setText(c, shownText(fields[c]));
    }
    item->setData(0, kLineRole, row.line);
}

// The item belongs to the caller until it is added to a list.
QTreeWidgetItem* TaskRowList::newItem(const TaskRow& row)
{
    auto* item = new QTreeWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled
                   | Qt::ItemNeverHasChildren);
    fillItem(item, row);
    item->setCheckState(0, row.done ? Qt::Checked : Qt::Unchecked);
    return item;
}

QList<TaskRow> TaskRowList::rows() const
{
    QList<TaskRow> out;
    out.reserve(topLevelItemCount());
    for (int i = 0; i < topLevelItemCount(); ++i)
        out.append(rowOf(topLevelItem(i)));
    return out;
}

void TaskRowList::setRows(const QList<TaskRow>& rows)
{
    clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const TaskRow& row : rows)
        items.append(newItem(row));
    addTopLevelItems(items);
}

void TaskRowList::sortRows(int column, bool reverse)
{
    // Remembered because taking the rows out loses the current one. Whether it was selected is
    // kept apart, as after a deletion a row can be current without being selected.
    QTreeWidgetItem* current = currentItem();
    const bool selected = current && current->isSelected();
    // Each number is a position in the present order: 2, 0, 1 puts the third row first. The items
    // themselves are moved, so their ticks and stored fields go along.
    const QList<int> order = TaskOrder::sortedOrder(rows(), column, reverse);
    const QList<QTreeWidgetItem*> items = invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> sorted;
    sorted.reserve(items.size());
    for (int i : order)
        sorted.append(items.at(i));
    addTopLevelItems(sorted);
    if (current) {
        setCurrentItem(current);
        // setCurrentItem selects the row as well, so an unselected one has to be deselected again.
        current->setSelected(selected);
    }
}

// A row that is merely current does not count. This keeps commands from acting on a row that is
// not highlighted.
QTreeWidgetItem* TaskRowList::selectedRow() const
{
    QTreeWidgetItem* item = currentItem();
    return item && item->isSelected() ? item : nullptr;
}

TaskEditPanel::TaskEditPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnl_Task"));
    setAccessibleName(QStringLiteral("Task"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true); // it covers the tree
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);
    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        l->setBuddy(buddy);
        return l;
    };
    oph_Date = new DateEdit(this);
    oph_Date->setObjectName(QStringLiteral("oph_Date"));
    oph_Date->lineEdit()->setAccessibleName(QStringLiteral("Date"));
    oph_Date->setTwoDigitYearStart(1980);
    oph_Date->setTodayShortcut(true);
    cmb_Priority = new QComboBox(this);
    cmb_Priority->setObjectName(QStringLiteral("cmb_Priority"));
    cmb_Priority->setEditable(true);
    cmb_Priority->setInsertPolicy(QComboBox::NoInsert); // the window keeps the entries sorted
    cmb_Priority->setAccessibleName(QStringLiteral("Priority"));
    txt_Task = new QPlainTextEdit(this);
    txt_Task->setObjectName(QStringLiteral("txt_Task"));
    txt_Task->setAccessibleName(QStringLiteral("Task"));
    // Tab leaves the field instead of putting a tab character into the task.
    txt_Task->setTabChangesFocus(true);
    txt_Task->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->addWidget(label(QStringLiteral("Date:"), oph_Date), 0, 0);
    grid->addWidget(oph_Date, 0, 1);
    grid->addWidget(label(QStringLiteral("Priority:"), cmb_Priority), 0, 2);
    grid->addWidget(cmb_Priority, 0, 3);
    grid->addWidget(label(QStringLiteral("Task:"), txt_Task), 1, 0, 1, 4);
    grid->addWidget(txt_Task, 2, 0, 1, 4);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    btn_Folder = button("btn_Folder", QStringLiteral("<-Back"));
    btn_Delete1 = button("btn_Delete1", QStringLiteral("Delete"));
    btn_New1 = button("btn_New1", QStringLiteral("New"));
    btn_Save = button("btn_Save", QStringLiteral("Save"));
    grid->addLayout(buttons, 3, 0, 1, 4);
}

void TaskEditPanel::setPriorities(const QStringList& entries)
{
    m_priorities = entries;
    // Refilling is no edit of the task.
    const QSignalBlocker blocker(cmb_Priority);
    // Clearing and filling the box changes its edit text, so the typed text is put aside and
    // restored at the end, with no entry chosen.
    const QString text = cmb_Priority->currentText();
    cmb_Priority->clear();
    cmb_Priority->addItems(entries);
    cmb_Priority->setCurrentIndex(-1);
    cmb_Priority->setEditText(text);
}

void TaskEditPanel::showRow(const TaskRow& row)
{
    const QString fields[3] = {row.text, row.date, row.priority};
    QString shown[3];
    for (int i = 0; i < 3; ++i) {
        // A field of exactly 100000 characters stays editable; one of 100001 is shown as its first
        // 100000 and an ellipsis, read-only. The mark also tells edited() and typedPriority() not
        // to take the shortened text for the real one.
        m_cut[i] = fields[i].size() > kEditableLength;
        shown[i] = m_cut[i] ? fields[i].left(kEditableLength) + QChar(0x2026) : fields[i];
    }
    txt_Task->setReadOnly(m_cut[0]);
    oph_Date->lineEdit()->setReadOnly(m_cut[1]);
    cmb_Priority->lineEdit()->setReadOnly(m_cut[2]);
    txt_Task->setPlainText(shown[0]);
    oph_Date->setText(shown[1]);
    cmb_Priority->setEditText(shown[2]);
}

// Going through showRow with short fields also clears the cut marks and the read-only state a long
// task may have left.
void TaskEditPanel::showNew(const QString& date)
{
    showRow({QString(), date, QString(), false});
}

// Works on a copy of the row, so the tick and the line it was read from survive along with any cut
// field.
TaskRow TaskEditPanel::edited(TaskRow row) const
{
    if (!m_cut[0])
        row.text = txt_Task->toPlainText();
    if (!m_cut[1])
        row.date = oph_Date->text();
    if (!m_cut[2])
        row.priority = cmb_Priority->currentText();
    return row;
}

QString TaskEditPanel::typedPriority() const
{
    return m_cut[2] ? QString() : cmb_Priority->currentText();
}
