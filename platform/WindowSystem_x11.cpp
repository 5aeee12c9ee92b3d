// The window-system check on Linux: the platform the toolkit would take, and the display
// (X11) or compositor (Wayland) it would connect to, reached and let go again.

#include "WindowSystem.h"

#include "WaylandCompositor.h"

#include <X11/Xlib.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// The toolkit takes the display from -display NAME (or --display NAME) before DISPLAY.
const char *displayOption(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-display") == 0 || std::strcmp(argv[i], "--display") == 0)
            return argv[i + 1];
    }
    return nullptr;
}

const char *displayName(int argc, char **argv)
{
    const char *option = displayOption(argc, argv);
    return option ? option : std::getenv("DISPLAY");
}

// The platform plugin the toolkit will load, decided as Qt 5.15 decides it: QT_QPA_PLATFORM
// where the user named one (the first of a list is tried first), else Wayland in a Wayland
// session (except on GNOME, where the toolkit stays on XWayland), else X11. `named` tells
// whether the user named it.
std::string toolkitPlatform(bool &named)
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    named = platform && *platform;
    if (named) {
        const std::string list(platform);
        return list.substr(0, list.find(';'));
    }
    const char *session = std::getenv("XDG_SESSION_TYPE");
    if (!session || std::strcmp(session, "wayland") != 0)
        return "xcb";
    for (const char *desktop : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP"}) {
        std::string name = std::getenv(desktop) ? std::getenv(desktop) : "";
        for (char &c : name)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name.find("gnome") != std::string::npos)
            return "xcb";
    }
    return "wayland";
}

bool isX(const std::string &platform)
{
    return platform.compare(0, 3, "xcb") == 0;
}

std::string s_notice;
// The X display the toolkit may fall back to when its Wayland platform cannot start.
std::string s_fallbackDisplay;

Display *s_held = nullptr;

} // namespace

void WindowSystem::adoptDisplayOption(int argc, char **argv)
{
    // Our own connections (to the preview's host, for input, for the display's power) open
    // the display in DISPLAY.
    if (const char *option = displayOption(argc, argv))
        ::setenv("DISPLAY", option, 1);
}

std::string WindowSystem::unreachable(int argc, char **argv)
{
    bool named = false;
    const std::string platform = toolkitPlatform(named);
    const char *name = displayName(argc, argv);
    const bool hasX = name && *name;
    if (WaylandCompositor::isWayland(platform)) {
        const std::string failure = WaylandCompositor::unreachable();
        if (failure.empty() && hasX && !named) {
            // The toolkit's Wayland platform, which Debian ships apart (qtwayland5), may be
            // missing or fail to start: then the toolkit would abort, where the session's
            // XWayland can show the same.
            ::setenv("QT_QPA_PLATFORM", (platform + ";xcb").c_str(), 1);
            s_fallbackDisplay = name;
        }
        if (failure.empty())
            return std::string();
        if (!hasX)
            return failure;
        // The session's XWayland shows what the compositor would have shown.
        s_held = XOpenDisplay(name);
        if (!s_held)
            return failure + ", nor open the X display \"" + name + "\"";
        s_notice = failure + "; showing on XWayland (X display \"" + name + "\") instead";
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        return std::string();
    }
    // Another platform plugin, chosen by the user (offscreen, vnc, ...), needs no display.
    if (!isX(platform))
        return std::string();
    if (!hasX && !named && WaylandCompositor::unreachable().empty()) {
        // A Wayland session without X that does not say what it is: the toolkit would look
        // for an X display only.
        ::setenv("QT_QPA_PLATFORM", "wayland", 1);
        return std::string();
    }
    if (!hasX)
        return "no X display to show windows on: DISPLAY is not set";
    release();
    s_held = XOpenDisplay(name);
    if (!s_held)
        return std::string("cannot open the X display \"") + name + "\"";
    return std::string();
}

std::string WindowSystem::notice()
{
    return s_notice;
}

std::string WindowSystem::noticeOnceStarted(const std::string &platformName)
{
    if (s_fallbackDisplay.empty() || !isX(platformName))
        return std::string();
    return "the toolkit's Wayland platform could not start (is qtwayland5 installed?); showing on XWayland "
           "(X display \"" + s_fallbackDisplay + "\") instead";
}

void WindowSystem::release()
{
    if (s_held)
        XCloseDisplay(s_held);
    s_held = nullptr;
}
