#include "WaylandCompositor.h"

#include <wayland-client-core.h>

#include <cstdlib>

bool WaylandCompositor::isWayland(const std::string &platform)
{
    return platform.compare(0, 7, "wayland") == 0;
}

std::string WaylandCompositor::unreachable()
{
    // A compositor that starts a program may hand it a connection instead of a name; that
    // can be taken once only, and is the toolkit's.
    if (std::getenv("WAYLAND_SOCKET"))
        return std::string();
    if (wl_display *display = wl_display_connect(nullptr)) {
        wl_display_disconnect(display);
        return std::string();
    }
    const char *name = std::getenv("WAYLAND_DISPLAY");
    return std::string("cannot reach the Wayland compositor \"") + (name && *name ? name : "wayland-0") + "\"";
}
