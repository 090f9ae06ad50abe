#include "shell/Unt_main.h"

#include "about/Unt_about.h"
#include "alarms/Unt_alarms.h"
#include "calendar/Unt_events.h"
#include "calendar/Unt_newevent.h"
#include "common/Clock.h"
#include "common/ToolCommands.h"
#include "shell/Scheduler.h"
#include "shell/ShellEventLog.h"
#include "shell/SleepWatcher.h"
#include "shell/SyncScheduler.h"
#include "shell/TrayHostWatcher.h"
#include "shell/Unt_alarm.h"
#include "shell/Unt_chronvaleprefs.h"
#include "shell/Unt_missedalarms.h"
#include "shell/Unt_reminder.h"
#include "shell/WindowActivation.h"
#include "sync/SyncStatus.h"
#include "tasks/Unt_task.h"
#include "widgets/Unt_common.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr int kTimerInterval = 10000;

const char* toolWindowName(ToolWindow which)
{
    switch (which) {
    case ToolWindow::EventsCalendar:
        return "Events Calendar";
    case ToolWindow::AlarmManager:
        return "Alarm Manager";
    case ToolWindow::TaskLists:
        return "Task Lists";
    }
    return "";
}

// Each tool window plugs in here: its global and its construction.
TClass_Chronvale::ToolWindowSlot eventsCalendarSlot()
{
    return {[]() -> QWidget* { return frm_Events; },
            [](QWidget* owner) -> QWidget* { return frm_Events = new Tfrm_Events(owner); }};
}

TClass_Chronvale::ToolWindowSlot alarmManagerSlot()
{
    return {[]() -> QWidget* { return frm_Alarms; },
            [](QWidget* owner) -> QWidget* { return frm_Alarms = new Tfrm_Alarms(owner); }};
}

TClass_Chronvale::ToolWindowSlot taskListsSlot()
{
    return {[]() -> QWidget* { return frm_Task; },
            [](QWidget* owner) -> QWidget* { return frm_Task = new Tfrm_Task(owner); }};
}

std::array<TClass_Chronvale::ToolWindowSlot, 3>& toolWindowSlots()
{
    static std::array<TClass_Chronvale::ToolWindowSlot, 3> table = {eventsCalendarSlot(), alarmManagerSlot(),
                                                                    taskListsSlot()};
    return table;
}

std::function<bool()>& trayAvailableProbe()
{
    static std::function<bool()> probe;
    return probe;
}

std::function<bool()>& activationOnlyTrayProbe()
{
    static std::function<bool()> probe;
    return probe;
}

// Qt's icon speaks the StatusNotifierItem protocol whenever a host for it is
// registered on the session bus; the watcher tells.
bool statusNotifierHostRegistered()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool activationOnlyTray()
{
    const auto& probe = activationOnlyTrayProbe();
    return probe ? probe() : statusNotifierHostRegistered();
}

bool trayAvailable()
{
    const auto& probe = trayAvailableProbe();
    return probe ? probe() : QSystemTrayIcon::isSystemTrayAvailable();
}

constexpr std::array<ToolWindow, 3> kToolWindows = {ToolWindow::EventsCalendar, ToolWindow::AlarmManager,
                                                    ToolWindow::TaskLists};

QWidget* liveToolWindow(ToolWindow which)
{
    const auto& slot = toolWindowSlots()[size_t(which)];
    return slot.live ? slot.live() : nullptr;
}

// Holds the tray menu's commands while the desktop has no tray, so the
// program stays reachable. A top-level window of its own (no owner window, so
// it keeps its taskbar entry); closing it only minimises it: it is the one
// way in.
class TrayStandIn : public QWidget
{
public:
    explicit TrayStandIn(QMenu* menu) : QWidget(nullptr, Qt::Window)
    {
        setObjectName(QStringLiteral("frm_TrayStandIn"));
        setWindowTitle(QStringLiteral("Chronvale"));
        setWindowIcon(QIcon(QStringLiteral(":/icons/chronvale.png")));
        auto* layout = new QVBoxLayout(this);
        auto* note = new QLabel(QStringLiteral("This desktop has no system tray.\n"
                                               "Chronvale's tray commands are here until one appears."),
                                this);
        note->setTextFormat(Qt::PlainText);
        layout->addWidget(note);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                layout->addSpacing(6);
                continue;
            }
            auto* button = new QPushButton(action->icon(), action->text(), this);
            button->setObjectName(QStringLiteral("btn_") + action->objectName());
            button->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 8px;"));
            if (action->icon().isNull())
                button->setIcon(blankIcon());
            connect(button, &QPushButton::clicked, action, &QAction::trigger);
            // Items shown only at times ("Sync Now") come and go here too.
            button->setVisible(action->isVisible());
            button->setEnabled(action->isEnabled());
            connect(action, &QAction::changed, button, [button, action] {
                button->setVisible(action->isVisible());
                button->setEnabled(action->isEnabled());
            });
            layout->addWidget(button);
        }
        layout->addStretch();
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        showMinimized();
    }

