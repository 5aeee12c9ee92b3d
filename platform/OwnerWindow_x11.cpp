// The owner-window layer on X11: no host there starts configuration with a window of
// its own (XScreenSaver configures its programs through their command lines), so no
// handle names an owner and the dialog always opens on its own.

#include "OwnerWindow.h"

std::optional<OwnerWindow::Rect> OwnerWindow::frame(HostWindow::Handle)
{
    return std::nullopt;
}

void OwnerWindow::setOwner(std::uintptr_t, HostWindow::Handle)
{
}

void OwnerWindow::block(HostWindow::Handle)
{
}

void OwnerWindow::release(HostWindow::Handle)
{
}
