/*
 * Watches the native event stream for the X11 client message of a tray host. The constructor
 * interns the atom and installs the filter, which compares each client message with it. Without
 * XCB support or an X11 connection, nothing is installed.
 */
#include "shell/TrayHostWatcher.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#ifdef CHRONVALE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#endif

TrayHostWatcher::TrayHostWatcher(QObject* parent) : QObject(parent)
{
#ifdef CHRONVALE_HAVE_XCB
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return;
    const char name[] = "MANAGER";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!reply)
        return;
    m_managerAtom = reply->atom;
    std::free(reply);
    QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

TrayHostWatcher::~TrayHostWatcher()
{
    // A nonzero atom means the filter was installed.
    if (m_managerAtom && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool TrayHostWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
#ifdef CHRONVALE_HAVE_XCB
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client: 0xA1 & 0x7F gives 0x21, a client message.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    // Qt docks its icon on the same message; look once it has done so.
    if (client->type == m_managerAtom)
        QTimer::singleShot(0, this, &TrayHostWatcher::trayHostAnnounced);
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    // False leaves the event to Qt, which needs it to dock the icon.
    return false;
}
