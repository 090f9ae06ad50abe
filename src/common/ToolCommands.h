#pragma once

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
