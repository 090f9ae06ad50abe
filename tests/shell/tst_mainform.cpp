/*
 * Builds the program's main object inside the test process and drives it through its menu, tray
 * signals, command letters and timer slot, then looks at which windows are open and what was
 * stored. The calendar, preferences and other dialogs are real, while two fake tool windows and
 * replaceable tray probes take the place of what a test cannot count on. init() installs these
 * before a test writes its settings and calls start(), since the main object acts on the settings
 * while it is constructed. Modal dialogs block the call that opens them, so a timer queued
 * beforehand inspects and closes them from inside their own event loop.
 */
#include "calendar/Unt_events.h"
#include "calendar/Unt_newevent.h"
#include "common/AppPaths.h"
#include "common/Settings.h"
#include "common/ToolCommands.h"
#include "shell/Unt_chronvaleprefs.h"
#include "shell/Unt_main.h"
#include "support/AccessibleTree.h"
#include "support/TestEnvironment.h"
#include "widgets/Accessibility.h"
#include "widgets/QtAppServices.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Stand-ins for the Alarm Manager and the Task Lists window, plugged in the
// way the real ones will be: a global the window clears, and a constructor.
class FakeToolWindow : public QWidget
{
public:
    // The Qt::Window flag makes it a top-level window although it has an owner; the owner still
    // deletes it as its child.
    FakeToolWindow(QWidget* owner, const QString& name, QPointer<FakeToolWindow>& global)
        : QWidget(owner, Qt::Window), m_global(global)
    {
        setObjectName(name);
        // An accepted close deletes the window, and the QPointer global then becomes null by
        // itself. That is how the main object can tell that a new one has to be made.
        setAttribute(Qt::WA_DeleteOnClose);
        global = this;
    }
    // Set by a test to play a window that will not close, for example one with unsaved input. The
    // close event is then ignored and nothing is stored.
    bool refuseClose = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (refuseClose) {
            event->ignore();
            return;
        }
        // What a real window stores in its close step.
        WriteSetting("Test", objectName() + " closed", "Yes");
        // The entry written above is the trace the tests look for: "frm_Alarms closed" can be
        // there only if this close event ran to its end.
        event->accept();
    }

private:
    QPointer<FakeToolWindow>& m_global;
};

QPointer<FakeToolWindow> g_alarms;
QPointer<FakeToolWindow> g_tasks;
// Read by the probe at each call, so a test can make the tray appear or vanish while the main
// object lives.
bool g_trayAvailable = true;

// The tool windows open now, by name, in the order Events, Alarms, Tasks.
QStringList openToolWindows()
{
    QStringList open;
    // A window that exists but is hidden does not count as open. The fixed order lets callers
    // compare whole lists.
    if (frm_Events && frm_Events->isVisible())
        open << "Events Calendar";
    if (g_alarms && g_alarms->isVisible())
        open << "Alarm Manager";
    if (g_tasks && g_tasks->isVisible())
        open << "Task Lists";
    return open;
}

