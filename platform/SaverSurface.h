#pragma once

class QScreen;
class QWidget;

// How a saver window covers its screen, where the window system needs more than a
// full-screen window for that. On X11 and Windows a full-screen window is all it takes. On
// Wayland a program cannot place its windows: the compositor must be asked to put each one
// on its output, above panels and other windows, with the keyboard's input, which
// compositors with the layer-shell protocol (sway, Hyprland, KDE Plasma and the other
// wlroots ones) grant to overlay surfaces; others get full-screen windows, each asked for on
// its own output.
namespace SaverSurface {

// Called before the toolkit starts, and in saver mode only: every window of the program
// becomes an overlay surface where the compositor offers them.
void prepare();

// Before the window is first shown: puts it on the screen's output.
void cover(QWidget *window, QScreen *screen);

// Asks again for the keyboard, for a window shown already: a compositor may leave it with
// no surface at all when the output whose surface had it goes (sway does).
void reclaimKeyboard(QWidget *window);

} // namespace SaverSurface
