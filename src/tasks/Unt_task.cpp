/*
 * Runs the task window: it ties the tree, the task list and the edit panel to the files on disk.
 * The node selected in the tree normally decides which list is open, and TreeView1Click is the
 * step that writes back the old list and loads the new one. Edits go from the panel into a row and
 * from the rows into the file through SaveList. Because the widgets signal changes made by code
 * just like those made by the user, m_filling and m_selecting silence the handlers during such
 * work. Renames, moves and deletions happen on disk first, and the tree follows only when they
 * succeeded.
 */
#include "tasks/Unt_task.h"

#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/Settings.h"
#include "tasks/TaskViews.h"
#include "widgets/AnchoredArea.h"
#include "widgets/DateEdit.h"
#include "widgets/Unt_common.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <optional>

// Points to the window constructed last, and is null once that one is destroyed.
Tfrm_Task* frm_Task = nullptr;

namespace {

constexpr QSize kDesignClient(300, 420);
// Sets a flag for the life of a scope.
class Flag
{
public:
    // The earlier value is kept and put back, not simply false, so flags on the same variable can
    // be nested: the inner one ending leaves it set for the outer.
    explicit Flag(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~Flag() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

} // namespace

Tfrm_Task::Tfrm_Task(QWidget* owner) : ToolForm(owner, Owner::Follows, {QStringLiteral("Task Window")})
{
    setObjectName(QStringLiteral("frm_Task"));
    setWindowTitle(QStringLiteral("Task Lists"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tasks.png")));

    // The menus come first, since buildControls reads the height of the menu bar when it sizes the
    // window.
    buildMenus(addMenuBar());
    buildControls();
    frm_Task = this;
}

Tfrm_Task::~Tfrm_Task()
{
    // Ends a drag while the tree and list it works on still exist; the child widgets are deleted
    // after this body.
    m_drag->endDrag();
    if (frm_Task == this)
        frm_Task = nullptr;
}

// Positions are given in a design of 300 by 420 units, which the area scales and anchors. Signals
// are connected last, when the controls they use have been created.
void Tfrm_Task::buildControls()
{
    auto* area = new AnchoredArea(kDesignClient, this);
    area->setObjectName(QStringLiteral("client"));
    area->setMinimumSize(area->scaled(QSize(220, 300)));
    layout()->addWidget(area);

    auto arrow = [area](const char* name, bool forward, const QString& what) {
        auto* b = new QToolButton(area);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        b->setArrowType(forward ? Qt::RightArrow : Qt::LeftArrow);
        b->setToolTip(what);
        b->setAccessibleName(what);
        return b;
    };
    btn_Back = arrow("btn_Back", false, QStringLiteral("Previous folder or list"));
    btn_Forward = arrow("btn_Forward", true, QStringLiteral("Next folder or list"));
    lbl_List = new QLabel(area);
    lbl_List->setObjectName(QStringLiteral("lbl_List"));
    lbl_List->setTextFormat(Qt::PlainText);
    lbl_List->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lbl_List->setAlignment(Qt::AlignCenter);
    lbl_List->setBackgroundRole(QPalette::Base);
    lbl_List->setAutoFillBackground(true);

    TreeView1 = new TaskFolderTree(area);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setAccessibleName(QStringLiteral("Task folders and lists"));
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* panel = m_panel = new TaskEditPanel(area);
    pnl_Task = panel;
    // Shortcuts to the panel's own fields and buttons, which stay the panel's children.
    oph_Date = panel->oph_Date;
    cmb_Priority = panel->cmb_Priority;
    txt_Task = panel->txt_Task;
    btn_Folder = panel->btn_Folder;
    btn_Delete1 = panel->btn_Delete1;
    btn_New1 = panel->btn_New1;
    btn_Save = panel->btn_Save;
    // Watched on both the box and its line edit, as a key press may be delivered to either.
    cmb_Priority->installEventFilter(this);
    cmb_Priority->lineEdit()->installEventFilter(this);
    pnl_Task->hide();

    ListView1 = new TaskRowList(area);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Tasks"));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    m_drag = new TaskDragController(this, TreeView1, ListView1);
    connect(m_drag, &TaskDragController::nodeDropped, this, &Tfrm_Task::nodeDroppedOn);
    connect(m_drag, &TaskDragController::taskDropped, this, &Tfrm_Task::taskDroppedOn);

    btn_Delete = area->addButton("btn_Delete", QStringLiteral("Delete"));
    btn_Edit = area->addButton("btn_Edit", QStringLiteral("Edit"));
    btn_New = area->addButton("btn_New", QStringLiteral("New"));
    btn_Close = area->addButton("btn_Close", QStringLiteral("Close"));

    // Printing wraps task texts in this box.
    Memo1 = new QPlainTextEdit(area);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Task text for printing"));
    Memo1->hide();

    using A = AnchoredArea;
    area->place(btn_Back, QRect(4, 4, 22, 20), A::Left | A::Top);
    area->place(lbl_List, QRect(28, 4, 244, 20), A::Left | A::Top | A::Right);
    area->place(btn_Forward, QRect(274, 4, 22, 20), A::Top | A::Right);
    area->place(TreeView1, QRect(4, 28, 292, 176), A::Left | A::Top | A::Right);
    // The same rectangle as the tree: the panel covers it while shown, and both widen together
    // with the window.
    area->place(pnl_Task, QRect(4, 28, 292, 176), A::Left | A::Top | A::Right);
    area->place(ListView1, QRect(4, 208, 292, 178), A::Left | A::Top | A::Right | A::Bottom);
    // Buttons 66 wide at steps of 70 leave gaps of 4; the last ends at 294, 6 short of the right
    // edge.
    const int xs[4] = {18, 88, 158, 228};
    QPushButton* row[4] = {btn_Delete, btn_Edit, btn_New, btn_Close};
    for (int i = 0; i < 4; ++i)
        area->place(row[i], QRect(xs[i], 392, 66, 24), A::Right | A::Bottom);
    Memo1->setGeometry(0, 0, 500, 100);
    // The design size covers only the client area, so the menu bar's height is added.
    resize(area->scaled(kDesignClient) + QSize(0, layout()->menuBar()->sizeHint().height()));

    connect(btn_Back, &QToolButton::clicked, this, &Tfrm_Task::btn_BackClick);
    connect(btn_Forward, &QToolButton::clicked, this, &Tfrm_Task::btn_ForwardClick);
    connect(TreeView1, &QTreeWidget::itemClicked, this, &Tfrm_Task::TreeView1Click);
    // The images change in any case, but opening is left out while code fills the tree or selects
    // a node, because that code calls TreeView1Click itself when it wants the node opened.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        TreeView1->setFolderImage(before, false);
        TreeView1->setFolderImage(now, true);
        // Keyboard moves open what they reach; a mouse press waits for its click.
        if (!m_filling && !m_selecting && !m_drag->pressingTree())
            TreeView1Click();
    });
    // itemChanged also comes for icons and data. Only a text that differs from the disk name is a
    // rename typed by the user.
    connect(TreeView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) {
        if (!m_filling && !TreeView1->changingNodes() && node->text(0) != TaskFolderTree::diskName(node))
            TreeView1Edited(node, node->text(0));
    });
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { Pop_Folder->popup(TreeView1->viewport()->mapToGlobal(pos)); });
    connect(ListView1, &QTreeWidget::itemClicked, this, &Tfrm_Task::ListView1Click);
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_filling)
            ListView1Click();
    });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &Tfrm_Task::ListView1DblClick);
    connect(ListView1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        // A tick is written at once, like every other change.
        if (!m_filling && column == 0)
            SaveList(true);
    });
    connect(ListView1->header(), &QHeaderView::sectionClicked, this, &Tfrm_Task::ListView1ColumnClick);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pop_Tasks->popup(ListView1->viewport()->mapToGlobal(pos)); });
    connect(btn_Delete, &QPushButton::clicked, this, &Tfrm_Task::btn_DeleteClick);
    // Shares the double-click handler, so the button closes the panel as well as opening it.
    connect(btn_Edit, &QPushButton::clicked, this, &Tfrm_Task::ListView1DblClick);
    connect(btn_New, &QPushButton::clicked, this, &Tfrm_Task::btn_NewClick);
    connect(btn_Close, &QPushButton::clicked, this, &QWidget::close);
    connect(btn_Folder, &QPushButton::clicked, this, &Tfrm_Task::btn_FolderClick);
    connect(btn_Delete1, &QPushButton::clicked, this, &Tfrm_Task::btn_Delete1Click);
    connect(btn_New1, &QPushButton::clicked, this, &Tfrm_Task::btn_NewClick);
    connect(btn_Save, &QPushButton::clicked, this, &Tfrm_Task::btn_SaveClick);
    // Marks the panel as holding something not yet written; New and Back save it before going on.
    auto pending = [this] {
        if (!m_filling)
            m_editPending = true;
    };
    connect(txt_Task, &QPlainTextEdit::textChanged, this, pending);
    connect(cmb_Priority, &QComboBox::editTextChanged, this, pending);
    connect(oph_Date->lineEdit(), &QLineEdit::textChanged, this, pending);
}

