#include "tasks/Unt_task.h"

#include "widgets/AnchoredArea.h"
#include "common/Clock.h"
#include "widgets/DateEdit.h"
#include "common/DateFormats.h"
#include "common/PrintSurface.h"
#include "common/Settings.h"
#include "common/ToolCommands.h"
#include "widgets/Unt_common.h"
#include "tasks/TaskPrintout.h"
#include "tasks/TaskViews.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QtMath>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>

Tfrm_Task* frm_Task = nullptr;

namespace {

const QString kPlacementKey = QStringLiteral("Task Window");
const QString kNoDrop = QStringLiteral("You may not drop an item here.");
constexpr QSize kDesignClient(300, 420);
// Sets a flag for the life of a scope.
class Flag
{
public:
    explicit Flag(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~Flag() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

// Horizontal or vertical distance above the threshold.
bool movedBeyond(const QPoint& from, const QPoint& to, int threshold)
{
    return std::abs(to.x() - from.x()) > threshold || std::abs(to.y() - from.y()) > threshold;
}

} // namespace

Tfrm_Task::Tfrm_Task(QWidget* owner) : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("frm_Task"));
    setWindowTitle(QStringLiteral("Task Lists"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tasks.png")));
    setAttribute(Qt::WA_DeleteOnClose);
    // Not a child of the hidden main form, so the window has its own taskbar
    // entry; it still goes with the main form, without its close steps.
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { delete this; });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QMenuBar(this);
    bar->setObjectName(QStringLiteral("MainMenu1"));
    layout->setMenuBar(bar);
    buildMenus(bar);
    buildControls();
    frm_Task = this;
}

Tfrm_Task::~Tfrm_Task()
{
    endDrag();
    if (frm_Task == this)
        frm_Task = nullptr;
}

void Tfrm_Task::buildMenus(QMenuBar* bar)
{
    auto item = [this](QMenu* menu, const char* name, const QString& caption, void (Tfrm_Task::*handler)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        if (handler)
            connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu* folder = bar->addMenu(QStringLiteral("&Folder"));
    folder->setObjectName(QStringLiteral("mnu_Folder"));
    item(folder, "mnu_FolderNew", QStringLiteral("&New"), &Tfrm_Task::NewFolder);
    item(folder, "mnu_FolderEdit", QStringLiteral("&Edit"), &Tfrm_Task::mnu_FolderEditClick);
    folder->addSeparator();
    item(folder, "mnu_FolderDelete", QStringLiteral("&Delete"), &Tfrm_Task::DeleteFolder);
    folder->addSeparator();
    connect(item(folder, "mnu_Exit", QStringLiteral("E&xit"), nullptr), &QAction::triggered, this, &QWidget::close);

    QMenu* list = bar->addMenu(QStringLiteral("&List"));
    list->setObjectName(QStringLiteral("mnu_List"));
    item(list, "mnu_ListNew", QStringLiteral("&New"), &Tfrm_Task::NewList);
    item(list, "mnu_ListEdit", QStringLiteral("&Edit"), &Tfrm_Task::mnu_ListEditClick);
    list->addSeparator();
    item(list, "mnu_ListDelete", QStringLiteral("&Delete"), &Tfrm_Task::DeleteList);
    list->addSeparator();
    mnu_ListPrint = item(list, "mnu_ListPrint", QStringLiteral("Print List"), &Tfrm_Task::mnu_ListPrintClick);

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("mnu_Tools"));
    item(tools, "mnu_Calendar", QStringLiteral("Events Calendar"), &Tfrm_Task::mnu_CalendarClick);
    item(tools, "mnu_Alarm", QStringLiteral("Alarm Manager"), &Tfrm_Task::mnu_AlarmClick);
    tools->addSeparator()->setVisible(false);
    mnu_Float = item(tools, "mnu_Float", QStringLiteral("Float Task List Window"), nullptr);
    mnu_Float->setCheckable(true);
    mnu_Float->setVisible(false);
    // The tick is toggled by mnu_FloatClick itself.
    connect(mnu_Float, &QAction::triggered, this, [this] {
        mnu_Float->setChecked(!mnu_Float->isChecked());
        mnu_FloatClick();
    });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnu_Help"));
    item(help, "ChronvaleHelp1", QStringLiteral("Chronvale Help"), &Tfrm_Task::ChronvaleHelp1Click);
    help->addSeparator();
    item(help, "AboutChronvale1", QStringLiteral("About Chronvale"), &Tfrm_Task::AboutChronvale1Click);

    Pop_Folder = new QMenu(this);
    Pop_Folder->setObjectName(QStringLiteral("Pop_Folder"));
    item(Pop_Folder, "NewFolder1", QStringLiteral("New Folder"), &Tfrm_Task::NewFolder);
    item(Pop_Folder, "NewTaskList1", QStringLiteral("New Task List"), &Tfrm_Task::NewList);
    item(Pop_Folder, "NewTask1", QStringLiteral("New Task..."), &Tfrm_Task::btn_NewClick);
    Pop_Folder->addSeparator();
    item(Pop_Folder, "mnu_Edit", QStringLiteral("Edit"), &Tfrm_Task::mnu_EditClick);
    Pop_Folder->addSeparator();
    item(Pop_Folder, "mnu_Delete", QStringLiteral("Delete"), &Tfrm_Task::mnu_DeleteClick);
    Pop_Folder->addSeparator();
    item(Pop_Folder, "CancelMenu1", QStringLiteral("Cancel Menu"), nullptr);

    pop_Tasks = new QMenu(this);
    pop_Tasks->setObjectName(QStringLiteral("pop_Tasks"));
    item(pop_Tasks, "CreateAlarmtoremindmeofthistask1", QStringLiteral("Create Alarm to remind me of this task..."),
         &Tfrm_Task::CreateAlarmtoremindmeofthistask1Click);
    pop_Tasks->addSeparator();
    item(pop_Tasks, "NewTask2", QStringLiteral("New Task..."), &Tfrm_Task::btn_NewClick);
    item(pop_Tasks, "Edit1", QStringLiteral("Edit"), &Tfrm_Task::ListView1DblClick);
    pop_Tasks->addSeparator();
    item(pop_Tasks, "Delete1", QStringLiteral("Delete"), &Tfrm_Task::btn_DeleteClick);
    pop_Tasks->addSeparator();
    item(pop_Tasks, "CancelMenu2", QStringLiteral("Cancel Menu"), nullptr);

    pop_Drop = new QMenu(this);
    pop_Drop->setObjectName(QStringLiteral("pop_Drop"));
    item(pop_Drop, "mnu_MoveListItems", QStringLiteral("Move To"), &Tfrm_Task::mnu_MoveListItemsClick);
    item(pop_Drop, "mnu_CopyListItems", QStringLiteral("Copy To"), &Tfrm_Task::mnu_CopyListItemsClick);
    pop_Drop->addSeparator();
    item(pop_Drop, "CancelMenu3", QStringLiteral("Cancel Menu"), nullptr);
}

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
    TreeView1->viewport()->installEventFilter(this);

