#pragma once

// What preview mode asks of the window system about the host's window: adopt our
// window as its child, tell its client size, and tell whether it still exists.
// Kept free of the toolkit, so that each platform file speaks only its own API.

#include <cstdint>
#include <optional>

namespace HostWindow {

// A native window: an HWND on Windows, an X window id on X11.
using Handle = std::int64_t;

struct Size
{
    int width = 0;
    int height = 0;
};

// Makes `child` (a native window of ours) a child of `host`, at the host's top-left
// corner. Does nothing when `host` names no window.
void setParent(std::uintptr_t child, Handle host);

// Gives `window` (a native window of ours) this size in native pixels. Does nothing when
// `window` names no window.
void resize(std::uintptr_t window, Size size);

// The size of the host's client area in native pixels, or nothing when it cannot be read.
std::optional<Size> clientSize(Handle host);

// Whether `host` (the host's window, or one of ours) names an existing window that can be
// drawn in. Never fails, however gone the window is.
bool exists(Handle host);

// Whether the window system lets a program's window live inside another program's window,
// on the toolkit's platform of this name (QGuiApplication::platformName). Wayland does not.
bool canEnter(const char *platform);

// Why a host's window cannot be entered, where canEnter is false: one line for the user.
const char *whyNot();

} // namespace HostWindow
