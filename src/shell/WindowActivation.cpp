/*
 * Finds a window by the class part of its WM_CLASS property and asks for it to be activated, over
 * the X connection Qt already holds. The search goes from the root of the first screen down two
 * levels and stops at the first match. Each lookup waits for the X server's reply, while the
 * activation and the raise are sent without waiting for an outcome. Built without
 * CHRONVALE_HAVE_XCB, the function just returns false.
 */
#include "shell/WindowActivation.h"

#include <QGuiApplication>

#ifdef CHRONVALE_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// libxcb allocates replies with malloc and leaves freeing them to the caller, so the deleter has
// to be std::free, not delete.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// WM_CLASS holds "instance\0class\0".
bool hasClass(xcb_connection_t* c, xcb_window_t window, const QByteArray& className)
{
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr),
        &std::free);
    // A window without the property gives format 0; text comes in units of 8 bits.
    if (!reply || reply->format != 8)
        return false;
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    // "term\0Term\0" splits into "term", "Term" and an empty part, so the class is at index 1.
    const QList<QByteArray> parts = value.split('\0');
    return parts.size() >= 2 && parts.at(1) == className;
}

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t window)
{
    XcbReply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr), &std::free);
    // A window can vanish between being listed and being queried; it then counts as having no
    // children.
    if (!reply)
        return {};
    const xcb_window_t* first = xcb_query_tree_children(reply.get());
    return std::vector<xcb_window_t>(first, first + xcb_query_tree_children_length(reply.get()));
}

// Top-level client windows: the root's children, and one level below them
// for window managers that put each client into a frame.
xcb_window_t findByClass(xcb_connection_t* c, xcb_window_t root, const QByteArray& className)
{
    for (xcb_window_t top : children(c, root)) {
        if (hasClass(c, top, className))
            return top;
        for (xcb_window_t inner : children(c, top)) {
            if (hasClass(c, inner, className))
                return inner;
        }
    }
    return XCB_WINDOW_NONE;
}

} // namespace

bool ActivateWindowOfClass(const QByteArray& className)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    const xcb_window_t window = findByClass(c, screen->root, className);
    if (window == XCB_WINDOW_NONE)
        return false;

    // Ask the window manager (source 2: on the user's behalf, the installer
    // asked for it); raise it ourselves for desktops without one.
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = internAtom(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Window managers listen on the root with these two masks, so the message goes there and names
    // its target in event.window.
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // Both requests may still sit in the output buffer, and no reply is awaited that would push
    // them out.
    xcb_flush(c);
    return true;
}

#else

bool ActivateWindowOfClass(const QByteArray&)
{
    return false;
}

#endif
