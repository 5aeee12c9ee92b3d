// The window-system check on X11: the display the toolkit would connect to, opened and
// closed again.

#include "WindowSystem.h"

#include <X11/Xlib.h>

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

// Another platform plugin, chosen by the user (offscreen, vnc, ...), needs no X display.
bool usesX(int argc, char **argv)
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            platform = argv[i + 1];
    }
    return !platform || !*platform || std::strncmp(platform, "xcb", 3) == 0;
}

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
    if (!usesX(argc, argv))
        return std::string();
    const char *name = displayName(argc, argv);
    if (!name || !*name)
        return "no X display to show windows on: DISPLAY is not set";
    release();
    s_held = XOpenDisplay(name);
    if (!s_held)
        return std::string("cannot open the X display \"") + name + "\"";
    return std::string();
}

void WindowSystem::release()
{
    if (s_held)
        XCloseDisplay(s_held);
    s_held = nullptr;
}
