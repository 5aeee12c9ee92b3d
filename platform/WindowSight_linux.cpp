/*
 * Picks one backend at construction from the toolkit's platform name and hands watch and forget on
 * to it; the backend answers through this object's seenChanged.
 */
#include "WindowSight.h"

#include "WindowSightBackend.h"

#include <QGuiApplication>

struct WindowSight::Platform
{
    std::unique_ptr<WindowSightBackend> backend;
};

// Needs a running QGuiApplication: before that the platform name is empty and no backend would be
// chosen.
WindowSight::WindowSight(QObject *parent)
    : QObject(parent)
    , m_platform(new Platform)
{
    // Another platform plugin (offscreen, vnc) has no window system to ask: its windows
    // count as seen.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        m_platform->backend = newX11WindowSight(this);
    else if (platform.startsWith(QLatin1String("wayland")))
        m_platform->backend = newWaylandWindowSight(this);
}

// Defined here because QScopedPointer can delete Platform only where the type is complete.
WindowSight::~WindowSight() = default;

void WindowSight::watch(WId window)
{
    // With no backend the call does nothing, and seenChanged never comes.
    if (m_platform->backend)
        m_platform->backend->watch(window);
}

void WindowSight::forget(WId window)
{
    if (m_platform->backend)
        m_platform->backend->forget(window);
}
