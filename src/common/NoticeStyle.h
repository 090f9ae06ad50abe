#pragma once

#include <optional>

class DesktopNotifier;

// How alarms and reminders show themselves: in the program's own windows, as
// the desktop's notifications, or both.
enum class NoticeStyle { Window, Notification, Both };

namespace NoticeStyles {

// The user's choice ("Preferences\Show Alarms As"); nothing when none was
// made or the stored text names none.
std::optional<NoticeStyle> stored();
bool store(NoticeStyle style);
// The choice in force: the stored one, else both where a notification server
// shows buttons and the window alone where none does.
NoticeStyle chosen(bool serverOffersActions);

struct Faces
{
    bool window = true;
    bool notification = false;
};
// What an alarm or reminder shows now. A notification only where the server
// shows buttons, and the window whenever there is no notification: without a
// server nothing is lost.
Faces faces(DesktopNotifier& notifier);

} // namespace NoticeStyles