// ---- opening and closing

void Tfrm_Task::FormShow()
{
    m_newTask = false;
    m_sortColumn = 0;
    m_reverse = true;
    const TaskStore::Prefs prefs = TaskStore::Prefs::load();
    for (int c = 0; c < 3; ++c) {
        if (const auto w = prefs.columnWidths[size_t(c)])
            ListView1->setColumnWidth(c, *w);
    }
    QString error;
    const auto entries = TaskStore::loadPriorities(&error);
    if (!error.isEmpty())
        ShowAppMessage(error, MsgIcon::Error, MsgButtons::Ok, this);
    // Without a priority file the defaults are used silently; a message appears only when an error
    // was reported.
    m_panel->setPriorities(entries.value_or(TaskStore::defaultPriorities()));
    // The stored index may be too high for the entries there are now, in which case it is ignored.
    if (prefs.lastPriority && *prefs.lastPriority < cmb_Priority->count())
        cmb_Priority->setCurrentIndex(*prefs.lastPriority);
    restorePlacement();
    // No list counts as open before LoadFolders, so the remembered one is read afresh from disk.
    m_list.close();
    LoadFolders();
    // The command flips the menu's check mark, so this relies on the mark being off at this point.
    if (prefs.onTop)
        mnu_FloatClick();
}

