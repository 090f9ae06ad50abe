// The Events Calendar's menu bar and the commands it runs.

#include "calendar/Unt_events.h"

#include "calendar/Unt_calprefs.h"
#include "calendar/Unt_eventprint.h"
#include "common/ToolCommands.h"
#include "holidays/Unt_holidays.h"
#include "widgets/Unt_common.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

// Builds the menu bar and two popup menus, and runs the commands for preferences, printing,
// holidays, tools, help and closing. buildMenus stores some actions in members that other methods
// rely on, so it has to run before them: updateUndo writes to mnu_Undo, and buildCustomGroup
// connects RemoveDaysIcon1. Commands that open a dialog of the calendar call leaveFloating()
// first, while alarms, tasks, syncing and the about box are reached through the ToolCommands
// table. Once the preferences or the holiday editor close, the window is refreshed whatever the
// dialog's result.
void Tfrm_Events::buildMenus(QMenuBar* bar)
{
    QMenu* cal = bar->addMenu(QStringLiteral("&Calendar"));
    cal->setObjectName(QStringLiteral("mnu_Calendar"));
    // Commands whose windows are not in place yet stay disabled.
    auto item = [cal](const char* text, const char* name) {
        QAction* a = cal->addAction(QString::fromLatin1(text));
        a->setObjectName(QString::fromLatin1(name));
        // Each use of this helper therefore needs its own setEnabled(true) besides the connect.
        a->setEnabled(false);
        return a;
    };
    mnu_CalPrefs = item("&Calendar Preferences", "mnu_CalPrefs");
    mnu_CalPrefs->setEnabled(true);
    connect(mnu_CalPrefs, &QAction::triggered, this, &Tfrm_Events::mnu_CalPrefsClick);
    mnu_HolidayEditor = item("&Holiday Editor", "mnu_HolidayEditor");
    mnu_HolidayEditor->setEnabled(true);
    connect(mnu_HolidayEditor, &QAction::triggered, this, &Tfrm_Events::mnu_HolidayEditorClick);
    cal->addSeparator();
    mnu_CalPrint = item("&Print List of Events...", "mnu_CalPrint");
    mnu_CalPrint->setEnabled(true);
    connect(mnu_CalPrint, &QAction::triggered, this, &Tfrm_Events::mnu_CalPrintClick);
    cal->addSeparator();
    mnu_SaveCal = item("&Save Calendar Events", "mnu_SaveCal");
    mnu_ImportCal = item("&Import Calendar Events...", "mnu_ImportCal");
    // Added without the helper, so it is enabled from the start. The entries of this menu have
    // different mnemonics (C, H, P, S, I, T, F, N, D, X); a new entry needs another letter, or its
    // key would no longer pick one command.
    QAction* exportIcs = cal->addAction(QStringLiteral("Export &to iCalendar..."));
    exportIcs->setObjectName(QStringLiteral("mnu_ExportIcs"));
    connect(exportIcs, &QAction::triggered, this, &Tfrm_Events::mnu_ExportIcsClick);
    QAction* importIcs = cal->addAction(QStringLiteral("Import &from iCalendar..."));
    importIcs->setObjectName(QStringLiteral("mnu_ImportIcs"));
    connect(importIcs, &QAction::triggered, this, &Tfrm_Events::mnu_ImportIcsClick);
    // Shown while a sync account is set up.
    QAction* syncNow = cal->addAction(QStringLiteral("Sync &Now"));
    syncNow->setObjectName(QStringLiteral("mnu_SyncNow"));
    // Takes the action by value because the lambda lives on in the aboutToShow connection after
    // this method has returned. Without a canSync function in the table the entry is hidden.
    auto followSync = [syncNow] {
        const auto& canSync = ToolCommands::table().canSync;
        syncNow->setVisible(canSync && canSync());
    };
    // Sets the state for the time before the menu is first opened; from then on aboutToShow
    // repeats it at each opening.
    followSync();
    connect(cal, &QMenu::aboutToShow, this, followSync);
    connect(syncNow, &QAction::triggered, this, [] { ToolCommands::run(ToolCommands::table().syncNow); });
    cal->addSeparator();
    mnu_DeleteCal = item("&Delete All Calendar Events", "mnu_DeleteCal");
    // The list works only while its handlers have the same signature, since all the pairs must be
    // of one type.
    for (auto [action, handler] : {std::pair{mnu_SaveCal, &Tfrm_Events::mnu_SaveCalClick},
                                   std::pair{mnu_ImportCal, &Tfrm_Events::mnu_ImportCalClick},
                                   std::pair{mnu_DeleteCal, &Tfrm_Events::mnu_DeleteCalClick}}) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }
    cal->addSeparator();
    QAction* exitAction = cal->addAction(QStringLiteral("E&xit"));
    exitAction->setObjectName(QStringLiteral("mnu_Exit"));
    connect(exitAction, &QAction::triggered, this, &Tfrm_Events::mnu_ExitClick);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnu_Edit"));
    mnu_Undo = edit->addAction(QStringLiteral("&Undo"));
    mnu_Undo->setObjectName(QStringLiteral("mnu_Undo"));
    mnu_Undo->setShortcut(QKeySequence::Undo);
    connect(mnu_Undo, &QAction::triggered, this, &Tfrm_Events::mnu_UndoClick);
    // Must come after mnu_Undo is created, as updateUndo uses the pointer. It replaces the text
    // given above and sets whether the entry is enabled.
    updateUndo();

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    tools->setObjectName(QStringLiteral("mnu_Tools"));
    QAction* alarm = tools->addAction(QStringLiteral("&Alarm Manager"));
    alarm->setObjectName(QStringLiteral("mnu_Alarm"));
    connect(alarm, &QAction::triggered, this, &Tfrm_Events::mnu_AlarmClick);
    QAction* tasks = tools->addAction(QStringLiteral("&Task Lists"));
    tasks->setObjectName(QStringLiteral("mnu_TaskList"));
    connect(tasks, &QAction::triggered, this, &Tfrm_Events::mnu_TaskListClick);
    QAction* sep = tools->addSeparator();
    // Hidden like the float entry it sets apart; the two belong together if that entry is ever
    // shown.
    sep->setVisible(false);
    mnu_OnTop = tools->addAction(QStringLiteral("Float Events Calendar Window"));
    mnu_OnTop->setObjectName(QStringLiteral("mnu_OnTop"));
    mnu_OnTop->setCheckable(true);
    mnu_OnTop->setVisible(false);
    // The check mark is toggled by mnu_OnTopClick itself.
    connect(mnu_OnTop, &QAction::triggered, this, [this] {
        // Qt has already flipped the mark of a checkable action when triggered arrives, so this
        // puts it back before the handler toggles it. Starting from off: Qt turns it on, this line
        // off, and mnu_OnTopClick on again. setChecked does not emit triggered, so the lambda does
        // not call itself.
        mnu_OnTop->setChecked(!mnu_OnTop->isChecked());
        mnu_OnTopClick();
    });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnu_Help"));
    QAction* helpItem = help->addAction(QStringLiteral("Chronvale Help"));
    helpItem->setObjectName(QStringLiteral("mnu_ChronvaleHelp"));
    connect(helpItem, &QAction::triggered, this, &Tfrm_Events::mnu_ChronvaleHelpClick);
    help->addSeparator();
    QAction* about = help->addAction(QStringLiteral("&About Chronvale"));
    about->setObjectName(QStringLiteral("mnu_About"));
    connect(about, &QAction::triggered, this, &Tfrm_Events::mnu_AboutClick);

    pop_Cal = new QMenu(this);
    pop_Cal->setObjectName(QStringLiteral("pop_Cal"));
    NewEvent1 = pop_Cal->addAction(QStringLiteral("New Event..."));
    NewEvent1->setObjectName(QStringLiteral("NewEvent1"));
    pop_Cal->addSeparator();
    // Its handler is connected in buildCustomGroup.
    RemoveDaysIcon1 = pop_Cal->addAction(QStringLiteral("Remove Day's Icon"));
    RemoveDaysIcon1->setObjectName(QStringLiteral("RemoveDaysIcon1"));
    pop_Cal->addSeparator();
    // The action is passed along because NewEvent1Click also serves entries that carry an event's
    // time as their data, and knows this one by its pointer.
    connect(NewEvent1, &QAction::triggered, this, [this] { NewEvent1Click(NewEvent1); });

    pop_Events = new QMenu(this);
    pop_Events->setObjectName(QStringLiteral("pop_Events"));
    QAction* pAlarm = pop_Events->addAction(QStringLiteral("Create Alarm to remind me of this event..."));
    pAlarm->setObjectName(QStringLiteral("mnu_EventCreateAlarm"));
    connect(pAlarm, &QAction::triggered, this, &Tfrm_Events::mnu_EventCreateAlarmClick);
    pop_Events->addSeparator();
    QAction* pNew = pop_Events->addAction(QStringLiteral("New"));
    pNew->setObjectName(QStringLiteral("mnu_EventNew"));
    QAction* pEdit = pop_Events->addAction(QStringLiteral("Edit"));
    pEdit->setObjectName(QStringLiteral("mnu_EventEdit"));
    pop_Events->addSeparator();
    QAction* pDelete = pop_Events->addAction(QStringLiteral("Delete"));
    pDelete->setObjectName(QStringLiteral("mnu_EventDelete"));
    pop_Events->addSeparator();
    // Needs no handler here: choosing any entry closes the menu.
    QAction* pCancel = pop_Events->addAction(QStringLiteral("Cancel Menu"));
    pCancel->setObjectName(QStringLiteral("mnu_EventCancel"));
    connect(pNew, &QAction::triggered, this, &Tfrm_Events::btn_NewClick);
    connect(pEdit, &QAction::triggered, this, &Tfrm_Events::btn_EditClick);
    connect(pDelete, &QAction::triggered, this, &Tfrm_Events::btn_DeleteClick);
}

