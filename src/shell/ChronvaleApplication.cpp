/*
 * Wraps Qt's event delivery so that an exception thrown by a handler ends in a message box instead
 * of leaving the event loop.
 */
#include "shell/ChronvaleApplication.h"

#include "widgets/Unt_common.h"

#include <exception>

namespace {

void showErrorBox(const QString& text)
{
    // An error while the box for the last one is up is not stacked on it.
    static bool showing = false;
    // The box runs its own event loop, so another handler can fail and come back here through
    // notify().
    if (showing)
        return;
    showing = true;
    try {
        ShowAppMessage(text, MsgIcon::Error);
    } catch (...) {
    }
    showing = false;
}

} // namespace

ChronvaleApplication::ChronvaleApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ChronvaleApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        const QString what = QString::fromLocal8Bit(e.what());
        showErrorBox(what.isEmpty() ? QStringLiteral("An unexpected error occurred.") : what);
    } catch (...) {
        showErrorBox(QStringLiteral("An unexpected error occurred."));
    }
    // The failed event is reported to Qt as not handled.
    return false;
}