private:
    // Keeps the captions of items without a picture in line with the others.
    static QIcon blankIcon()
    {
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        return QIcon(blank);
    }
};

} // namespace

TClass_Chronvale::TClass_Chronvale(const QString& firstArgument) : QWidget(nullptr)
{
    setObjectName(QStringLiteral("Class_Chronvale"));
    setWindowTitle(QStringLiteral("Class_Chronvale"));

    m_scheduler = std::make_unique<Scheduler>();
    m_sync = new SyncScheduler(this);

    buildMenu();
    // Shown once there is an account to sync.
    QAction* syncNow = PopupMenu1->findChild<QAction*>(QStringLiteral("mnu_SyncNow"));
    syncNow->setVisible(false);
    TrayIcon = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/chronvale.png")), this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setToolTip(QStringLiteral("Chronvale"));
    TrayIcon->setContextMenu(PopupMenu1);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A StatusNotifierItem tray sends one activation for a left click
        // and never a double click: there the click is the double click.
        if (reason == QSystemTrayIcon::DoubleClick
            || (reason == QSystemTrayIcon::Trigger && activationOnlyTray()))
            TrayIconDblClick();
    });
    setTrayPresent(trayAvailable());

    // A tray that starts after us announces itself at once on X11; the tick
    // catches every other change without waking the program in between.
    auto* watcher = new TrayHostWatcher(this);
    connect(watcher, &TrayHostWatcher::trayHostAnnounced, this, &TClass_Chronvale::CheckTrayHost);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimerInterval);
    connect(Timer1, &QTimer::timeout, this, &TClass_Chronvale::Timer1Timer);
    Timer1->start();
    auto* sleep = new SleepWatcher(this);
    connect(sleep, &SleepWatcher::resumed, this, &TClass_Chronvale::Resumed);

    // The tool windows run these from their own menus.
    ToolCommands::Table& commands = ToolCommands::table();
    commands = {};
    commands.openEvents = [this] { mnu_EventsClick(); };
    commands.openAlarms = [this] { mnu_AlarmsClick(); };
    commands.openTasks = [this] { mnu_TaskClick(); };
    commands.showAbout = [this] { mnu_AboutClick(); };
    commands.syncNow = [this] { mnu_SyncNowClick(); };
    commands.canSync = [this] { return m_sync->hasAccount(); };
    commands.syncAccountsChanged = [this] { m_sync->accountsChanged(); };
    ToolCommands::table().presetAlarm = [this](const QString& description, const QString& timeText,
                                               const QString& dateText) {
        mnu_AlarmsClick();
        if (frm_Alarms)
            frm_Alarms->presetAlarm(description, timeText, dateText);
    };

    if (StartupFlagSet(0))
        OpenToolWindow(ToolWindow::EventsCalendar);
    if (StartupFlagSet(1))
        OpenToolWindow(ToolWindow::AlarmManager);
    if (StartupFlagSet(2))
        OpenToolWindow(ToolWindow::TaskLists);

    // Sync rounds run in a child process; the tray tells how the last one went.
    connect(m_sync, &SyncScheduler::toolTipChanged, TrayIcon, &QSystemTrayIcon::setToolTip);
    connect(m_sync, &SyncScheduler::hasAccountChanged, syncNow, &QAction::setVisible);
    // The event editor says when an event stands for a server repeat it shows only in part.
    Tfrm_NewEvent::setShownInPartLookup([](const QString& dayKey, const QString& timeName) {
        return SyncStatus::stateOf(dayKey, timeName).partial;
    });
    m_sync->start();

    if (firstArgument == QLatin1String("\\OnInstall"))
        ActivateWindowOfClass(QByteArrayLiteral("ZAVAInstall"));
}

TClass_Chronvale::~TClass_Chronvale()
{
    ToolCommands::table() = {};
    Tfrm_NewEvent::setShownInPartLookup({});
    TrayIcon->hide();
    delete m_standIn;
}

