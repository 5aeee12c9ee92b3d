// The host-window layer on X11: the host's window is an X window id, such as the one
// XScreenSaver hands its programs.

#include "HostWindow.h"

#include <X11/Xlib.h>

#include <cstring>
#include <memory>

namespace {

struct DisplayCloser
{
    void operator()(Display *display) const { XCloseDisplay(display); }
};

// A connection of our own: the errors a vanished host causes stay on it and never
// disturb the toolkit's connection. Window ids are the same on every connection.
Display *connection()
{
    static const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    return display.get();
}

// X reports a bad window id asynchronously, to an error handler whose default ends
// the process. While a trap lives, errors on our connection are only remembered.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display *display)
        : m_display(display)
        , m_outer(s_active)
    {
        s_active = this;
        m_previousHandler = XSetErrorHandler(&ErrorTrap::handle);
    }

    ~ErrorTrap()
    {
        XSync(m_display, False);
        XSetErrorHandler(m_previousHandler);
        s_active = m_outer;
    }

    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

    // Waits until the server has answered every request sent so far.
    bool succeeded()
    {
        XSync(m_display, False);
        return !m_failed;
    }

private:
    static int handle(Display *display, XErrorEvent *error)
    {
        ErrorTrap *trap = s_active;
        if (trap && display == trap->m_display) {
            trap->m_failed = true;
            return 0;
        }
        // Errors of other connections (the toolkit's) go where they went before.
        return trap && trap->m_previousHandler ? trap->m_previousHandler(display, error) : 0;
    }

    static inline ErrorTrap *s_active = nullptr;

    Display *m_display;
    ErrorTrap *m_outer;
    XErrorHandler m_previousHandler = nullptr;
    bool m_failed = false;
};

// Resource ids use 29 bits; the protocol would silently cut a larger number down to
// 32 bits and could land on an unrelated window.
constexpr HostWindow::Handle largestXid = 0x1fffffff;

bool plausibleId(HostWindow::Handle handle)
{
    return handle > 0 && handle <= largestXid;
}

std::optional<XWindowAttributes> attributes(HostWindow::Handle host)
{
    Display *display = connection();
    if (!display || !plausibleId(host))
        return std::nullopt;
    ErrorTrap trap(display);
    XWindowAttributes result{};
    const Status status = XGetWindowAttributes(display, static_cast<Window>(host), &result);
    if (status == 0 || !trap.succeeded())
        return std::nullopt;
    // An input-only window shows nothing, and a window of ours inside it would not either.
    if (result.c_class == InputOnly)
        return std::nullopt;
    return result;
}

} // namespace

void HostWindow::setParent(std::uintptr_t child, Handle host)
{
    Display *display = connection();
    if (!display || !plausibleId(host))
        return;
    ErrorTrap trap(display);
    XReparentWindow(display, static_cast<Window>(child), static_cast<Window>(host), 0, 0);
}

void HostWindow::resize(std::uintptr_t window, Size size)
{
    Display *display = connection();
    if (!display || size.width <= 0 || size.height <= 0)
        return;
    ErrorTrap trap(display);
    XResizeWindow(display, static_cast<Window>(window), unsigned(size.width), unsigned(size.height));
}

std::optional<HostWindow::Size> HostWindow::clientSize(Handle host)
{
    // The border, if any, lies outside the window's own width and height.
    const std::optional<XWindowAttributes> window = attributes(host);
    if (!window)
        return std::nullopt;
    return Size{window->width, window->height};
}

bool HostWindow::exists(Handle host)
{
    return attributes(host).has_value();
}

bool HostWindow::canEnter(const char *platform)
{
    // The toolkit's Wayland platform has no way into a window of another program, nor any
    // name for one; X11 and the platforms that show nothing (offscreen) take any handle.
    return std::strncmp(platform, "wayland", 7) != 0;
}

const char *HostWindow::whyNot()
{
    return "Wayland lets no program draw inside another program's window";
}
