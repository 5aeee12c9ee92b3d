#pragma once

#include "PowerGovernor.h"
#include "SceneOptions.h"

#include <QList>
#include <QObject>
#include <QScopedPointer>
#include <QSharedPointer>

class InputWatch;
class QScreen;
class QWidget;

// Saver mode's windows: one full-screen QtMain on every screen (or a QtMainStill where
// OpenGL cannot draw the scene), and kept so while monitors are attached, detached or
// change their resolution or place.
class SaverWindows : public QObject
{
    Q_OBJECT

public:
    // Makes and places a window for every screen, showing the scene as the options say;
    // none is shown yet.
    explicit SaverWindows(const SceneOptions &options = SceneOptions(), QObject *parent = nullptr);
    ~SaverWindows() override;

    // Shows every window and starts watching for the user's return beside them; a screen
    // that comes later gets its window shown and watched at once.
    void show();

private:
    struct Cover
    {
        QScreen *screen;
        QSharedPointer<QWidget> window;
    };

    void addScreen(QScreen *screen);
    void removeScreen(QScreen *screen);

    const SceneOptions m_options;
    // Outlives the windows it governs.
    PowerGovernor m_governor;
    // In the order the screens came; the windows' only owner.
    QList<Cover> m_covers;
    bool m_shown = false;
    // Goes first, while the windows it may take off the screen are still there.
    QScopedPointer<InputWatch> m_inputWatch;
};
