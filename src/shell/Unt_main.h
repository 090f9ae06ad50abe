#pragma once

#include "shell/CommandLetter.h"

#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class Scheduler;
class SyncScheduler;

// The three tool windows; each exists at most once and is made only here.
enum class ToolWindow { EventsCalendar, AlarmManager, TaskLists };

// The hidden main object: owns the tray icon, the tray menu, the scheduler's
// timer and every tool window it creates. It is never shown and never gets a
// native window, so the tool windows it owns stay ordinary top-level windows
// with their own taskbar entries.
class TClass_Chronvale : public QWidget
{
    Q_OBJECT

public:
    // The first command-line argument: "\OnInstall" brings the installer's
    // window forward once start-up has finished.
    explicit TClass_Chronvale(const QString& firstArgument = QString());
    ~TClass_Chronvale() override;

    // Tray menu commands; other windows run these to reach a tool window.
    void mnu_AboutClick();
    void mnu_HelpClick();
    void mnu_PrefsClick();
    void mnu_EventsClick();
    void NewEvent1Click();
    void mnu_AlarmsClick();
    void mnu_TaskClick();
    void mnu_ExitClick();

    // A double click on the tray icon opens the window the preferences name.
    void TrayIconDblClick();
    // The ten-second tick: the scheduler's home, and where a tray that came or
    // went since the last tick is noticed.
    void Timer1Timer();
    // Character input from any sender; only the command letters act.
    void CommandLetterReceived(QChar character);
    void RunCommand(CommandLetter letter);

    // Creates the window once, or brings the existing one forward in its
    // normal state; nullptr when that window is not part of this build.
    QWidget* OpenToolWindow(ToolWindow which);
    // Runs the own close steps of every open window: dialogs, then the tool
    // windows, then any other. False when a window refused to close.
    bool CloseOpenWindows();
    // The session manager asks for the program's state: the tool windows
    // store what they hold and stay open (the logout may yet be cancelled).
    void SaveOpenWindows();
    // The end of the session or a termination signal: the windows store what
    // they hold, then the program ends whatever they answer.
    void EndProgram();
    // Looks whether the desktop's tray came or went, and follows it: the icon
    // docks again, or the stand-in window holds the tray commands.
    void CheckTrayHost();

    // Runs the scheduler at now and raises the alarm and reminder popups and
    // the missed alarms it finds.
    void RunScheduler();
    // The machine woke up: look for missed alarms at once.
    void Resumed();
    // A calendar sync round now (tray and Events Calendar "Sync Now").
    void mnu_SyncNowClick();

    bool reminderScanPending() const;
    Scheduler& scheduler() const { return *m_scheduler; }
    SyncScheduler& syncScheduler() const { return *m_sync; }
    QSystemTrayIcon* trayIcon() const { return TrayIcon; }
    QMenu* popupMenu() const { return PopupMenu1; }
    QTimer* timer() const { return Timer1; }
    // The small window that stands in for the tray while the desktop has none.
    QWidget* trayStandIn() const { return m_standIn; }

    // How the main object reaches a tool window: its global, and how to make
    // it (which also sets the global). Each tool window plugs in here.
    struct ToolWindowSlot
    {
        std::function<QWidget*()> live;
        std::function<QWidget*(QWidget* owner)> create;
    };
    static void setToolWindowSlot(ToolWindow which, ToolWindowSlot slot);
    static void resetToolWindowSlots();
    // Whether the desktop offers a system tray; tests replace the question.
    static void setTrayAvailableProbe(std::function<bool()> probe);
    // Whether the tray sends only an activation for a click (no double
    // click); tests replace the question.
    static void setActivationOnlyTrayProbe(std::function<bool()> probe);

signals:
    // The program should end now (its event loop quits).
    void quitRequested();

private:
    void buildMenu();
    void setTrayPresent(bool present);

    QMenu* PopupMenu1 = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    QTimer* Timer1 = nullptr;
    QWidget* m_standIn = nullptr;
    std::unique_ptr<Scheduler> m_scheduler;
    SyncScheduler* m_sync = nullptr;
    bool m_trayPresent = false;
};
