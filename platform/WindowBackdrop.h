#pragma once

class QImage;
class QWidget;

// A picture the window system itself shows in a native window, from the moment the window is
// mapped until the program draws there, and wherever the program has not drawn yet. On X11
// it is the window's background, which the server paints on every exposure without asking
// the program: a window whose first frame takes a while shows the picture instead of black
// or whatever lay below. Elsewhere nothing is set and the window shows what it draws first.
namespace WindowBackdrop {

// Whether the window system here shows a native window's picture at all.
bool supported();

// Before the window is mapped, with the native window made: the picture at the window's size
// in device pixels. True where the window system shows it.
bool show(QWidget *window, const QImage &picture);

// Frees the picture once the window draws itself for good; exposures then show what the
// program draws, as any window's do.
void clear(QWidget *window);

} // namespace WindowBackdrop