void Tfrm_Task::FormClose()
{
    // Comes before the index is looked up, so that a priority just typed is already among the
    // entries and can be found.
    SavePriorities();
    QTreeWidgetItem* node = TreeView1->currentItem();
    // The node is remembered by its depth-first position. With no current node nothing is passed,
    // and the stored position stays.
    const std::optional<int> last = node ? std::optional<int>(TreeView1->absoluteIndex(node)) : std::nullopt;
    const int priority = cmb_Priority->findText(cmb_Priority->currentText(), Qt::MatchExactly);
    TaskStore::saveClosingPrefs(last, priority,
                                {ListView1->columnWidth(0), ListView1->columnWidth(1), ListView1->columnWidth(2)});
    // A list whose file has gone from disk is not saved on closing.
    if (QFileInfo::exists(m_list.path()))
        SaveList();
}

// ---- the tree

void Tfrm_Task::LoadFolders()
{
    QTreeWidgetItem* chosen = nullptr;
    {
        // While the tree is filled and the node chosen, neither the rename nor the opening handler
        // may act. The chosen node is opened once, after the flag has ended.
        Flag filling(m_filling);
        TaskStore::ensureRootFolder();
        TreeView1->rebuild(TaskStore::ScanFolder(TaskStore::rootFolder()));
        // The position is only a number: if folders were added or removed meanwhile it may meet
        // another node, and past the end the root is taken.
        chosen = TreeView1->nodeAt(TaskStore::Prefs::load().lastTaskList);
        if (!chosen)
            chosen = TreeView1->root();
        selectNode(chosen);
        chosen->setExpanded(true);
    }
    TreeView1->setFolderImage(chosen, true);
    TreeView1Click();
}

