#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

// What a test sees of the top-level windows on the X display it runs on.
struct X11Window {
    uint32_t id = 0;
    QString title;
    QRect geometry;
};

class X11Display {
public:
    X11Display();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    bool connected() const { return connection_ != nullptr; }

    // Mapped children of the root window, as a display without a window manager has them.
    std::vector<X11Window> visibleTopLevelWindows() const;

    // Asks the window to close the way a window manager does (WM_DELETE_WINDOW).
    void requestClose(uint32_t window) const;

private:
    struct xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
};
