#pragma once

#include <QString>

// A trace of the shell's visible steps (tray shown, window opened, letter
// received) for the process tests and the start-up measurement. Written only
// when CHRONVALE_EVENT_LOG names a file; the program keeps no log otherwise.
// Each line: process id, milliseconds since the epoch, the event.
void LogShellEvent(const QString& event);