// Only moves the selection. Callers that want the node opened call TreeView1Click afterwards;
// taskDroppedOn leaves that out on purpose to keep the open list.
void Tfrm_Task::selectNode(QTreeWidgetItem* node)
{
    Flag selecting(m_selecting);
    TreeView1->setCurrentItem(node);
    if (node)
        TreeView1->scrollToItem(node);
}

// Brings the window in line with the current node. The save must come before any clearing, because
// it takes the tasks from the rows on screen.
void Tfrm_Task::TreeView1Click()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    lbl_List->setText(node ? node->text(0) : QString());
    // A change to the tasks shown is written back before anything else changes.
    if (QFileInfo::exists(m_list.path()))
        SaveList();
    if (TaskFolderTree::isList(node)) {
        const QString path = TaskFolderTree::diskPath(node);
        // Clicking the list that is already open saves it but does not reload it, so its order and
        // selected row stay.
        if (path != m_list.path()) {
            clearTaskList();
            m_list.setPath(path);
            LoadList();
        }
        return;
    }
    // A folder, or no node at all, leaves no list open.
    clearTaskList();
    m_list.close();
}

void Tfrm_Task::btn_ForwardClick()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    QTreeWidgetItem* next = node ? TreeView1->nextNode(node) : nullptr;
    selectNode(next ? next : TreeView1->root()); // after the last node, the root
    TreeView1Click();
}

void Tfrm_Task::btn_BackClick()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    // Without a current node Back goes to the root, as Forward does.
    QTreeWidgetItem* previous = node ? TreeView1->previousNode(node) : TreeView1->root();
    selectNode(previous ? previous : TreeView1->lastNode()); // before the root, the last node
    TreeView1Click();
}

// The folder new entries go into: the selected folder itself, the parent of a selected list, or
// the root when nothing is selected. Null only for an empty tree.
QTreeWidgetItem* Tfrm_Task::folderOfSelection() const
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node)
        return TreeView1->topLevelItem(0);
    return TaskFolderTree::isList(node) ? node->parent() : node;
}

