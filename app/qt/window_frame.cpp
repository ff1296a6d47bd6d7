/*
 * Reads the frame that the X11 window manager publishes on a top-level window, and reports when it
 * changes. WindowManagerFrame finds the X connection through Qt's native interface, looks up the
 * _NET_FRAME_EXTENTS atom once and keeps it in a function-local static, then fetches the property
 * with a blocking round trip. WindowFrameWatcher installs itself as an application-wide native
 * event filter and calls its callback on a property notify for that atom on its own window. With
 * no X connection, or before the window has a native handle, both give nothing.
 */
#include "window_frame.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace kartiva {

namespace {

xcb_connection_t* X11Connection()
{
    // Null when there is no application object or when the platform is not X11.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t FrameExtentsAtom(xcb_connection_t* connection)
{
    // A failed lookup leaves the atom at NONE, so the next call asks the server again; the first
    // atom found is kept for the rest of the process.
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        static const char kName[] = "_NET_FRAME_EXTENTS";
        // An only_if_exists of 0 makes the server create the atom if it is missing; the length
        // leaves out the terminating NUL.
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
        if (reply) {
            atom = reply->atom;
            // xcb allocates its replies with malloc and the caller owns them.
            std::free(reply);
        }
    }
    return atom;
}

} // namespace

std::optional<QMargins> WindowManagerFrame(const QWidget* window)
{
    xcb_connection_t* connection = X11Connection();
    // Testing WA_WState_Created first means winId() is only called on a window that already has a
    // native handle, so this query does not create one.
    if (!connection || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const xcb_atom_t atom = FrameExtentsAtom(connection);
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<QMargins> frame;
    // Four 32-bit numbers: left, right, top, bottom.
    if (reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The property lists left, right, top, bottom, while QMargins takes left, top, right,
        // bottom, hence the order of indices: extents {4, 4, 30, 4} become QMargins(4, 30, 4, 4).
        frame = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }
    std::free(reply);
    return frame;
}

WindowFrameWatcher::WindowFrameWatcher(const QWidget* window, std::function<void()> onChange)
    : m_window(window), m_onChange(std::move(onChange))
{
    // Off X11 no filter is installed and the watcher never calls back.
    if (X11Connection())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowFrameWatcher::~WindowFrameWatcher()
{
    // The application may already be gone when the watcher is destroyed.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowFrameWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks events sent by another client; masking it lets those
    // property notifies through as well.
    if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
    if (!m_window->testAttribute(Qt::WA_WState_Created) || notify->window != xcb_window_t(m_window->winId()))
        return false;
    xcb_connection_t* connection = X11Connection();
    if (connection && notify->atom == FrameExtentsAtom(connection))
        m_onChange();
    // The filter only observes: returning false lets Qt handle every event as usual.
    return false;
}

} // namespace kartiva
