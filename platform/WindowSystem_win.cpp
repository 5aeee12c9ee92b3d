#include "WindowSystem.h"

// Windows always has a desktop to show windows on for a program the user or the
// screen-saver host starts.
void WindowSystem::adoptDisplayOption(int, char **)
{
}

std::string WindowSystem::unreachable(int, char **)
{
    return std::string();
}

std::string WindowSystem::notice()
{
    return std::string();
}

std::string WindowSystem::noticeOnceStarted(const std::string &)
{
    return std::string();
}

void WindowSystem::release()
{
}
