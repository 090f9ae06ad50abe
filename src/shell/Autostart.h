#pragma once

#include <QString>

// "Start Chronvale when I log in": an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/chronvale.desktop, which desktops run at log-in.
namespace Autostart {

QString entryPath();
// An entry is there and not switched off by the desktop's own settings
// (Hidden=true, X-GNOME-Autostart-enabled=false).
bool isEnabled();
// Writes the entry (atomically) or removes it. On failure returns false and
// sets error to a text for the user.
bool setEnabled(bool enabled, QString* error = nullptr);

// The entry's text, starting program.
QString entryText(const QString& program);
// program as a desktop entry's Exec value: bare where nothing needs quoting,
// else in double quotes with the reserved characters escaped.
QString execValue(const QString& program);
// What the entry starts: "chronvale" when that name on PATH is this very
// program, else its full path.
QString programToStart();

} // namespace Autostart
