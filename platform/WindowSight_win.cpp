// Sight on Windows: a window is seen while it and all its ancestors are visible and its
// top-level window is not minimised. Desktop composition keeps no record of which windows
// cover which, so a covered window counts as seen. The answers cost no more than a read of
// the window's state, so they are asked often enough for the picture to come back at once.

#include "WindowSight.h"

#include <QHash>
#include <QTimer>

#include <windows.h>

namespace {

constexpr int checkIntervalMs = 50;

bool isSeen(HWND window)
{
    // IsWindowVisible is false when any ancestor is hidden; a minimised host keeps its
    // visible style, so its top level is asked as well.
    return ::IsWindowVisible(window) && !::IsIconic(::GetAncestor(window, GA_ROOT));
}

} // namespace

struct WindowSight::Platform
{
    QTimer *check = nullptr;
    QHash<WId, bool> seen;
};

WindowSight::WindowSight(QObject *parent)
    : QObject(parent)
    , m_platform(new Platform)
{
    m_platform->check = new QTimer(this);
    m_platform->check->setInterval(checkIntervalMs);
    connect(m_platform->check, &QTimer::timeout, this, [this] {
        for (auto window = m_platform->seen.begin(); window != m_platform->seen.end(); ++window) {
            const HWND handle = reinterpret_cast<HWND>(window.key());
            // A window that is gone is no longer ours to tell about.
            const bool seen = ::IsWindow(handle) && isSeen(handle);
            if (seen != window.value()) {
                window.value() = seen;
                emit seenChanged(window.key(), seen);
            }
        }
    });
}

WindowSight::~WindowSight() = default;

void WindowSight::watch(WId window)
{
    m_platform->seen.insert(window, true);
    m_platform->check->start();
    if (!isSeen(reinterpret_cast<HWND>(window))) {
        m_platform->seen[window] = false;
        emit seenChanged(window, false);
    }
}

void WindowSight::forget(WId window)
{
    m_platform->seen.remove(window);
    if (m_platform->seen.isEmpty())
        m_platform->check->stop();
}