void TClass_Chronvale::buildMenu()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    auto item = [this](const char* name, const QString& caption, const QString& image,
                       void (TClass_Chronvale::*handler)()) {
        auto* action = new QAction(caption, PopupMenu1);
        action->setObjectName(QString::fromLatin1(name));
        if (!image.isEmpty())
            action->setIcon(QIcon(image));
        connect(action, &QAction::triggered, this, handler);
        PopupMenu1->addAction(action);
    };
    auto separator = [this](const char* name) { PopupMenu1->addSeparator()->setObjectName(QString::fromLatin1(name)); };

    item("mnu_About", QStringLiteral("About Chronvale"), {}, &TClass_Chronvale::mnu_AboutClick);
    item("mnu_Help", QStringLiteral("Help"), {}, &TClass_Chronvale::mnu_HelpClick);
    item("mnu_Prefs", QStringLiteral("Preferences"), {}, &TClass_Chronvale::mnu_PrefsClick);
    separator("N1");
    item("mnu_Events", QStringLiteral("Events Calendar"), QStringLiteral(":/icons/events.png"),
         &TClass_Chronvale::mnu_EventsClick);
    item("NewEvent1", QStringLiteral("New Event..."), {}, &TClass_Chronvale::NewEvent1Click);
    item("mnu_SyncNow", QStringLiteral("Sync Now"), {}, &TClass_Chronvale::mnu_SyncNowClick);
    separator("N3");
    item("mnu_Alarms", QStringLiteral("Alarm Manager"), QStringLiteral(":/icons/alarms.png"),
         &TClass_Chronvale::mnu_AlarmsClick);
    item("mnu_Task", QStringLiteral("Task Lists"), QStringLiteral(":/icons/tasks.png"),
         &TClass_Chronvale::mnu_TaskClick);
    separator("N2");
    item("mnu_Exit", QStringLiteral("Exit"), {}, &TClass_Chronvale::mnu_ExitClick);
}

void TClass_Chronvale::mnu_AboutClick()
{
    ShowAboutBox(this);
}

void TClass_Chronvale::mnu_HelpClick()
{
    ShowHelp(QStringLiteral("Contents"));
}

void TClass_Chronvale::mnu_PrefsClick()
{
    if (!Tfrm_ChronvalePrefs::raiseOpen())
        (new Tfrm_ChronvalePrefs(this))->show();
}

void TClass_Chronvale::mnu_EventsClick()
{
    OpenToolWindow(ToolWindow::EventsCalendar);
}

void TClass_Chronvale::NewEvent1Click()
{
    // The open calendar lends its icons and shows the new event at once.
    const QList<QImage> icons = frm_Events ? frm_Events->icons() : QList<QImage>();
    const bool stored = Tfrm_NewEvent::runForNewEvent(this, Clock::now(), icons);
    if (stored && frm_Events)
        frm_Events->refresh();
}

void TClass_Chronvale::mnu_AlarmsClick()
{
    OpenToolWindow(ToolWindow::AlarmManager);
}

void TClass_Chronvale::mnu_TaskClick()
{
    OpenToolWindow(ToolWindow::TaskLists);
}

void TClass_Chronvale::mnu_ExitClick()
{
    // A window that refuses to close (the user kept it open) keeps the
    // program running: nothing is thrown away behind the user's back.
    if (!CloseOpenWindows())
        return;
    TrayIcon->hide();
    m_standIn->hide();
    LogShellEvent(QStringLiteral("exit"));
    emit quitRequested();
}

void TClass_Chronvale::EndProgram()
{
    CloseOpenWindows();
    TrayIcon->hide();
    m_standIn->hide();
    LogShellEvent(QStringLiteral("end"));
    emit quitRequested();
}

void TClass_Chronvale::TrayIconDblClick()
{
    // Empty or unreadable text takes the default, the Events Calendar.
    switch (ReadSettingNumber(QStringLiteral("Preferences"), QStringLiteral("Tray Double Click"), 0)) {
    case 0:
        OpenToolWindow(ToolWindow::EventsCalendar);
        break;
    case 1:
        OpenToolWindow(ToolWindow::AlarmManager);
        break;
    case 2:
        OpenToolWindow(ToolWindow::TaskLists);
        break;
    default:
        break;
    }
}

void TClass_Chronvale::Timer1Timer()
{
    RunScheduler();
    CheckTrayHost();
}

void TClass_Chronvale::RunScheduler()
{
    const Scheduler::Result due = m_scheduler->tick(Clock::now());
    for (const DueAlarm& alarm : due.alarms)
        Tfrm_Alarm::raiseAlarm(this, alarm);
    int stack = 0;
    for (const DueReminder& reminder : due.reminders)
        Tfrm_Reminder::raiseReminder(this, reminder, stack++);
    if (!due.missed.isEmpty())
        Tfrm_MissedAlarms::showMissed(this, due.missed);
}

void TClass_Chronvale::Resumed()
{
    LogShellEvent(QStringLiteral("resumed"));
    m_scheduler->noteResume();
    RunScheduler();
    m_sync->resumed();
}

void TClass_Chronvale::mnu_SyncNowClick()
{
    LogShellEvent(QStringLiteral("sync now"));
    m_sync->syncNow();
}

bool TClass_Chronvale::reminderScanPending() const
{
    return m_scheduler->reminderScanPending();
}

