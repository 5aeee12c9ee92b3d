#pragma once

#include <QObject>
#include <QScopedPointer>
#include <QtGui/qwindowdefs.h>

// Tells when native windows of ours can or cannot be seen: hidden themselves or inside a
// hidden or minimised window (a preview whose host went away from the screen), or wholly
// covered by other windows where the window system reports that. Each platform has its
// own way to learn it (WindowSight_win.cpp, WindowSight_x11.cpp).
class WindowSight : public QObject
{
    Q_OBJECT

public:
    explicit WindowSight(QObject *parent = nullptr);
    ~WindowSight() override;

    // Starts watching a native window, and says at once if it cannot be seen now.
    void watch(WId window);
    void forget(WId window);

signals:
    void seenChanged(WId window, bool seen);

private:
    struct Platform;
    QScopedPointer<Platform> m_platform;
};