// Finds an item by object name, not by caption. Callers use the result without a check, so the
// name must exist; the warning says which one was wanted.
QAction* menuItem(TClass_Chronvale& main, const QString& name)
{
    auto* action = main.popupMenu()->findChild<QAction*>(name);
    if (!action)
        qWarning("menu item %s is missing", qPrintable(name));
    return action;
}

} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A new environment for each test, so no setting carries over. The pointer goes into m_env
        // and holds only until cleanup() resets that.
        m_services = &m_env.emplace().services();
        g_trayAvailable = true;
        // The probes and slots are static and outlast a main object, so they can be set before one
        // is made and have to be taken back in cleanup().
        TClass_Chronvale::setTrayAvailableProbe([] { return g_trayAvailable; });
        // A slot is a pair of functions: the first returns the window that is open now or null,
        // the second makes one for the given owner. The fake enters itself in the global while it
        // is constructed, so the first finds it from then on.
        TClass_Chronvale::setToolWindowSlot(
            ToolWindow::AlarmManager,
            {[] { return static_cast<QWidget*>(g_alarms.data()); },
             [](QWidget* owner) -> QWidget* { return new FakeToolWindow(owner, "frm_Alarms", g_alarms); }});
        TClass_Chronvale::setToolWindowSlot(
            ToolWindow::TaskLists,
            {[] { return static_cast<QWidget*>(g_tasks.data()); },
             [](QWidget* owner) -> QWidget* { return new FakeToolWindow(owner, "frm_Task", g_tasks); }});
    }

    // The main object goes first, while the slots, probes and services it was working with are
    // still in place. The environment goes last.
    void cleanup()
    {
        m_main.reset();
        TClass_Chronvale::resetToolWindowSlots();
        TClass_Chronvale::setTrayAvailableProbe({});
        TClass_Chronvale::setActivationOnlyTrayProbe({});
        m_env.reset();
    }

    void mainObjectHoldsTrayMenuAndTimer()
    {
        start();
        QCOMPARE(m_main->objectName(), QString("Class_Chronvale"));
        QCOMPARE(m_main->windowTitle(), QString("Class_Chronvale"));
        QVERIFY(!m_main->isVisible());
        // A window handle exists only once a native window has been created, so a null one says
        // more than being invisible.
        QVERIFY(!m_main->windowHandle()); // never a window of its own
        QCOMPARE(m_main->trayIcon()->toolTip(), QString("Chronvale"));
        QVERIFY(m_main->trayIcon()->isVisible());
        QVERIFY(!m_main->trayIcon()->icon().isNull());

        // The three lists are read side by side by position. An empty caption marks a separator,
        // and withImage names the items that carry an icon.
        const QStringList names = {"mnu_About", "mnu_Help", "mnu_Prefs", "N1", "mnu_Events", "NewEvent1",
                                   "mnu_SyncNow", "N3", "mnu_Alarms", "mnu_Task", "N2", "mnu_Exit"};
        const QStringList captions = {"About Chronvale", "Help", "Preferences", "", "Events Calendar",
                                      "New Event...", "Sync Now", "", "Alarm Manager", "Task Lists", "", "Exit"};
        const QStringList withImage = {"mnu_Events", "mnu_Alarms", "mnu_Task"};
        const QList<QAction*> actions = m_main->popupMenu()->actions();
        // Compared before the loop, which indexes names and captions by the number of actions.
        QCOMPARE(actions.size(), names.size());
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(actions[i]->objectName(), names[i]);
            QCOMPARE(actions[i]->isSeparator(), captions[i].isEmpty());
            QCOMPARE(actions[i]->text(), captions[i]);
            QCOMPARE(!actions[i]->icon().isNull(), withImage.contains(names[i]));
            // Without a sync account there is nothing to sync.
            QCOMPARE(actions[i]->isVisible(), names[i] != "mnu_SyncNow");
        }

        QCOMPARE(m_main->timer()->interval(), 10000);
        QVERIFY(m_main->timer()->isActive());
        QVERIFY(m_main->reminderScanPending());
        // Called directly, so the test need not wait ten seconds for the first tick. That tick
        // takes care of the pending reminder scan, and the timer goes on running.
        m_main->Timer1Timer();
        QVERIFY(!m_main->reminderScanPending());
        QVERIFY(m_main->timer()->isActive());
    }

    // The rows show that the readers have opposite defaults. Only an exact "No" keeps the calendar
    // shut, and only an exact "Yes" opens the other two. In the last row "no" therefore still
    // opens the calendar, while "yes" and "YES" open nothing.
    void startupWindows_data()
    {
        QTest::addColumn<QString>("openCalendar");
        QTest::addColumn<QString>("openAlarms");
        QTest::addColumn<QString>("openTasks");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("nothing stored") << "" << "" << "" << QStringList{"Events Calendar"};
        QTest::newRow("calendar No, others unset") << "No" << "" << "" << QStringList{};
        QTest::newRow("all three") << "Yes" << "Yes" << "Yes"
                                   << QStringList{"Events Calendar", "Alarm Manager", "Task Lists"};
        QTest::newRow("only tasks") << "No" << "No" << "Yes" << QStringList{"Task Lists"};
        // Each reader compares one exact text.
        QTest::newRow("other spellings") << "no" << "yes" << "YES" << QStringList{"Events Calendar"};
    }

    void startupWindows()
    {
        QFETCH(QString, openCalendar);
        QFETCH(QString, openAlarms);
        QFETCH(QString, openTasks);
        QFETCH(QStringList, expected);
        WriteSetting("Preferences", "Open Calendar", openCalendar);
        WriteSetting("Preferences", "Open Alarm Manager", openAlarms);
        WriteSetting("Preferences", "Open Task Lists", openTasks);
        start();
        QCOMPARE(openToolWindows(), expected);
        QVERIFY(m_main->trayIcon()->isVisible());
        QVERIFY(!m_main->trayStandIn()->isVisible());
    }

    void toolWindowIsATopLevelWindowThatGoesWithTheMainObject()
    {
        start();
        QPointer<Tfrm_Events> window = frm_Events;
        QVERIFY(window);
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowType(), Qt::Window);
        // The calendar is owned by the main object and deleted with it. Both the test's pointer
        // and the program's global have to be null afterwards, or later code would reach a dead
        // window.
        m_main.reset();
        QVERIFY(!window);
        QVERIFY(!frm_Events);
    }

    // Only the four capitals are commands. 0x00C7 is a C with a cedilla, which must not be reduced
    // to a plain C on the way.
    void commandLetters_data()
    {
        QTest::addColumn<QChar>("letter");
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<bool>("preferencesModal");
        QTest::newRow("C") << QChar('C') << QStringList{"Events Calendar"} << false;
        QTest::newRow("L") << QChar('L') << QStringList{"Alarm Manager"} << false;
        QTest::newRow("T") << QChar('T') << QStringList{"Task Lists"} << false;
        QTest::newRow("P") << QChar('P') << QStringList{} << true;
        QTest::newRow("c") << QChar('c') << QStringList{} << false;
        QTest::newRow("l") << QChar('l') << QStringList{} << false;
        QTest::newRow("p") << QChar('p') << QStringList{} << false;
        QTest::newRow("X") << QChar('X') << QStringList{} << false;
        QTest::newRow("digit") << QChar('0') << QStringList{} << false;
        QTest::newRow("C-cedilla") << QChar(0x00C7) << QStringList{} << false;
    }

    void commandLetters()
    {
        QFETCH(QChar, letter);
        QFETCH(QStringList, opened);
        QFETCH(bool, preferencesModal);
        WriteSetting("Preferences", "Open Calendar", "No");
        start();
        QVERIFY(openToolWindows().isEmpty());

        QString modalSeen;
        // Queued before the letter is sent: P opens its dialog modally and the call returns only
        // when that is closed. The timer fires inside the dialog's loop, notes its name and closes
        // it, without which the test would hang.
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modalSeen = modal->objectName();
                modal->close();
            }
        });
        m_main->CommandLetterReceived(letter);
        QCOMPARE(openToolWindows(), opened);
        QCOMPARE(modalSeen, preferencesModal ? QString("frm_ChronvalePrefs") : QString());
        if (!preferencesModal) {
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QVERIFY(!frm_ChronvalePrefs);
        }
    }

    // The stored number picks the window: 0, 1 and 2 for calendar, alarms and tasks. Numbers
    // outside that range, such as 7 or -1, open nothing, whereas text that is no number falls back
    // to the calendar.
    void trayDoubleClick_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("empty") << "" << QStringList{"Events Calendar"};
        QTest::newRow("0") << "0" << QStringList{"Events Calendar"};
        QTest::newRow("1") << "1" << QStringList{"Alarm Manager"};
        QTest::newRow("2") << "2" << QStringList{"Task Lists"};
        QTest::newRow("7") << "7" << QStringList{};
        QTest::newRow("-1") << "-1" << QStringList{};
        // Unreadable text takes the default.
        QTest::newRow("not a number") << "two" << QStringList{"Events Calendar"};
    }

    void trayDoubleClick()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, opened);
        WriteSetting("Preferences", "Open Calendar", "No");
        WriteSetting("Preferences", "Tray Double Click", stored);
        // States outright that this tray sends real double clicks, so the result does not depend
        // on the desktop the test runs on.
        TClass_Chronvale::setActivationOnlyTrayProbe([] { return false; });
        start();
        // The signal is emitted by hand, as no real click on a tray can be made here.
        emit m_main->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
        QCOMPARE(openToolWindows(), opened);
        // A single click or the context click opens nothing.
        if (opened.isEmpty()) {
            // Tried only in the rows where the double click opened nothing, because there the list
            // is still empty and a window opened by these clicks would show.
            emit m_main->trayIcon()->activated(QSystemTrayIcon::Trigger);
            emit m_main->trayIcon()->activated(QSystemTrayIcon::Context);
            QVERIFY(openToolWindows().isEmpty());
        }
    }

    // A StatusNotifierItem tray sends only an activation for a left click.
    void activationOnlyTrayTakesAClickForTheDoubleClick_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("calendar") << "0" << QStringList{"Events Calendar"};
        QTest::newRow("task lists") << "2" << QStringList{"Task Lists"};
    }
    void activationOnlyTrayTakesAClickForTheDoubleClick()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, opened);
        WriteSetting("Preferences", "Open Calendar", "No");
        WriteSetting("Preferences", "Tray Double Click", stored);
        TClass_Chronvale::setActivationOnlyTrayProbe([] { return true; });
        start();
        // The other kinds of activation come first, while nothing is open. Only the plain click
        // may stand for the double click, and it follows the same stored choice.
        emit m_main->trayIcon()->activated(QSystemTrayIcon::Context);
        emit m_main->trayIcon()->activated(QSystemTrayIcon::MiddleClick);
        QVERIFY(openToolWindows().isEmpty());
        emit m_main->trayIcon()->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(openToolWindows(), opened);
    }

    // The tray's commands (here on the stand-in window) work while any of
    // the program's dialogs is open.
    void trayCommandsWorkWhileADialogIsOpen_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("About Chronvale") << "frm_About";
        QTest::newRow("Preferences by letter") << "frm_ChronvalePrefs";
        QTest::newRow("New Event") << "frm_NewEvent";
        QTest::newRow("message box") << "message";
    }
    void trayCommandsWorkWhileADialogIsOpen()
    {
        QFETCH(QString, dialog);
        g_trayAvailable = false;
        WriteSetting("Preferences", "Open Calendar", "No");
        start();
        // The click below goes to the native window, which must exist and be shown first.
        QVERIFY(QTest::qWaitForWindowExposed(m_main->trayStandIn()));
        QStringList openedMeanwhile;
        QString seen;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Noted to prove that the intended dialog was the one open. If no modal widget is
            // found the lambda leaves early, and the empty list then fails the last comparison.
            seen = modal->objectName();
            // Through the window system, which holds back clicks on blocked windows.
            auto* button = m_main->trayStandIn()->findChild<QPushButton*>("btn_mnu_Alarms");
            QTest::mouseClick(m_main->trayStandIn()->windowHandle(), Qt::LeftButton, {},
                              button->mapTo(m_main->trayStandIn(), button->rect().center()));
            // Taken before the dialog is closed, which shows that the command ran at once and was
            // not held back until the dialog ended.
            openedMeanwhile = openToolWindows();
            modal->close();
        });
        // Each branch blocks until the timer above has closed its dialog, so the checks after it
        // see the finished result.
        if (dialog == "frm_About")
            menuItem(*m_main, "mnu_About")->trigger();
        else if (dialog == "frm_ChronvalePrefs")
            m_main->CommandLetterReceived('P');
        else if (dialog == "frm_NewEvent")
            menuItem(*m_main, "NewEvent1")->trigger();
        else
            realMessageBox(m_main.get());
        // The message box is left out because the test expects no particular object name of it.
        if (dialog != "message")
            QCOMPARE(seen, dialog);
        QCOMPARE(openedMeanwhile, QStringList{"Alarm Manager"});
    }

    // A hidden window is not a window state in Qt, so -1 marks that row and the test calls hide()
    // for it.
    void reopeningBringsBackNormalState_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("maximised") << int(Qt::WindowMaximized);
        QTest::newRow("minimised") << int(Qt::WindowMinimized);
        QTest::newRow("hidden") << -1;
    }

    void reopeningBringsBackNormalState()
    {
        QFETCH(int, state);
        start();
        QPointer<Tfrm_Events> window = frm_Events;
        QVERIFY(window);
        if (state < 0)
            window->hide();
        else
            window->setWindowState(Qt::WindowStates(state));
        menuItem(*m_main, "mnu_Events")->trigger();
        // The same object must come back. A second calendar would leave the first one around, out
        // of reach.
        QCOMPARE(frm_Events, window.data());
        QVERIFY(window->isVisible());
        // Only the two bits in question are compared, since the state may also carry others, such
        // as the one for the active window.
        QCOMPARE(window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), Qt::WindowNoState);
    }

    void closedToolWindowIsMadeAgain()
    {
        start();
        QPointer<Tfrm_Events> first = frm_Events;
        first->close();
        // Deletion on close is deferred to the event loop, so the pointer does not become null
        // inside close() itself.
        QTRY_VERIFY(!first);
        QVERIFY(!frm_Events);
        m_main->mnu_EventsClick();
        QVERIFY(frm_Events && frm_Events->isVisible());
    }

    // The Events Calendar's "Tools" menu reaches the other windows through
    // the main object's own commands.
    void toolWindowsRunTheTrayCommands()
    {
        start();
        // The calendar's own menu item is called mnu_Alarm, the tray's mnu_Alarms. They are
        // different actions that end in the same command.
        QAction* alarms = frm_Events->findChild<QAction*>("mnu_Alarm");
        QVERIFY(alarms);
        alarms->trigger();
        QVERIFY(g_alarms && g_alarms->isVisible());
        frm_Events->findChild<QAction*>("mnu_TaskList")->trigger();
        QVERIFY(g_tasks && g_tasks->isVisible());
        m_main.reset();
        // The main object has to take its commands out of the shared table when it goes; an entry
        // left there would call into a deleted object.
        QVERIFY(!ToolCommands::table().openAlarms);
    }

    void preferencesTwiceRaisesTheOneDialog()
    {
        WriteSetting("Preferences", "Open Calendar", "No");
        start();
        menuItem(*m_main, "mnu_Prefs")->trigger();
        QPointer<Tfrm_ChronvalePrefs> first = frm_ChronvalePrefs;
        QVERIFY(first && first->isVisible());
        // From the menu the dialog is not modal, unlike the one that the letter P opens when none
        // is there.
        QVERIFY(!first->isModal());
        QVERIFY(!QApplication::activeModalWidget());
        // Minimised first, so that the second trigger has something visible to do: bring the same
        // dialog back.
        first->showMinimized();
        menuItem(*m_main, "mnu_Prefs")->trigger();
        QCOMPARE(frm_ChronvalePrefs, first.data());
        QTRY_VERIFY(!first->isMinimized());
        // The command letter does not open a modal second one either.
        m_main->CommandLetterReceived('P');
        QCOMPARE(frm_ChronvalePrefs, first.data());
        QVERIFY(!QApplication::activeModalWidget());
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Counts over all top-level widgets, because the global can point to only one dialog and
        // would not reveal a second.
        QCOMPARE(std::count_if(windows.begin(), windows.end(),
                               [](QWidget* w) { return qobject_cast<Tfrm_ChronvalePrefs*>(w) != nullptr; }),
                 1);
        first->close();
        QTRY_VERIFY(!first);
        QVERIFY(!frm_ChronvalePrefs);
        menuItem(*m_main, "mnu_Prefs")->trigger();
        QVERIFY(frm_ChronvalePrefs && frm_ChronvalePrefs->isVisible());
    }

    // The tray menu reads as a menu of its items, as the windows' menus do.
    void trayMenuListsItsItems()
    {
        InstallAccessibility();
        start();
        QMenu* menu = m_main->popupMenu();
        const QStringList items = AccessibleMenuItems(menu);
        // Keeps the comparison below from passing with two empty lists.
        QVERIFY(items.contains("Events Calendar"));
        QCOMPARE(items, MenuItemTexts(menu));
    }

    void trayHelpOpensTheContents()
    {
        WriteSetting("Preferences", "Open Calendar", "No");
        QFile help(AppPaths::applicationFolder() + "/chronvale.hlp");
        QVERIFY(help.open(QIODevice::WriteOnly));
        // An empty file is enough here. Only its presence counts, as the test services note the
        // requested keyword in helpKeywords.
        help.close();
        start();
        menuItem(*m_main, "mnu_Help")->trigger();
        QCOMPARE(m_services->helpKeywords, QStringList{"Contents"});
    }

    void aboutAndNewEventAreModal_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("About Chronvale") << "mnu_About" << "frm_About";
        QTest::newRow("New Event...") << "NewEvent1" << "frm_NewEvent";
    }

    void aboutAndNewEventAreModal()
    {
        QFETCH(QString, item);
        QFETCH(QString, dialog);
        WriteSetting("Preferences", "Open Calendar", "No");
        start();
        QString modalSeen;
        // Has to be queued before trigger(), which for a modal dialog returns only after it was
        // closed. If the dialog were not modal, modalSeen would stay empty and the comparison
        // would fail.
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modalSeen = modal->objectName();
                modal->close();
            }
        });
        menuItem(*m_main, item)->trigger();
        QCOMPARE(modalSeen, dialog);
    }

    void trayNewEventShowsInTheOpenCalendar()
    {
        start(); // opens the calendar
        QVERIFY(frm_Events);
        // Plays the user inside the modal dialog: enters a description and presses Save, which
        // ends the dialog and lets trigger() return.
        QTimer::singleShot(0, [] {
            if (frm_NewEvent) {
                frm_NewEvent->findChild<QPlainTextEdit*>("txt_Description")->setPlainText("From the tray");
                frm_NewEvent->findChild<QPushButton*>("btn_Save")->click();
            }
        });
        menuItem(*m_main, "NewEvent1")->trigger();
        // The calendar was open all the time, so the new row shows that saving refreshed it
        // without its being opened again.
        QCOMPARE(frm_Events->dayRows().size(), 1);
    }

    // The session manager's request for the program's state: every window
    // stores what it holds and stays open, as the logout may be cancelled.
    void sessionSaveKeepsTheWindowsOpen()
    {
        WriteSetting("Preferences", "Open Alarm Manager", "Yes");
        WriteSetting("Preferences", "Open Task Lists", "Yes");
        start();
        QCOMPARE(openToolWindows().size(), 3);
        // Changes the width, so that the value found in the store later can come only from this
        // save and not from an earlier default.
        frm_Events->resize(frm_Events->width() + 37, frm_Events->height());
        // Read back instead of calculated, because a window may not take exactly the size it was
        // asked for.
        const int width = frm_Events->width();
        QSignalSpy quit(m_main.get(), &TClass_Chronvale::quitRequested);
        m_main->SaveOpenWindows();
        QCOMPARE(openToolWindows().size(), 3);
        QCOMPARE(quit.size(), 0);
        QVERIFY(m_main->trayIcon()->isVisible());
        // The fake stores this only in its close event, yet the windows are still visible. So the
        // close step ran without the window being closed.
        QCOMPARE(ReadSetting("Test", "frm_Alarms closed"), QString("Yes"));
        QCOMPARE(ReadSetting("Test", "frm_Task closed"), QString("Yes"));
        QCOMPARE(ReadSetting("Events Window", "Width"), QString::number(width));
    }

    void exitRunsEveryCloseStepFirst()
    {
        WriteSetting("Preferences", "Open Alarm Manager", "Yes");
        WriteSetting("Preferences", "Open Task Lists", "Yes");
        start();
        QCOMPARE(openToolWindows().size(), 3);
        // A preferences dialog still open stores its rows on the way out.
        m_main->mnu_PrefsClick();
        // Opened from the menu and so not modal, which lets the test go on to Exit while the
        // dialog is still there.
        QPointer<Tfrm_ChronvalePrefs> prefs = frm_ChronvalePrefs;
        QVERIFY(prefs);
        // The main object only asks for the end with this signal. Watching it lets the test see an
        // exit without ending the test process.
        QSignalSpy quit(m_main.get(), &TClass_Chronvale::quitRequested);

        menuItem(*m_main, "mnu_Exit")->trigger();
        QCOMPARE(quit.size(), 1);
        QVERIFY(!m_main->trayIcon()->isVisible());
        QVERIFY(openToolWindows().isEmpty());
        QCOMPARE(ReadSetting("Test", "frm_Alarms closed"), QString("Yes"));
        QCOMPARE(ReadSetting("Test", "frm_Task closed"), QString("Yes"));
        // Closing the windows on the way out must not change which of them open at the next start.
        QCOMPARE(ReadSetting("Preferences", "Open Task Lists"), QString("Yes"));
    }

    void exitWaitsForAWindowThatStaysOpen()
    {
        WriteSetting("Preferences", "Open Alarm Manager", "Yes");
        start();
        g_alarms->refuseClose = true;
        QSignalSpy quit(m_main.get(), &TClass_Chronvale::quitRequested);
        // The refusal stops the whole exit: no quit signal, and the tray icon stays so that the
        // user can try again.
        m_main->mnu_ExitClick();
        QCOMPARE(quit.size(), 0);
        QVERIFY(m_main->trayIcon()->isVisible());
        QVERIFY(g_alarms->isVisible());
        // The end of the session or a termination signal does not wait.
        m_main->EndProgram();
        // The window still refuses, but EndProgram() goes ahead. The count is 1 in total, so the
        // refused attempt before it added nothing.
        QCOMPARE(quit.size(), 1);
        QVERIFY(!m_main->trayIcon()->isVisible());
    }

    void endOfSessionClosesAModalDialogToo()
    {
        WriteSetting("Preferences", "Open Calendar", "No");
        start();
        QSignalSpy quit(m_main.get(), &TClass_Chronvale::quitRequested);
        bool prefsWasModal = false;
        // Runs inside the modal loop of the preferences dialog, the situation in which the end of
        // a session could otherwise be held up by a nested loop.
        QTimer::singleShot(0, [&] {
            prefsWasModal = QApplication::activeModalWidget() == frm_ChronvalePrefs;
            if (prefsWasModal)
                frm_ChronvalePrefs->findChild<QTreeWidget*>("ListView1")->topLevelItem(1)->setCheckState(0, Qt::Checked);
            m_main->EndProgram();
        });
        // Returns only when EndProgram() has closed the dialog, so a program that left it open
        // would hang here.
        m_main->CommandLetterReceived('P');
        QVERIFY(prefsWasModal);
        QCOMPARE(quit.size(), 1);
        QCOMPARE(ReadSetting("Preferences", "Open Calendar"), QString("No"));
        // The list counts from 0, so item 1 is the second row, the one for the Alarm Manager. Its
        // tick was never confirmed with a button, yet it is stored when the program ends, while
        // the calendar's "No" is unchanged.
        QCOMPARE(ReadSetting("Preferences", "Open Alarm Manager"), QString("Yes"));
    }

    void withoutTrayTheCommandsStayReachable()
    {
        g_trayAvailable = false;
        start();
        // Start-up windows open as usual, and the tray's commands have a window.
        QCOMPARE(openToolWindows(), QStringList{"Events Calendar"});
        QWidget* standIn = m_main->trayStandIn();
        QCOMPARE(standIn->objectName(), QString("frm_TrayStandIn"));
        QVERIFY(standIn->isVisible());
        QVERIFY(standIn->isWindow());
        // The buttons are named after the menu items, with "btn_" in front: mnu_Alarms becomes
        // btn_mnu_Alarms.
        auto* alarms = standIn->findChild<QPushButton*>("btn_mnu_Alarms");
        QVERIFY(alarms);
        QCOMPARE(alarms->text(), QString("Alarm Manager"));
        QTest::mouseClick(alarms, Qt::LeftButton);
        QCOMPARE(openToolWindows(), (QStringList{"Events Calendar", "Alarm Manager"}));
        QVERIFY(standIn->findChild<QPushButton*>("btn_mnu_Exit"));
        QCOMPARE(standIn->findChild<QPushButton*>("btn_NewEvent1")->text(), QString("New Event..."));
        // Closing it cannot strand the program.
        standIn->close();
        // Without a tray this window is the only way to the commands, Exit included, so a close
        // request must leave it visible.
        QVERIFY(standIn->isVisible());

        // A tray turns up: the icon takes over.
        g_trayAvailable = true;
        // The tray is looked for again at each tick, so the change shows after the timer slot has
        // run and not when the flag is set.
        m_main->Timer1Timer();
        QVERIFY(!standIn->isVisible());
        QVERIFY(m_main->trayIcon()->isVisible());
        // The desktop's tray goes away (its panel crashed): the stand-in returns.
        g_trayAvailable = false;
        // The same check works in the other direction, so the commands stay reachable for as long
        // as the program runs.
        m_main->Timer1Timer();
        QVERIFY(standIn->isVisible());
    }

private:
    // Called by each test itself and not by init(), because the constructor already opens windows
    // according to the stored settings.
    void start() { m_main = std::make_unique<TClass_Chronvale>(); }
    // A message box of the program's real services.
    static void realMessageBox(QWidget* parent)
    {
        // Used in place of the test services, so that a real box opens. The call blocks until the
        // box is closed, so the local object lives long enough.
        QtAppServices services;
        services.showMessage(parent, "Something to say", MsgIcon::Information, MsgButtons::Ok);
    }

    // Declared before m_main, so that it is destroyed after it should cleanup() not have run.
    std::optional<TestEnvironment> m_env;
    TestServices* m_services = nullptr;
    std::unique_ptr<TClass_Chronvale> m_main;
};

// Real widgets need a QApplication, which this macro creates, unlike the variant without a user
// interface.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