void Tfrm_Events::mnu_CalPrefsClick()
{
    leaveFloating();
    (new Tfrm_CalPrefs(this))->exec();
    // Also after Cancel: the window shows what is stored.
    LoadCalendarPrefs();
    // Has to follow the load, or the window would be refreshed with the earlier preferences.
    refresh();
}

// The rows come from the day list as it stands on screen, not from a new read of the store, so the
// list and m_selected must belong to the same day.
void Tfrm_Events::mnu_CalPrintClick()
{
    leaveFloating();
    (new Tfrm_EventPrint(this, m_selected, dayRows(), m_reverse))->exec();
}

void Tfrm_Events::mnu_HolidayEditorClick()
{
    leaveFloating();
    (new Tfrm_Holidays(this))->exec();
    // A changed holiday shows at once.
    refresh();
}

// Going through the command table keeps this window independent of the alarm window's class; the
// task lists and the about box are opened the same way.
void Tfrm_Events::mnu_AlarmClick()
{
    ToolCommands::run(ToolCommands::table().openAlarms);
}

void Tfrm_Events::mnu_TaskListClick()
{
    ToolCommands::run(ToolCommands::table().openTasks);
}

void Tfrm_Events::mnu_ChronvaleHelpClick()
{
    leaveFloating();
    ShowHelp(QStringLiteral("Contents"));
}

void Tfrm_Events::mnu_AboutClick()
{
    leaveFloating();
    ToolCommands::run(ToolCommands::table().showAbout);
}

// QWidget::close() sends a close event, which can still be refused. It closes this window and does
// not itself tell the application to quit.
void Tfrm_Events::mnu_ExitClick()
{
    close();
}
