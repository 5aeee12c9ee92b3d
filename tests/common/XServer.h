#pragma once

// The test's own connection to an X server, to make host windows and to look at the
// windows of the program under test the way a host would.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QVector>

#include <xcb/xcb.h>

class XServer
{
public:
    // The display in DISPLAY, or the one named.
    explicit XServer(const QByteArray &displayName = QByteArray());
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    bool isValid() const;
    xcb_window_t root() const;

    // An id for a window that can be made later, so a program can be given it first.
    xcb_window_t newId();
    // A mapped, override-redirect window on the root with a plain background colour.
    void createWindow(xcb_window_t id, const QRect &geometry, quint32 background);
    // A mapped input-only window on the root: it takes input and shows nothing.
    void createInputOnlyWindow(xcb_window_t id, const QRect &geometry);
    void destroy(xcb_window_t window);
    void move(xcb_window_t window, const QPoint &position);
    void resize(xcb_window_t window, const QSize &size);

    struct Geometry
    {
        QRect rect; // relative to the parent; empty when the window does not exist
        int border = -1;
    };
    Geometry geometry(xcb_window_t window);
    xcb_window_t parent(xcb_window_t window);
    QVector<xcb_window_t> children(xcb_window_t window);
    bool isViewable(xcb_window_t window);

    // A property as 32-bit items, or as bytes.
    QVector<quint32> cardinals(xcb_window_t window, const char *property);
    void setCardinals(xcb_window_t window, const char *property, const QVector<quint32> &values);
    QByteArray text(xcb_window_t window, const char *property);

    enum WindowFilter { AnyWindow, ViewableOnly };
    // The children of the root that a process made (by their _NET_WM_PID).
    QVector<xcb_window_t> topLevelWindowsOf(qint64 pid, WindowFilter filter = AnyWindow);

    // What the window shows on screen, children included.
    QImage grab(xcb_window_t window);
    // The child of `window` that the pointer is in, or XCB_NONE.
    xcb_window_t childUnderPointer(xcb_window_t window);

private:
    xcb_atom_t atom(const char *name);
    // Waits until the server has handled every request sent so far.
    void sync();

    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
};
