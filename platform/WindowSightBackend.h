#pragma once

#include <QtGui/qwindowdefs.h>

#include <memory>

class WindowSight;

// The ways WindowSight learns on Linux whether a window can be seen, one for each of the
// toolkit's platforms there (WindowSight_x11.cpp, WindowSight_wayland.cpp);
// WindowSight_linux.cpp picks the one the toolkit runs on. Each tells through the sight's
// seenChanged signal.
class WindowSightBackend
{
public:
    virtual ~WindowSightBackend() = default;
    virtual void watch(WId window) = 0;
    virtual void forget(WId window) = 0;
};

// Null where the window system cannot be asked.
std::unique_ptr<WindowSightBackend> newX11WindowSight(WindowSight *sight);
std::unique_ptr<WindowSightBackend> newWaylandWindowSight(WindowSight *sight);
