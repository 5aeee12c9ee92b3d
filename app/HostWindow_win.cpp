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
    ::SetParent(reinterpret_cast<HWND>(child), toHwnd(host));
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
