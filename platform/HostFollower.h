#pragma once

#include "HostWindow.h"

#include <QScopedPointer>

#include <cstdint>

// Keeps a native window of ours, which lives in a host's window, at the size of the host's
// client area: from the moment the host changes, on a thread of its own, whatever the GUI
// thread is doing (beside busy programs a frame can take most of a second). The size is the
// host's exactly, in native pixels, even where the toolkit's scale factor has no whole number
// of logical pixels for it. Where the platform cannot learn of the host's changes from
// outside (HostFollower_win.cpp), it follows nothing and isFollowing() is false.
//
// When the host goes, so does the program: the follower asks the application to quit, and
// ends the process with status 0 itself when the GUI thread has not come round to it within
// a moment. A preview keeps nothing, and its host waits for it to go; beside busy programs
// the GUI thread, at its low priority, could take seconds over the frame it is drawing.
class HostFollower
{
public:
    HostFollower(std::uintptr_t child, HostWindow::Handle host);
    ~HostFollower();
    Q_DISABLE_COPY(HostFollower)

    bool isFollowing() const;

    static constexpr int patienceMs = 150;

private:
    struct Platform;
    QScopedPointer<Platform> m_platform;
};
