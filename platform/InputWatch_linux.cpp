/*
 * Chooses one backend at construction by the toolkit's platform name, then hands it each window.
 */
#include "InputWatch.h"

#include "InputWatchBackend.h"

#include <QGuiApplication>

struct InputWatch::Platform
{
    // Null on other platforms or when the backend could not start.
    std::unique_ptr<InputWatchBackend> backend;
};

InputWatch::InputWatch()
    : m_platform(new Platform)
{
    // Another platform plugin (offscreen, vnc) shows nothing that input could reach.
    const QString platform = QGuiApplication::platformName();
    // The prefix test also accepts names such as "wayland-egl".
    if (platform == QLatin1String("xcb"))
        m_platform->backend = newX11InputWatch();
    else if (platform.startsWith(QLatin1String("wayland")))
        m_platform->backend = newWaylandInputWatch();
}

// Defined here because QScopedPointer needs the complete Platform to delete it.
InputWatch::~InputWatch() = default;

void InputWatch::watch(WId window)
{
    if (m_platform->backend)
        m_platform->backend->watch(window);
}

void InputWatch::forget(WId window)
{
    if (m_platform->backend)
        m_platform->backend->forget(window);
}
