#pragma once

#include <QString>

#include <functional>

// The main form's tool commands, for windows that run them from their own
// menus. The shell fills the table at start-up; a command left empty does
// nothing (as in tests that run one window alone).
namespace ToolCommands {

struct Table
{
    std::function<void()> openEvents;
    std::function<void()> openAlarms;
    std::function<void()> openTasks;
    std::function<void()> showAbout;
    // Opens the Alarm Manager and fills its description, time and date
    // fields; the user completes the alarm there.
    std::function<void(const QString& description, const QString& timeText, const QString& dateText)> presetAlarm;
    // Calendar sync: a round now, whether an account is set up (the "Sync
    // Now" items follow it), and the news that the accounts changed.
    std::function<void()> syncNow;
    std::function<bool()> canSync;
    std::function<void()> syncAccountsChanged;
};

inline Table& table()
{
    static Table commands;
    return commands;
}

inline void run(const std::function<void()>& command)
{
    if (command)
        command();
}

} // namespace ToolCommands