    auto* panel = m_panel = new TaskEditPanel(area);
    pnl_Task = panel;
    oph_Date = panel->oph_Date;
    cmb_Priority = panel->cmb_Priority;
    txt_Task = panel->txt_Task;
    btn_Folder = panel->btn_Folder;
    btn_Delete1 = panel->btn_Delete1;
    btn_New1 = panel->btn_New1;
    btn_Save = panel->btn_Save;
    cmb_Priority->installEventFilter(this);
    cmb_Priority->lineEdit()->installEventFilter(this);
    pnl_Task->hide();

    ListView1 = new TaskRowList(area);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Tasks"));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->viewport()->installEventFilter(this);

    auto button = [area](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, area);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    btn_Delete = button("btn_Delete", QStringLiteral("Delete"));
    btn_Edit = button("btn_Edit", QStringLiteral("Edit"));
    btn_New = button("btn_New", QStringLiteral("New"));
    btn_Close = button("btn_Close", QStringLiteral("Close"));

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
    area->place(pnl_Task, QRect(4, 28, 292, 176), A::Left | A::Top | A::Right);
    area->place(ListView1, QRect(4, 208, 292, 178), A::Left | A::Top | A::Right | A::Bottom);
    const int xs[4] = {18, 88, 158, 228};
    QPushButton* row[4] = {btn_Delete, btn_Edit, btn_New, btn_Close};
    for (int i = 0; i < 4; ++i)
        area->place(row[i], QRect(xs[i], 392, 66, 24), A::Right | A::Bottom);
    Memo1->setGeometry(0, 0, 500, 100);
    resize(area->scaled(kDesignClient) + QSize(0, layout()->menuBar()->sizeHint().height()));

