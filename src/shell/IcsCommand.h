#pragma once

#include <optional>

// "--export-ics FILE" and "--import-ics FILE": the iCalendar commands from the
// shell. They need no display and no running instance (the store is shared
// through SQLite's own locking): the summary goes to standard output, a
// failure to standard error with exit status 1. Nothing when the first
// argument is neither option.
std::optional<int> RunIcsCommand(int argc, char* argv[]);
