#pragma once

#include <QChar>

#include <optional>

// The letters a running instance accepts from a second start, from
// `chronvale --command` and from any other sender. Upper case only.
enum class CommandLetter : char {
    OpenCalendar = 'C',
    OpenAlarmManager = 'L',
    Preferences = 'P',
    OpenTaskLists = 'T',
};

// The command a character stands for; any other character is no command.
inline std::optional<CommandLetter> commandLetterFrom(QChar c)
{
    switch (c.unicode()) {
    case 'C':
        return CommandLetter::OpenCalendar;
    case 'L':
        return CommandLetter::OpenAlarmManager;
    case 'P':
        return CommandLetter::Preferences;
    case 'T':
        return CommandLetter::OpenTaskLists;
    default:
        return std::nullopt;
    }
}

inline char toChar(CommandLetter letter)
{
    return static_cast<char>(letter);
}