    connect(btn_Back, &QToolButton::clicked, this, &Tfrm_Task::btn_BackClick);
    connect(btn_Forward, &QToolButton::clicked, this, &Tfrm_Task::btn_ForwardClick);
    connect(TreeView1, &QTreeWidget::itemClicked, this, &Tfrm_Task::TreeView1Click);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        TreeView1->setFolderImage(before, false);
        TreeView1->setFolderImage(now, true);
        // Keyboard moves open what they reach; a mouse press waits for its click.
        if (!m_filling && !m_selecting && !m_pressing)
            TreeView1Click();
    });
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
    connect(btn_Edit, &QPushButton::clicked, this, &Tfrm_Task::ListView1DblClick);
    connect(btn_New, &QPushButton::clicked, this, &Tfrm_Task::btn_NewClick);
    connect(btn_Close, &QPushButton::clicked, this, &QWidget::close);
    connect(btn_Folder, &QPushButton::clicked, this, &Tfrm_Task::btn_FolderClick);
    connect(btn_Delete1, &QPushButton::clicked, this, &Tfrm_Task::btn_Delete1Click);
    connect(btn_New1, &QPushButton::clicked, this, &Tfrm_Task::btn_NewClick);
    connect(btn_Save, &QPushButton::clicked, this, &Tfrm_Task::btn_SaveClick);
    auto pending = [this] {
        if (!m_filling)
            m_editPending = true;
    };
    connect(txt_Task, &QPlainTextEdit::textChanged, this, pending);
    connect(cmb_Priority, &QComboBox::editTextChanged, this, pending);
    connect(oph_Date->lineEdit(), &QLineEdit::textChanged, this, pending);
}

// ---- opening and closing

void Tfrm_Task::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        FormShow();
    }
}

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
    m_panel->setPriorities(entries.value_or(TaskStore::defaultPriorities()));
    if (prefs.lastPriority && *prefs.lastPriority < cmb_Priority->count())
        cmb_Priority->setCurrentIndex(*prefs.lastPriority);
    RestoreWindowPlacement(kStoreRoot, kPlacementKey, this, true, true);
    m_list.close();
    LoadFolders();
    if (prefs.onTop)
        mnu_FloatClick();
}

void Tfrm_Task::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void Tfrm_Task::FormClose()
{
    if (!m_shown)
        return;
    SavePriorities();
    QTreeWidgetItem* node = TreeView1->currentItem();
    const std::optional<int> last = node ? std::optional<int>(TreeView1->absoluteIndex(node)) : std::nullopt;
    const int priority = cmb_Priority->findText(cmb_Priority->currentText(), Qt::MatchExactly);
    TaskStore::saveClosingPrefs(last, priority,
                                {ListView1->columnWidth(0), ListView1->columnWidth(1), ListView1->columnWidth(2)});
    if (QFileInfo::exists(m_list.path()))
        SaveList();
    SaveWindowPlacement(kStoreRoot, kPlacementKey, this, true, true);
}

// ---- the tree

void Tfrm_Task::LoadFolders()
{
    QTreeWidgetItem* chosen = nullptr;
    {
        Flag filling(m_filling);
        TaskStore::ensureRootFolder();
        TreeView1->rebuild(TaskStore::ScanFolder(TaskStore::rootFolder()));
        chosen = TreeView1->nodeAt(TaskStore::Prefs::load().lastTaskList);
        if (!chosen)
            chosen = TreeView1->root();
        selectNode(chosen);
        chosen->setExpanded(true);
    }
    TreeView1->setFolderImage(chosen, true);
    TreeView1Click();
}

