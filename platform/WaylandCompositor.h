#pragma once

// The Wayland compositor as the program meets it before the toolkit starts. Linux only;
// kept free of the toolkit, like WindowSystem, which asks it.

#include <string>

namespace WaylandCompositor {

// Whether a platform plugin name of the toolkit's ("wayland", "wayland-egl", ...) is one of
// its Wayland platforms.
bool isWayland(const std::string &platform);

// Empty when the compositor that WAYLAND_DISPLAY names (or the default one) answers;
// otherwise one line that says which could not be reached.
std::string unreachable();

} // namespace WaylandCompositor
