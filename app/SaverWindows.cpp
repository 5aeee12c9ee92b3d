#include "SaverWindows.h"

#include "InputWatch.h"
#include "QtMain.h"
#include "QtMainStill.h"
#include "SaverSurface.h"
#include "SceneSupport.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// Where OpenGL cannot draw the scene, the window shows the still picture instead.
SceneView *newSaverWindow()
{
    if (SceneSupport::here().drawable())
        return new QtMain;
    return new QtMainStill;
}

} // namespace

SaverWindows::SaverWindows(const SceneOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        addScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &SaverWindows::addScreen);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &SaverWindows::removeScreen);
}

SaverWindows::~SaverWindows() = default;

void SaverWindows::show()
{
    // Nothing shows before every screen has its window in place.
    m_shown = true;
    for (const Cover &cover : qAsConst(m_covers))
        cover.window->showFullScreen();
    // The watch needs the windows' native ids, which showing them makes.
    m_inputWatch.reset(new InputWatch);
    for (const Cover &cover : qAsConst(m_covers))
        m_inputWatch->watch(cover.window->winId());
}

void SaverWindows::addScreen(QScreen *screen)
{
    SceneView *view = newSaverWindow();
    applySceneOptions(view, m_options);
    QSharedPointer<QWidget> window(view->widget());
    // The whole screen, task bar included, wherever it lies and however large it becomes.
    window->setGeometry(screen->geometry());
    SaverSurface::cover(window.data(), screen);
    connect(screen, &QScreen::geometryChanged, window.data(),
            [window = window.data()](const QRect &geometry) { window->setGeometry(geometry); });
    m_covers.append({screen, window});
    m_governor.addView(view);
    if (m_shown) {
        window->showFullScreen();
        m_inputWatch->watch(window->winId());
    }
}

void SaverWindows::removeScreen(QScreen *screen)
{
    // Said before the toolkit moves the screen's windows elsewhere, where this one would
    // cover a screen that has a window already.
    for (int i = 0; i < m_covers.size(); ++i) {
        if (m_covers.at(i).screen == screen) {
            if (m_inputWatch)
                m_inputWatch->forget(m_covers.at(i).window->winId());
            m_covers.removeAt(i);
            for (const Cover &cover : qAsConst(m_covers))
                SaverSurface::reclaimKeyboard(cover.window.data());
            return;
        }
    }
}
