#pragma once

#include "PowerGovernor.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

class QScreen;
class QtMain;

// Saver mode's windows: one full-screen QtMain on every screen, and kept so while
// monitors are attached, detached or change their resolution or place.
class SaverWindows : public QObject
{
    Q_OBJECT

public:
    // Makes and places a window for every screen; none is shown yet.
    explicit SaverWindows(QObject *parent = nullptr);
    ~SaverWindows() override;

    // Shows every window; a screen that comes later gets its window shown at once.
    void show();

private:
    struct Cover
    {
        QScreen *screen;
        QSharedPointer<QtMain> window;
    };

    void addScreen(QScreen *screen);
    void removeScreen(QScreen *screen);

    // Outlives the windows it governs.
    PowerGovernor m_governor;
    // In the order the screens came; the windows' only owner.
    QList<Cover> m_covers;
    bool m_shown = false;
};
