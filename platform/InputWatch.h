#pragma once

#include <QScopedPointer>
#include <QtGui/qwindowdefs.h>

// Watches for the user coming back on a thread of its own, beside the windows' own handling
// of input (QtMain). The GUI thread answers input only between frames, and at low priority
// beside busy programs a frame can take most of a second; this watch takes the given windows
// off the screen at once and then asks the application to quit, which the GUI thread does
// in order after the frame it is drawing. It decides as QtMain does: any button but the
// wheel, any key but S, or moves that add up by MoveCount's rule. Each platform has its own
// way to see input (InputWatch_x11.cpp, InputWatch_win.cpp); where there is none, it watches
// nothing and the windows' own handling is all there is.
class InputWatch
{
public:
    InputWatch();
    ~InputWatch();
    Q_DISABLE_COPY(InputWatch)

    // The window goes off the screen with the others once the user is back.
    void watch(WId window);
    void forget(WId window);

private:
    struct Platform;
    QScopedPointer<Platform> m_platform;
};
