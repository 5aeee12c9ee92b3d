// On Windows the host's window belongs to another program: its size changes reach that
// program's messages, not ours, and the preview's own periodic check follows it instead.

#include "HostFollower.h"

struct HostFollower::Platform
{
};

HostFollower::HostFollower(std::uintptr_t, HostWindow::Handle)
{
}

HostFollower::~HostFollower() = default;

bool HostFollower::isFollowing() const
{
    return false;
}
