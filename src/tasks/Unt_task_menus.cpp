// The Task Lists window's menu bar and pop-up menus, and the commands that
// only they give: printing, the other tools, and Move To / Copy To of a
// dropped task.
#include "tasks/Unt_task.h"

#include "common/Clock.h"
#include "common/DateFormats.h"
#include "common/PrintSurface.h"
#include "common/ToolCommands.h"
#include "tasks/TaskPrintout.h"
#include "tasks/TaskViews.h"
#include "widgets/Unt_common.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <QtMath>

// Fills the given bar and creates the three pop-ups through one helper, so each entry gets its
// object name and handler the same way. It also sets mnu_ListPrint, mnu_Float, Pop_Folder,
// pop_Tasks and pop_Drop, which stay null until it has run.
void Tfrm_Task::buildMenus(QMenuBar* bar)
{
    // Returns the new action so a caller can keep it or wire it by hand. A null handler leaves the
    // action unconnected, which Exit, Float and the Cancel Menu entries rely on.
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
    // QWidget::close returns bool and is not a Tfrm_Task member, so it doesn't fit the helper's
    // handler type and is connected separately.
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
    // This separator is hidden together with the Float entry below it; showing that entry means
    // showing both, or it runs on from the tools above without a divider.
    tools->addSeparator()->setVisible(false);
    mnu_Float = item(tools, "mnu_Float", QStringLiteral("Float Task List Window"), nullptr);
    mnu_Float->setCheckable(true);
    mnu_Float->setVisible(false);
    // The tick is toggled by mnu_FloatClick itself.
    connect(mnu_Float, &QAction::triggered, this, [this] {
        // Qt has already flipped a checkable action by the time triggered arrives, so this flips
        // it back. Starting unticked, a click gives ticked, this line restores unticked, and
        // mnu_FloatClick then makes the one lasting change. setChecked emits toggled, not
        // triggered, so the lambda doesn't call itself.
        mnu_Float->setChecked(!mnu_Float->isChecked());
        mnu_FloatClick();
    });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnu_Help"));
    item(help, "ChronvaleHelp1", QStringLiteral("Chronvale Help"), &Tfrm_Task::ChronvaleHelp1Click);
    help->addSeparator();
    item(help, "AboutChronvale1", QStringLiteral("About Chronvale"), &Tfrm_Task::AboutChronvale1Click);

    // The pop-ups belong to the window rather than the bar, so they are destroyed with it.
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
    // Has no handler: choosing it just closes the menu.
    item(Pop_Folder, "CancelMenu1", QStringLiteral("Cancel Menu"), nullptr);

    pop_Tasks = new QMenu(this);
    pop_Tasks->setObjectName(QStringLiteral("pop_Tasks"));
    item(pop_Tasks, "CreateAlarmtoremindmeofthistask1", QStringLiteral("Create Alarm to remind me of this task..."),
         &Tfrm_Task::CreateAlarmtoremindmeofthistask1Click);
    pop_Tasks->addSeparator();
    item(pop_Tasks, "NewTask2", QStringLiteral("New Task..."), &Tfrm_Task::btn_NewClick);
    // Shares the double-click handler, so a change to that handler changes this command too.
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

void Tfrm_Task::mnu_ListPrintClick()
{
    const QString title = lbl_List->text() + DateFormats::format(QStringLiteral(" - mmmm d, yyyy"), Clock::now());
    const QList<TaskRow> rows = ListView1->rows();
    TextWrap::Box memo;
    memo.font = Memo1->font();
    memo.width = 500;
    // The inset covers both sides: twice the frame, plus twice the document margin rounded up
    // after doubling. A frame of 1 and a margin of 4.25 give 2 + 9 = 11; rounding each side first
    // would give 12.
    memo.inset = 2 * Memo1->frameWidth() + qCeil(2 * Memo1->document()->documentMargin());
    // The lambda holds title, rows and memo by reference, so it may only be called while this
    // method is still running.
    printDocument(this, title, [&](PrintSurface& surface) { TaskPrintout::draw(surface, title, rows, memo); });
}

void Tfrm_Task::mnu_CalendarClick()
{
    // The command is looked up in the table at each click, not stored when the menu is built.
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
    // Does nothing when no preset command is installed. The alarm gets the task's own date but the
    // present time of day, so a task for next week is offered next week at the current time.
    if (const auto& preset = ToolCommands::table().presetAlarm)
        preset(row.text, DateFormats::format(QStringLiteral("t"), Clock::now()), row.date);
}

// ---- the drop menu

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
    // Two spellings of one file, such as a path through a symbolic link, match by canonical path.
    // Qt returns an empty canonical path for a file that doesn't exist, so the empty check keeps
    // two missing files from counting as the same list.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return path == m_list.path() || (!canonical.isEmpty() && canonical == QFileInfo(m_list.path()).canonicalFilePath());
}

// Move To and Copy To: the selected task into the list of the drop node.
void Tfrm_Task::carryTask(bool move)
{
    // The menu commands pass no task or node, so both are read from the current state: the target
    // must be the tree's current node and the task the selected row when the command runs.
    QTreeWidgetItem* target = TreeView1->currentItem();
    QTreeWidgetItem* item = ListView1->selectedRow();
    if (!TaskFolderTree::isList(target) || !item)
        return;
    const QString path = TaskFolderTree::diskPath(target);
    // Taken as a separate object before the row can be deleted further down.
    const TaskRow row = TaskRowList::rowOf(item);
    if (isOpenList(path)) {
        // The open list's file is written from the rows shown, so a copy
        // joins them; a move onto its own list changes nothing.
        if (move)
            return;
        {
            // Keeps handlers quiet while the row is added. The block ends before SaveList, so the
            // flag has its earlier value back by the time the file is written.
            QScopedValueRollback filling(m_filling, true);
            ListView1->addTopLevelItem(TaskRowList::newItem(row));
        }
        SaveList(true);
        return;
    }
    QString error;
    // The target file is written before the open list is touched, so a failure here leaves the
    // task where it was.
    if (!TaskFile::appendRows(path, {row}, &error)) {
        ShowAppMessage(error, MsgIcon::Error, MsgButtons::Ok, this);
        return;
    }
    if (!move)
        return;
    // The open list is written at once too: a crash in between leaves the
    // task in both lists, never in neither.
    {
        QScopedValueRollback filling(m_filling, true);
        // Deleting a QTreeWidgetItem also takes it out of its tree, so no separate removal is
        // needed; item must not be used after this.
        delete item;
        ListView1->clearSelection();
    }
    SaveList(true);
}
