#pragma once

// What configuration mode asks of the window system when the host names a window of its
// own for the dialog (/c:HWND on Windows): read where that window is, let it own our
// dialog's window, and keep its input away while the dialog is open. Kept free of the
// toolkit, like HostWindow, so that each platform file speaks only its own API.

#include "HostWindow.h"

#include <cstdint>
#include <optional>

namespace OwnerWindow {

struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The frame of `owner` on the screen in native pixels, or nothing when `owner` names no
// window that can own one of ours.
std::optional<Rect> frame(HostWindow::Handle owner);

// Makes `owner` the owner of our top-level native window `window`: the window then stays
// above its owner and is minimised and restored with it.
void setOwner(std::uintptr_t window, HostWindow::Handle owner);

// Keeps mouse and keyboard input away from `owner`, as a modal dialog does.
void block(HostWindow::Handle owner);

// Gives `owner` its input back and makes it the active window again.
void release(HostWindow::Handle owner);

} // namespace OwnerWindow