void TClass_Chronvale::CommandLetterReceived(QChar character)
{
    if (const auto letter = commandLetterFrom(character))
        RunCommand(*letter);
}

void TClass_Chronvale::RunCommand(CommandLetter letter)
{
    LogShellEvent(QStringLiteral("letter ") + QLatin1Char(toChar(letter)));
    switch (letter) {
    case CommandLetter::OpenCalendar:
        mnu_EventsClick();
        break;
    case CommandLetter::OpenAlarmManager:
        mnu_AlarmsClick();
        break;
    case CommandLetter::Preferences: {
        if (Tfrm_ChronvalePrefs::raiseOpen())
            break;
        // Modal to the hidden main object only: the tray keeps working.
        auto* prefs = new Tfrm_ChronvalePrefs(this);
        prefs->setWindowModality(Qt::WindowModal);
        prefs->exec();
        break;
    }
    case CommandLetter::OpenTaskLists:
        mnu_TaskClick();
        break;
    }
}

QWidget* TClass_Chronvale::OpenToolWindow(ToolWindow which)
{
    const QString name = QString::fromLatin1(toolWindowName(which));
    QWidget* window = liveToolWindow(which);
    if (window) {
        // Also brings a minimised or maximised window back to its normal size.
        window->showNormal();
        LogShellEvent(QStringLiteral("raise ") + name);
    } else {
        const auto& slot = toolWindowSlots()[size_t(which)];
        window = slot.create ? slot.create(this) : nullptr;
        if (!window)
            return nullptr;
        // Owned by us, yet a top-level window with its own taskbar entry.
        if (!window->isWindow())
            window->setWindowFlag(Qt::Window);
        window->show();
        LogShellEvent(QStringLiteral("open ") + name);
    }
    window->raise();
    window->activateWindow();
    return window;
}

void TClass_Chronvale::SaveOpenWindows()
{
    // A close event the window did not get from close() runs its close
    // step, storing what it holds, and leaves it on the screen.
    for (ToolWindow which : kToolWindows) {
        QWidget* window = liveToolWindow(which);
        if (!window || !window->isVisible())
            continue;
        QCloseEvent event;
        QCoreApplication::sendEvent(window, &event);
    }
    LogShellEvent(QStringLiteral("saved"));
}

bool TClass_Chronvale::CloseOpenWindows()
{
    bool allClosed = true;
    // Modal dialogs first: their loops must end before their owners close.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (!modal->close()) {
            allClosed = false;
            break;
        }
    }
    for (ToolWindow which : kToolWindows) {
        if (QWidget* window = liveToolWindow(which)) {
            const QString name = QString::fromLatin1(toolWindowName(which));
            if (window->isVisible() && !window->close()) {
                allClosed = false;
                continue;
            }
            LogShellEvent(QStringLiteral("closed ") + name);
        }
    }
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window == this || window == m_standIn || !window->isVisible() || qobject_cast<QMenu*>(window))
            continue;
        // Windows outside the window manager's care are not the user's: the
        // tray icon's own window on X11 is one, and closing it would take the
        // icon away from a program that goes on (a window stayed open, or
        // the logout was cancelled).
        if (window->windowFlags() & Qt::BypassWindowManagerHint)
            continue;
        // Alarm popups go with the program (a snoozing one would only hide)
        // and keep ringing when the end is called off.
        if (qobject_cast<Tfrm_Alarm*>(window))
            continue;
        if (!window->close())
            allClosed = false;
    }
    return allClosed;
}

void TClass_Chronvale::CheckTrayHost()
{
    const bool present = trayAvailable();
    if (present == m_trayPresent)
        return;
    setTrayPresent(present);
}

void TClass_Chronvale::setTrayPresent(bool present)
{
    m_trayPresent = present;
    if (!m_standIn)
        m_standIn = new TrayStandIn(PopupMenu1);
    if (present) {
        // Showing it again docks it into the tray that is there now.
        TrayIcon->hide();
        TrayIcon->show();
        m_standIn->hide();
        LogShellEvent(QStringLiteral("tray shown"));
    } else {
        TrayIcon->show();
        m_standIn->show();
        LogShellEvent(QStringLiteral("stand-in shown"));
    }
}

void TClass_Chronvale::setToolWindowSlot(ToolWindow which, ToolWindowSlot slot)
{
    toolWindowSlots()[size_t(which)] = std::move(slot);
}

void TClass_Chronvale::resetToolWindowSlots()
{
    toolWindowSlots() = {eventsCalendarSlot(), alarmManagerSlot(), taskListsSlot()};
}

void TClass_Chronvale::setActivationOnlyTrayProbe(std::function<bool()> probe)
{
    activationOnlyTrayProbe() = std::move(probe);
}

void TClass_Chronvale::setTrayAvailableProbe(std::function<bool()> probe)
{
    trayAvailableProbe() = std::move(probe);
}
