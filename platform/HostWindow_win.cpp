// The host-window layer on Windows: the screen-saver host's preview window is an HWND.

#include "HostWindow.h"

#include <windows.h>

namespace {

HWND toHwnd(HostWindow::Handle handle)
{
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle));
}

} // namespace

void HostWindow::setParent(std::uintptr_t child, Handle host)
{
    const HWND window = reinterpret_cast<HWND>(child);
    const HWND parent = toHwnd(host);
    if (!::IsWindow(parent))
        return;
    // SetParent leaves the styles alone, and a pop-up with a parent is still a pop-up:
    // placed in screen coordinates, activated on its own, not moved with the host. The
    // style becomes a child's first, as Win32 asks, so the window is never a top-level
    // pop-up inside another.
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
    ::SetWindowLongPtrW(window, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP)) | WS_CHILD);
    ::SetParent(window, parent);
    // A child's position counts from its parent's client area; the frame is recomputed
    // for the new style.
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void HostWindow::resize(std::uintptr_t window, Size size)
{
    const HWND handle = reinterpret_cast<HWND>(window);
    if (!::IsWindow(handle) || size.width <= 0 || size.height <= 0)
        return;
    ::SetWindowPos(handle, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::optional<HostWindow::Size> HostWindow::clientSize(Handle host)
{
    RECT client{};
    if (!::GetClientRect(toHwnd(host), &client))
        return std::nullopt;
    // A client rectangle always starts at (0, 0).
    return Size{client.right, client.bottom};
}

bool HostWindow::exists(Handle host)
{
    return ::IsWindow(toHwnd(host)) != FALSE;
}

bool HostWindow::canEnter(const char *)
{
    return true;
}

const char *HostWindow::whyNot()
{
    return "";
}