// The folder is made on disk first, under the first free name, and gets its node only when that
// worked. The name editor opens last, so the user can replace the made-up name at once.
void Tfrm_Task::NewFolder()
{
    QTreeWidgetItem* parent = folderOfSelection();
    if (!parent)
        return;
    QString name, error;
    if (TaskStore::createNewFolder(TaskFolderTree::diskPath(parent), &name, &error).isEmpty()) {
        ShowAppMessage(error, MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    QTreeWidgetItem* node = TreeView1->addNode(parent, name, false);
    parent->sortChildren(0, Qt::AscendingOrder);
    parent->setExpanded(true);
    selectNode(node);
    TreeView1Click(); // what is selected is what is open, as after any other click
    startRename(node);
}

void Tfrm_Task::NewList()
{
    QTreeWidgetItem* parent = folderOfSelection();
    if (!parent)
        return;
    QString name, error;
    if (TaskStore::createNewList(TaskFolderTree::diskPath(parent), &name, &error).isEmpty()) {
        ShowAppMessage(error, MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    QTreeWidgetItem* node = TreeView1->addNode(parent, name, true);
    parent->sortChildren(0, Qt::AscendingOrder);
    parent->setExpanded(true);
    selectNode(node);
    // Opens the new file, which closes the list shown before; btn_NewClick counts on this to find
    // a list open.
    TreeView1Click(); // what is selected is what is open, as after any other click
    startRename(node);
}

void Tfrm_Task::startRename(QTreeWidgetItem* node)
{
    // Only starts the editor. The typed name arrives later through itemChanged, which calls
    // TreeView1Edited.
    if (node && node->parent()) // the root is never renamed
        TreeView1->editItem(node, 0);
}

bool Tfrm_Task::TreeView1Edited(QTreeWidgetItem* node, const QString& text)
{
    const bool isList = TaskFolderTree::isList(node);
    // The node already shows the new text, but paths are built from the disk names, so this is
    // still the old path.
    const QString oldPath = TaskFolderTree::diskPath(node);
    QString newPath, error;
    if (!TaskStore::renameEntry(oldPath, isList, text, &newPath, &error)) {
        // The node must not go on showing a name that the disk does not have.
        TreeView1->restoreText(node);
        ShowAppMessage((isList ? QStringLiteral("Unable to rename the selected list.")
                               : QStringLiteral("Unable to rename the selected folder."))
                           + QStringLiteral("\n\n") + error,
                       MsgIcon::Information, MsgButtons::Ok, this);
        return false;
    }
    // Nodes below a renamed folder need no change, as their paths are put together from the names
    // above them. The open list holds a finished path and is carried over next: "Work/Errands.lst"
    // becomes "Home/Errands.lst" when "Work" is renamed to "Home".
    TreeView1->setName(node, text);
    // The open list follows its own rename and that of a folder holding it.
    m_list.setPath(TaskStore::followMove(m_list.path(), oldPath, newPath));
    if (node == TreeView1->currentItem())
        lbl_List->setText(text);
    return true;
}

void Tfrm_Task::mnu_FolderEditClick()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    // With nothing selected the command does nothing; for the root it says why, where startRename
    // would stay silent.
    if (!node)
        return;
    if (!node->parent()) {
        ShowAppMessage(QStringLiteral("This Folder may not be renamed."), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    startRename(node);
}

void Tfrm_Task::mnu_ListEditClick()
{
    startRename(TreeView1->currentItem());
}

void Tfrm_Task::mnu_EditClick()
{
    if (TaskFolderTree::isList(TreeView1->currentItem()))
        mnu_ListEditClick();
    else
        mnu_FolderEditClick();
}

void Tfrm_Task::mnu_DeleteClick()
{
    if (TaskFolderTree::isList(TreeView1->currentItem()))
        DeleteList();
    else
        DeleteFolder();
}

void Tfrm_Task::DeleteFolder()
{
    if (!TreeView1->currentItem())
        return;
    // With a list selected this is the folder holding it. mnu_DeleteClick sends lists to
    // DeleteList instead.
    QTreeWidgetItem* folder = folderOfSelection();
    if (!folder->parent()) {
        ShowAppMessage(QStringLiteral("You may not delete this folder."), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    const QString path = TaskFolderTree::diskPath(folder);
    RunShellFileOperation(this, ShellOperation::Delete, {path}, 0);
    // The disk decides whether the deletion happened, not the call's result. exists() follows a
    // link and is false for one whose target is missing, hence the second test.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return; // declined, or it could not go
    QTreeWidgetItem* parent = folder->parent();
    {
        // Deleting the current node makes the view pick a neighbour, which must not be opened; the
        // parent is made current instead.
        Flag selecting(m_selecting);
        delete folder;
        TreeView1->setCurrentItem(parent);
    }
    // The open list went with its folder: nothing is left to show or save.
    if (m_list.path().startsWith(path + QLatin1Char('/'))) {
        // The slash added in the test keeps a list in "Work2" from counting as one inside "Work".
        clearTaskList();
        m_list.close();
        lbl_List->setText(parent->text(0));
    }
}

void Tfrm_Task::DeleteList()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node)
        return;
    if (!TaskFolderTree::isList(node)) {
        ShowAppMessage(QStringLiteral("No list selected!"), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    const QString path = TaskFolderTree::diskPath(node);
    RunShellFileOperation(this, ShellOperation::Delete, {path}, 0);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return;
    QTreeWidgetItem* parent = node->parent();
    {
        Flag selecting(m_selecting);
        delete node;
        TreeView1->setCurrentItem(parent);
    }
    // The parent is a folder, so this clears the tasks and closes the list. The deleted file no
    // longer exists, so the save at its start is skipped and does not bring it back.
    TreeView1Click();
}

// ---- the task list

QList<TaskRow> Tfrm_Task::taskRows() const
{
    return ListView1->rows();
}

void Tfrm_Task::clearTaskList()
{
    // Emptying the list changes its current row, which must not be taken for a click. Only the
    // rows go; m_list keeps its path and state.
    Flag filling(m_filling);
    ListView1->clear();
}

bool Tfrm_Task::LoadList()
{
    clearTaskList();
    // Each list starts sorted by its first column; the direction stays as it was last set.
    m_sortColumn = 0;
    QList<TaskRow> rows;
    QString error;
    // When it cannot be read nothing is shown, so nothing may be written over the file either.
    if (!m_list.open(m_list.path(), &rows, &error)) {
        ShowAppMessage(error, MsgIcon::Error, MsgButtons::Ok, this);
        return false;
    }
    TaskOrder::sort(rows, m_sortColumn, m_reverse);
    {
        Flag filling(m_filling);
        ListView1->setRows(rows);
    }
    if (ListView1->topLevelItemCount() > 0) {
        {
            Flag filling(m_filling);
            // The first row is made current in silence and then shown by one direct call, so the
            // panel is filled exactly once. An empty list skips both.
            ListView1->setCurrentItem(ListView1->topLevelItem(0));
        }
        ListView1Click();
    }
    return true;
}

// True when the file now matches the rows as far as the save can tell, false when it failed or the
// user chose the version on disk. A command passes true to mark the list changed first; plain
// saves leave the mark as it is.
bool Tfrm_Task::SaveList(bool changed)
{
    if (changed) // by a command: written at once
        m_list.markChanged();
    QString error;
    // The first attempt does not overwrite a file that was changed on disk meanwhile; it reports
    // that instead.
    auto result = m_list.save(taskRows(), false, &error);
    if (result == TaskListFile::SaveResult::ChangedOnDisk) {
        if (ShowAppMessage(m_list.changedOnDiskQuestion(), MsgIcon::Warning, MsgButtons::YesNo, this) != MsgButton::Yes) {
            // Declining reads the file again, so the tasks on screen are replaced by those on
            // disk.
            LoadList();
            return false;
        }
        // The second attempt is told to overwrite, as the user has just agreed to it.
        result = m_list.save(taskRows(), true, &error);
    }
    if (result != TaskListFile::SaveResult::Failed)
        return true;
    ShowAppMessage(QStringLiteral("The task list could not be saved; the tasks are still shown here.\n\n") + error,
                   MsgIcon::Error, MsgButtons::Ok, this);
    return false;
}

void Tfrm_Task::ListView1Click()
{
    QTreeWidgetItem* item = ListView1->selectedRow();
    if (!item)
        return;
    const TaskRow row = TaskRowList::rowOf(item);
    m_panel->showRow(row);
    // Ends the entry of a new task: from here Save writes into this row instead of adding one.
    m_newTask = false;
}

void Tfrm_Task::showPanel(bool show)
{
    pnl_Task->setVisible(show);
    // Panel and tree are siblings in the same place, so the panel has to be put on top.
    if (show)
        pnl_Task->raise();
}

void Tfrm_Task::ListView1DblClick()
{
    if (!ListView1->selectedRow())
        return;
    showPanel(!pnl_Task->isVisible());
}

void Tfrm_Task::ListView1ColumnClick(int column)
{
    // A second click on a column reverses it, another column starts forward. From column 0
    // reversed, a click on 0 gives 0 forward, and then one on 1 gives 1 forward.
    if (column == m_sortColumn) {
        m_reverse = !m_reverse;
    } else {
        m_sortColumn = column;
        m_reverse = false;
    }
    // Sorting takes the rows out and puts them back, which changes the current row without any
    // choice by the user.
    Flag filling(m_filling);
    ListView1->sortRows(m_sortColumn, m_reverse);
}

void Tfrm_Task::btn_NewClick()
{
    // Whatever is still in the panel is saved first, since its fields are about to be emptied.
    if (m_editPending)
        btn_SaveClick();
    if (m_list.isOpen()) {
        showPanel(true);
        m_newTask = true;
        m_panel->showNew(DateFormats::format(QStringLiteral("ddddd"), Clock::now()));
        // A new task counts as unsaved from the start, so Back or another New passes it to
        // btn_SaveClick even if only the text was typed.
        m_editPending = true;
        txt_Task->setFocus();
        return;
    }
    const QString question = QStringLiteral("You currently do not have a Task List selected.\n\r"
                                            " Would you like to create a new Task List?");
    if (ShowAppMessage(question, MsgIcon::Question, MsgButtons::YesNo, this) != MsgButton::Yes)
        return;
    NewList(); // which opens it
    // Calls itself once more at most: with the list now open, the second call ends in the branch
    // above and asks nothing.
    if (m_list.isOpen()) // no second question when the list could not be made
        btn_NewClick();
}

void Tfrm_Task::btn_SaveClick()
{
    // Adds a newly typed priority to the entries. Refilling them keeps the typed text, so the row
    // below still gets it.
    SavePriorities();
    if (m_newTask) {
        const QString text = txt_Task->toPlainText();
        // A new task needs a list to go into.
        if (!text.isEmpty() && m_list.isOpen()) {
            QTreeWidgetItem* item =
                TaskRowList::newItem({text, oph_Date->text(), cmb_Priority->currentText(), false});
            {
                // The row is added at the end, not in its sorted place. Making it current must not
                // refill the panel, which already shows this task.
                Flag filling(m_filling);
                ListView1->addTopLevelItem(item);
                ListView1->setCurrentItem(item);
            }
            // Reached only when a row was added. With an empty text or no open list the panel
            // stays on a new task.
            m_newTask = false;
        }
    } else if (QTreeWidgetItem* item = ListView1->selectedRow()) {
        Flag filling(m_filling);
        // The row's present values go in and come back with the panel's fields put over them, so
        // the tick and any field shown cut are kept.
        TaskRowList::fillItem(item, m_panel->edited(TaskRowList::rowOf(item)));
    }
    m_editPending = false;
    SaveList(true);
}

void Tfrm_Task::btn_FolderClick()
{
    if (m_editPending)
        btn_SaveClick();
    showPanel(false);
}

void Tfrm_Task::btn_Delete1Click()
{
    if (m_newTask)
        btn_FolderClick();
    else
        btn_DeleteClick();
}

void Tfrm_Task::btn_DeleteClick()
{
    // Null when no row is highlighted, which is also the state this method leaves behind.
    QTreeWidgetItem* item = ListView1->selectedRow();
    if (!item)
        return;
    {
        Flag filling(m_filling);
        delete item;
        // The view would select the next row; a second click must not delete it unseen.
        ListView1->clearSelection();
    }
    SaveList(true);
}

// ---- the priority field

bool Tfrm_Task::SavePriorities()
{
    // A copy, put back into the panel only when addPriority really added something; an empty text
    // or one already there, whatever its case, changes nothing. The file is written either way.
    QStringList entries = m_panel->priorities();
    if (TaskStore::addPriority(entries, m_panel->typedPriority()))
        m_panel->setPriorities(entries);
    QString error;
    if (TaskStore::writePriorities(entries, &error))
        return true;
    ShowAppMessage(error, MsgIcon::Error, MsgButtons::Ok, this);
    return false;
}

void Tfrm_Task::cmb_PriorityDeleteKey()
{
    QStringList entries = m_panel->priorities();
    const QString text = cmb_Priority->currentText();
    // Compared without regard to case, so typing "high" and pressing Delete removes the entry
    // "High". An empty text never matches an entry.
    const int index = text.isEmpty() ? -1 : TaskStore::findPriority(entries, text);
    if (index >= 0) {
        entries.removeAt(index);
        m_panel->setPriorities(entries);
    }
    // Must come before the save: SavePriorities adds the typed text to the entries, so the one
    // just removed would return at once.
    cmb_Priority->setEditText(QString());
    SavePriorities();
}

void Tfrm_Task::cmb_PriorityEnterKey()
{
    SavePriorities();
    txt_Task->setFocus();
}

bool Tfrm_Task::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the key press here, so the line edit does not handle it as well.
    if ((watched == cmb_Priority || watched == cmb_Priority->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete) {
            cmb_PriorityDeleteKey(); // a whole entry goes, not one character
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cmb_PriorityEnterKey();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- dropping

namespace {
const QString kNoDrop = QStringLiteral("You may not drop an item here.");
} // namespace

// A task let go on a node: the node is selected (the task list still shows
// the open list) and a list offers to take the task.
void Tfrm_Task::taskDroppedOn(QTreeWidgetItem* node, const QPoint& globalPos)
{
    // lbl_List is not touched either, so it goes on naming the open list while the target node is
    // highlighted.
    selectNode(node);
    if (TaskFolderTree::isList(node))
        pop_Drop->popup(globalPos);
    else
        ShowAppMessage(kNoDrop, MsgIcon::Information, MsgButtons::Ok, this);
}

// A folder or list let go on a node: a folder takes it, a list does not.
void Tfrm_Task::nodeDroppedOn(QTreeWidgetItem* node, QTreeWidgetItem* target)
{
    if (TaskFolderTree::isList(target))
        ShowAppMessage(kNoDrop, MsgIcon::Information, MsgButtons::Ok, this);
    else
        moveNodeInto(node, target);
}

void Tfrm_Task::moveNodeInto(QTreeWidgetItem* node, QTreeWidgetItem* folder)
{
    // Both paths are taken before anything moves, because they are built from where the nodes
    // stand in the tree.
    const QString source = TaskFolderTree::diskPath(node);
    const QString into = TaskFolderTree::diskPath(folder);
    const TaskStore::MovePlan plan = TaskStore::planMove(source, TaskFolderTree::isList(node), into);
    if (plan.kind == TaskStore::MovePlan::Nothing)
        return;
    if (plan.kind == TaskStore::MovePlan::Refused) {
        ShowAppMessage(plan.problem, MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    // Without success neither the open list's path nor the tree is changed, so both still match
    // the disk.
    if (!RunShellFileOperation(this, ShellOperation::Move, {source}, 0, {into}))
        return;
    // The open list, or the folder that holds it, may be what moved.
    m_list.setPath(TaskStore::followMove(m_list.path(), source, QDir(into).filePath(QFileInfo(source).fileName())));
    // Last, after the disk and the open list's path. A folder "Work" moved into "Home" has by now
    // turned the path "Work/Errands.lst" into "Home/Work/Errands.lst".
    TreeView1->moveNode(node, folder);
}

// ---- floating and the other commands

void Tfrm_Task::mnu_FloatClick()
{
    // Flips the mark first; the window's state and the stored preference are then both read from
    // it, so the three agree.
    mnu_Float->setChecked(!mnu_Float->isChecked());
    setFloating(mnu_Float->isChecked());
    TaskStore::saveOnTop(mnu_Float->isChecked());
}
