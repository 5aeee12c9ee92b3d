#pragma once

#include <QtGui/qwindowdefs.h>

#include <memory>

// The ways InputWatch sees input on Linux, one for each of the toolkit's platforms there
// (InputWatch_x11.cpp, InputWatch_wayland.cpp); InputWatch_linux.cpp picks the one the
// toolkit runs on.
class InputWatchBackend
{
public:
    virtual ~InputWatchBackend() = default;
    virtual void watch(WId window) = 0;
    virtual void forget(WId window) = 0;
};

// Each is null where it has nothing to watch with.
std::unique_ptr<InputWatchBackend> newX11InputWatch();
std::unique_ptr<InputWatchBackend> newWaylandInputWatch();
