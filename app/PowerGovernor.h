#pragma once

#include "QtSnake.h"

#include <QObject>
#include <QPointer>
#include <QVector>
#include <QtGui/qwindowdefs.h>

class PowerState;
class WindowSight;

// Decides whether and how often the saver's views draw. A view that nobody can see (its
// window hidden, minimised or wholly covered, or the display off) draws nothing and wakes
// no timer; it draws again the moment it can be seen. On battery every view draws at half
// its usual rate.
class PowerGovernor : public QObject
{
    Q_OBJECT

public:
    // With the platform's own news of the display and the power source.
    explicit PowerGovernor(QObject *parent = nullptr);
    // With the given news, which the governor takes as its child.
    explicit PowerGovernor(PowerState *power, QObject *parent = nullptr);
    ~PowerGovernor() override;

    // Governs the view from now on, for as long as it lives; the native window it is drawn
    // in (its own, or that of the window it lies in, such as the settings dialog) is watched
    // from the moment it exists.
    void addView(SceneView *view);

    // Repaint intervals: the view's own, and on battery twice that (20 frames a second).
    static constexpr int mainsIntervalMs = QtSnake::defaultRepaintIntervalMs;
    static constexpr int batteryIntervalMs = 2 * mainsIntervalMs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Governed
    {
        // Held as a plain object: a view says it is destroyed when only its QObject part is
        // left, and a guard of a derived type would then stand for an object that is no
        // longer one.
        QPointer<QObject> object;
        SceneView *scene = nullptr;
        WId window = 0;
        bool seen = true;

        // The view while it lives, otherwise none.
        SceneView *view() const { return object ? scene : nullptr; }
    };

    void watchWindow(Governed &governed);
    void windowSeen(WId window, bool seen);
    void apply();

    PowerState *m_power;
    WindowSight *m_sight;
    QVector<Governed> m_views;
};