void Tfrm_Task::selectNode(QTreeWidgetItem* node)
{
    Flag selecting(m_selecting);
    TreeView1->setCurrentItem(node);
    if (node)
        TreeView1->scrollToItem(node);
}

void Tfrm_Task::TreeView1Click()
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    lbl_List->setText(node ? node->text(0) : QString());
    // A change to the tasks shown is written back before anything else changes.
    if (QFileInfo::exists(m_list.path()))
        SaveList();
    if (TaskFolderTree::isList(node)) {
        const QString path = TaskFolderTree::diskPath(node);
        if (path != m_list.path()) {
            clearTaskList();
            m_list.setPath(path);
            LoadList();
        }
        return;
    }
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
    QTreeWidgetItem* previous = node ? TreeView1->previousNode(node) : TreeView1->root();
    selectNode(previous ? previous : TreeView1->lastNode()); // before the root, the last node
    TreeView1Click();
}

QTreeWidgetItem* Tfrm_Task::folderOfSelection() const
{
    QTreeWidgetItem* node = TreeView1->currentItem();
    if (!node)
        return TreeView1->topLevelItem(0);
    return TaskFolderTree::isList(node) ? node->parent() : node;
}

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
    TreeView1Click(); // what is selected is what is open, as after any other click
    startRename(node);
}

void Tfrm_Task::startRename(QTreeWidgetItem* node)
{
    if (node && node->parent()) // the root is never renamed
        TreeView1->editItem(node, 0);
}

