/*
 * Looks at an X display through its own XCB connection and asks windows on it to close. The
 * constructor connects and finds the root window, the list walks the root's children, and an id
 * from that list can be passed to requestClose(). Without a connection the list is empty and a
 * close request does nothing. Each query waits for its reply, so a listing costs several round
 * trips per window.
 */
#include "x11_windows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// XCB allocates replies with malloc, so they must be released with free and not with delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The 0 has the server create a name it does not know yet, so XCB_ATOM_NONE comes back only when
// the request itself fails.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The length counts 32-bit units, so at most 4096 bytes are read and a longer text is cut. A
// property the window lacks has length zero and gives an empty string.
QString textProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!reply) {
        return {};
    }
    const int length = xcb_get_property_value_length(reply.get());
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

}  // namespace

X11Display::X11Display() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        // xcb_connect() returns an object even on failure, and it must still be released.
        // connection_ stays null, which is what connected() reports.
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The display name may select a screen other than the first, and XCB reaches it only by
    // stepping through the list.
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&it);
    }
    root_ = it.data->root;
}

X11Display::~X11Display() {
    if (connection_) {
        xcb_disconnect(connection_);
    }
}

std::vector<X11Window> X11Display::visibleTopLevelWindows() const {
    std::vector<X11Window> windows;
    if (!connection_) {
        return windows;
    }
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
    if (!tree) {
        return windows;
    }
    const xcb_atom_t netWmName = atom(connection_, "_NET_WM_NAME");
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t child = children[i];
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, child), nullptr));
        // A window can vanish between the tree query and this one, which leaves no reply; it is
        // skipped like an unmapped one.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, child), nullptr));
        X11Window window;
        window.id = child;
        window.title = textProperty(connection_, child, netWmName);
        // Windows without the UTF-8 title property may still carry the older WM_NAME.
        if (window.title.isEmpty()) {
            window.title = textProperty(connection_, child, XCB_ATOM_WM_NAME);
        }
        if (geometry) {
            window.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        }
        windows.push_back(window);
    }
    return windows;
}

void X11Display::requestClose(uint32_t window) const {
    if (!connection_) {
        return;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection_, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection_, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    // Nothing waits for a reply here, so without the flush the request could stay in XCB's buffer.
    xcb_flush(connection_);
}