bool Tfrm_Task::TreeView1Edited(QTreeWidgetItem* node, const QString& text)
{
    const bool isList = TaskFolderTree::isList(node);
    const QString oldPath = TaskFolderTree::diskPath(node);
    QString newPath, error;
    if (!TaskStore::renameEntry(oldPath, isList, text, &newPath, &error)) {
        TreeView1->restoreText(node);
        ShowAppMessage((isList ? QStringLiteral("Unable to rename the selected list.")
                               : QStringLiteral("Unable to rename the selected folder."))
                           + QStringLiteral("\n\n") + error,
                       MsgIcon::Information, MsgButtons::Ok, this);
        return false;
    }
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
    QTreeWidgetItem* folder = folderOfSelection();
    if (!folder->parent()) {
        ShowAppMessage(QStringLiteral("You may not delete this folder."), MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    const QString path = TaskFolderTree::diskPath(folder);
    RunShellFileOperation(this, ShellOperation::Delete, {path}, 0);
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return; // declined, or it could not go
    QTreeWidgetItem* parent = folder->parent();
    {
        Flag selecting(m_selecting);
        delete folder;
        TreeView1->setCurrentItem(parent);
    }
    // The open list went with its folder: nothing is left to show or save.
    if (m_list.path().startsWith(path + QLatin1Char('/'))) {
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
    TreeView1Click();
}

// ---- the task list

QList<TaskRow> Tfrm_Task::taskRows() const
{
    return ListView1->rows();
}

void Tfrm_Task::clearTaskList()
{
    Flag filling(m_filling);
    ListView1->clear();
}

bool Tfrm_Task::LoadList()
{
    clearTaskList();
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
            ListView1->setCurrentItem(ListView1->topLevelItem(0));
        }
        ListView1Click();
    }
    return true;
}

bool Tfrm_Task::SaveList(bool changed)
{
    if (changed) // by a command: written at once
        m_list.markChanged();
    QString error;
    auto result = m_list.save(taskRows(), false, &error);
    if (result == TaskListFile::SaveResult::ChangedOnDisk) {
        if (ShowAppMessage(m_list.changedOnDiskQuestion(), MsgIcon::Warning, MsgButtons::YesNo, this) != MsgButton::Yes) {
            LoadList();
            return false;
        }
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
    m_newTask = false;
}

void Tfrm_Task::showPanel(bool show)
{
    pnl_Task->setVisible(show);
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
    if (column == m_sortColumn) {
        m_reverse = !m_reverse;
    } else {
        m_sortColumn = column;
        m_reverse = false;
    }
    Flag filling(m_filling);
    ListView1->sortRows(m_sortColumn, m_reverse);
}

void Tfrm_Task::btn_NewClick()
{
    if (m_editPending)
        btn_SaveClick();
    if (m_list.isOpen()) {
        showPanel(true);
        m_newTask = true;
        m_panel->showNew(DateFormats::format(QStringLiteral("ddddd"), Clock::now()));
        m_editPending = true;
        txt_Task->setFocus();
        return;
    }
    const QString question = QStringLiteral("You currently do not have a Task List selected.\n\r"
                                            " Would you like to create a new Task List?");
    if (ShowAppMessage(question, MsgIcon::Question, MsgButtons::YesNo, this) != MsgButton::Yes)
        return;
    NewList(); // which opens it
    if (m_list.isOpen()) // no second question when the list could not be made
        btn_NewClick();
}

void Tfrm_Task::btn_SaveClick()
{
    SavePriorities();
    if (m_newTask) {
        const QString text = txt_Task->toPlainText();
        // A new task needs a list to go into.
        if (!text.isEmpty() && m_list.isOpen()) {
            QTreeWidgetItem* item =
                TaskRowList::newItem({text, oph_Date->text(), cmb_Priority->currentText(), false});
            {
                Flag filling(m_filling);
                ListView1->addTopLevelItem(item);
                ListView1->setCurrentItem(item);
            }
            m_newTask = false;
        }
    } else if (QTreeWidgetItem* item = ListView1->selectedRow()) {
        Flag filling(m_filling);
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
    const int index = text.isEmpty() ? -1 : TaskStore::findPriority(entries, text);
    if (index >= 0) {
        entries.removeAt(index);
        m_panel->setPriorities(entries);
    }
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
    if (m_drag != DragSource::None && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        endDrag();
        m_dragCancelled = true;
        return true;
    }
    const bool tree = watched == TreeView1->viewport();
    // Viewports get paint, resize and other events too: only mouse ones are read as such.
    auto* mouse = tree || watched == ListView1->viewport() ? dynamic_cast<QMouseEvent*>(event) : nullptr;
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
    return QWidget::eventFilter(watched, event);
}

// ---- dragging

void Tfrm_Task::TreeView1MouseDown(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    m_treePress = TreeView1->itemAt(pos) ? std::optional<QPoint>(pos) : std::nullopt;
}

bool Tfrm_Task::TreeView1MouseMove(QMouseEvent* event)
{
    if (m_drag != DragSource::None)
        return dragMoved(event);
    // Moves with the button down are ours: the tree does not drag-select.
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    if (m_treePress && movedBeyond(*m_treePress, event->position().toPoint(), kNodeDragThreshold)) {
        m_treePress.reset();
        QTreeWidgetItem* node = TreeView1->currentItem();
        if (node && node->parent()) { // the root never moves
            m_draggedNode = TreeView1->indexFromItem(node);
            startDrag(DragSource::Tree);
            dragMoved(event);
        }
    }
    return true;
}

bool Tfrm_Task::TreeView1MouseUp(QMouseEvent* event)
{
    m_treePress.reset();
    return dragReleased(event);
}

void Tfrm_Task::ListView1MouseDown(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    m_listPress = ListView1->itemAt(pos) ? std::optional<QPoint>(pos) : std::nullopt;
}

bool Tfrm_Task::ListView1MouseMove(QMouseEvent* event)
{
    if (m_drag != DragSource::None)
        return dragMoved(event);
    if (!(event->buttons() & Qt::LeftButton))
        return false;
    if (m_listPress && movedBeyond(*m_listPress, event->position().toPoint(), kTaskDragThreshold)) {
        m_listPress.reset();
        if (ListView1->selectedRow()) {
            startDrag(DragSource::List);
            dragMoved(event);
        }
    }
    return true;
}

bool Tfrm_Task::ListView1MouseUp(QMouseEvent* event)
{
    m_listPress.reset();
    return dragReleased(event);
}

void Tfrm_Task::startDrag(DragSource source)
{
    m_drag = source;
    QGuiApplication::setOverrideCursor(Qt::DragMoveCursor);
    qApp->installEventFilter(this); // Escape ends the drag wherever the focus is
}

void Tfrm_Task::endDrag()
{
    if (m_drag == DragSource::None)
        return;
    m_drag = DragSource::None;
    qApp->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
    TreeView1->setDropTarget(nullptr);
}

// The tree's viewport or the task list when the point is over one of them
// (and not hidden by the edit panel), otherwise nothing.
QWidget* Tfrm_Task::dropArea(const QPointF& globalPos) const
{
    QWidget* w = childAt(mapFromGlobal(globalPos.toPoint()));
    QWidget* treeArea = TreeView1->viewport();
    if (w && (w == treeArea || treeArea->isAncestorOf(w)))
        return treeArea;
    if (w && (w == ListView1 || ListView1->isAncestorOf(w)))
        return ListView1;
    return nullptr;
}

bool Tfrm_Task::dragMoved(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) { // the release went elsewhere
        endDrag();
        return false;
    }
    QWidget* area = dropArea(event->globalPosition());
    QTreeWidgetItem* target = nullptr;
    if (area == TreeView1->viewport()) {
        const QPoint pos = area->mapFromGlobal(event->globalPosition().toPoint());
        // Near the top or bottom edge the tree scrolls on to nodes out of sight.
        const int edge = TreeView1->fontMetrics().height();
        if (pos.y() < edge)
            TreeView1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        else if (pos.y() > area->height() - edge)
            TreeView1->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        target = TreeView1DragOver(pos);
    }
    TreeView1->setDropTarget(target);
    QGuiApplication::changeOverrideCursor(area ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    return true;
}

bool Tfrm_Task::dragReleased(QMouseEvent* event)
{
    if (m_dragCancelled) { // the release that ends an abandoned drag is no click
        m_dragCancelled = false;
        return true;
    }
    if (m_drag == DragSource::None)
        return false;
    const DragSource source = m_drag;
    QWidget* area = dropArea(event->globalPosition());
    endDrag();
    // The task list takes drops over itself and does nothing with them.
    if (area == TreeView1->viewport())
        TreeView1DragDrop(source, area->mapFromGlobal(event->globalPosition().toPoint()));
    m_draggedNode = QPersistentModelIndex();
    return true;
}

QTreeWidgetItem* Tfrm_Task::TreeView1DragOver(const QPoint& pos) const
{
    if (m_drag == DragSource::List)
        return TreeView1->itemAt(pos);
    QTreeWidgetItem* node = nullptr;
    const auto part = TreeView1->hitTest(pos, &node);
    using Part = TaskFolderTree::HitPart;
    if (TaskFolderTree::isList(node) || (part != Part::Indent && part != Part::Icon && part != Part::Label))
        return nullptr;
    return node;
}

void Tfrm_Task::TreeView1DragDrop(DragSource source, const QPoint& pos)
{
    if (source == DragSource::List) {
        QTreeWidgetItem* node = TreeView1->itemAt(pos);
        if (!node)
            return;
        // The drop node is selected; the task list still shows the open list.
        selectNode(node);
        if (TaskFolderTree::isList(node))
            pop_Drop->popup(TreeView1->viewport()->mapToGlobal(pos));
        else
            ShowAppMessage(kNoDrop, MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    QTreeWidgetItem* dragged = TreeView1->itemFromIndex(m_draggedNode);
    QTreeWidgetItem* node = nullptr;
    const auto part = TreeView1->hitTest(pos, &node);
    if (!dragged || !node)
        return;
    if (TaskFolderTree::isList(node)) {
        ShowAppMessage(kNoDrop, MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    // Only the label, the icon or the indentation left of it take the drop.
    using Part = TaskFolderTree::HitPart;
    if (part == Part::Indent || part == Part::Icon || part == Part::Label)
        moveNodeInto(dragged, node);
}

void Tfrm_Task::moveNodeInto(QTreeWidgetItem* node, QTreeWidgetItem* folder)
{
    const QString source = TaskFolderTree::diskPath(node);
    const QString into = TaskFolderTree::diskPath(folder);
    const TaskStore::MovePlan plan = TaskStore::planMove(source, TaskFolderTree::isList(node), into);
    if (plan.kind == TaskStore::MovePlan::Nothing)
        return;
    if (plan.kind == TaskStore::MovePlan::Refused) {
        ShowAppMessage(plan.problem, MsgIcon::Information, MsgButtons::Ok, this);
        return;
    }
    if (!RunShellFileOperation(this, ShellOperation::Move, {source}, 0, {into}))
        return;
    // The open list, or the folder that holds it, may be what moved.
    m_list.setPath(TaskStore::followMove(m_list.path(), source, QDir(into).filePath(QFileInfo(source).fileName())));
    TreeView1->moveNode(node, folder);
}

void Tfrm_Task::mnu_ListPrintClick()
{
    const QString title = lbl_List->text() + DateFormats::format(QStringLiteral(" - mmmm d, yyyy"), Clock::now());
    const QList<TaskRow> rows = ListView1->rows();
    TextWrap::Box memo;
    memo.font = Memo1->font();
    memo.width = 500;
    memo.inset = 2 * Memo1->frameWidth() + qCeil(2 * Memo1->document()->documentMargin());
    printDocument(this, title, [&](PrintSurface& surface) { TaskPrintout::draw(surface, title, rows, memo); });
}

void Tfrm_Task::mnu_MoveListItemsClick()
{
    carryTask(true);
}

void Tfrm_Task::mnu_CopyListItemsClick()
{
    carryTask(false);
}

bool Tfrm_Task::isOpenList(const QString& path) const
{
    if (!m_list.isOpen())
        return false;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return path == m_list.path() || (!canonical.isEmpty() && canonical == QFileInfo(m_list.path()).canonicalFilePath());
}

// Move To and Copy To: the selected task into the list of the drop node.
void Tfrm_Task::carryTask(bool move)
{
    QTreeWidgetItem* target = TreeView1->currentItem();
    QTreeWidgetItem* item = ListView1->selectedRow();
    if (!TaskFolderTree::isList(target) || !item)
        return;
    const QString path = TaskFolderTree::diskPath(target);
    const TaskRow row = TaskRowList::rowOf(item);
    if (isOpenList(path)) {
        // The open list's file is written from the rows shown, so a copy
        // joins them; a move onto its own list changes nothing.
        if (move)
            return;
        {
            Flag filling(m_filling);
            ListView1->addTopLevelItem(TaskRowList::newItem(row));
        }
        SaveList(true);
        return;
    }
    QString error;
    if (!TaskFile::appendRows(path, {row}, &error)) {
        ShowAppMessage(error, MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    if (!move)
        return;
    // The open list is written at once too: a crash in between leaves the
    // task in both lists, never in neither.
    {
        Flag filling(m_filling);
        delete item;
        ListView1->clearSelection();
    }
    SaveList(true);
}

// ---- floating and the other commands

void Tfrm_Task::setFloating(bool on)
{
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    // Changing the flags in place keeps the window shown where it is.
    overrideWindowFlags(flags);
    if (QWindow* w = windowHandle())
        w->setFlags(flags);
}

void Tfrm_Task::mnu_FloatClick()
{
    mnu_Float->setChecked(!mnu_Float->isChecked());
    setFloating(mnu_Float->isChecked());
    TaskStore::saveOnTop(mnu_Float->isChecked());
}

void Tfrm_Task::mnu_CalendarClick()
{
    ToolCommands::run(ToolCommands::table().openEvents);
}

void Tfrm_Task::mnu_AlarmClick()
{
    ToolCommands::run(ToolCommands::table().openAlarms);
}

void Tfrm_Task::ChronvaleHelp1Click()
{
    ShowHelp(QStringLiteral("Contents"));
}

void Tfrm_Task::AboutChronvale1Click()
{
    ToolCommands::run(ToolCommands::table().showAbout);
}

void Tfrm_Task::CreateAlarmtoremindmeofthistask1Click()
{
    QTreeWidgetItem* item = ListView1->selectedRow();
    if (!item)
        return;
    const TaskRow row = TaskRowList::rowOf(item);
    if (const auto& preset = ToolCommands::table().presetAlarm)
        preset(row.text, DateFormats::format(QStringLiteral("t"), Clock::now()), row.date);
}
