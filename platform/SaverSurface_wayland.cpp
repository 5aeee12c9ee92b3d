// Saver surfaces on Linux. On X11 a full-screen window covers its screen. On the toolkit's
// Wayland platform the layer-shell protocol's overlay layer is asked for through the Qt
// client of the protocol (LayerShellQt), whose plugin the toolkit loads as its shell; the
// settings of each surface go through the plugin's own library. That library is loaded
// when needed rather than linked: X11 users need none of it, and a system without it still
// covers its outputs, with full-screen windows.

#include "SaverSurface.h"

#include <QGuiApplication>
#include <QLibrary>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// LayerShellQt::Window's values, as its header (5.x) defines them.
enum Anchor { AnchorTop = 1, AnchorBottom = 2, AnchorLeft = 4, AnchorRight = 8 };
enum Layer { LayerOverlay = 3 };
enum KeyboardInteractivity { KeyboardInteractivityExclusive = 1, KeyboardInteractivityOnDemand = 2 };

// The few members of LayerShellQt::Window that the saver sets, found by their names in the
// library's ABI (soname 5). Each takes the window object as its first argument.
class LayerShellLibrary
{
public:
    static const LayerShellLibrary &instance()
    {
        static const LayerShellLibrary library;
        return library;
    }

    bool isLoaded() const { return m_get && m_setAnchors && m_setExclusiveZone && m_setLayer
            && m_setKeyboardInteractivity && m_setDesiredOutput && m_setScope; }

    void cover(QWindow *window, QScreen *screen) const
    {
        void *surface = m_get(window);
        m_setDesiredOutput(surface, screen);
        m_setLayer(surface, LayerOverlay);
        m_setAnchors(surface, AnchorTop | AnchorBottom | AnchorLeft | AnchorRight);
        // Over panels too, rather than beside them in the space they leave.
        m_setExclusiveZone(surface, -1);
        m_setKeyboardInteractivity(surface, KeyboardInteractivityExclusive);
        m_setScope(surface, QStringLiteral("screensaver"));
    }

    // A change of the surface's state has the compositor place its layers, and the keyboard
    // with them; asking for what the surface has already changes nothing.
    void reclaimKeyboard(QWindow *window) const
    {
        void *surface = m_get(window);
        m_setKeyboardInteractivity(surface, KeyboardInteractivityOnDemand);
        m_setKeyboardInteractivity(surface, KeyboardInteractivityExclusive);
        window->requestUpdate();
    }

private:
    LayerShellLibrary()
        : m_library(QStringLiteral("LayerShellQtInterface"), 5)
    {
        if (!m_library.load())
            return;
        m_get = resolve<void *(*)(QWindow *)>("_ZN12LayerShellQt6Window3getEP7QWindow");
        m_setAnchors = resolve<void (*)(void *, int)>("_ZN12LayerShellQt6Window10setAnchorsE6QFlagsINS0_6AnchorEE");
        m_setExclusiveZone = resolve<void (*)(void *, qint32)>("_ZN12LayerShellQt6Window16setExclusiveZoneEi");
        m_setLayer = resolve<void (*)(void *, int)>("_ZN12LayerShellQt6Window8setLayerENS0_5LayerE");
        m_setKeyboardInteractivity = resolve<void (*)(void *, int)>(
            "_ZN12LayerShellQt6Window24setKeyboardInteractivityENS0_21KeyboardInteractivityE");
        m_setDesiredOutput = resolve<void (*)(void *, QScreen *)>("_ZN12LayerShellQt6Window16setDesiredOutputEP7QScreen");
        m_setScope = resolve<void (*)(void *, const QString &)>("_ZN12LayerShellQt6Window8setScopeERK7QString");
    }

    template <typename Function>
    Function resolve(const char *symbol)
    {
        return reinterpret_cast<Function>(m_library.resolve(symbol));
    }

    QLibrary m_library;
    void *(*m_get)(QWindow *) = nullptr;
    void (*m_setAnchors)(void *, int) = nullptr;
    void (*m_setExclusiveZone)(void *, qint32) = nullptr;
    void (*m_setLayer)(void *, int) = nullptr;
    void (*m_setKeyboardInteractivity)(void *, int) = nullptr;
    void (*m_setDesiredOutput)(void *, QScreen *) = nullptr;
    void (*m_setScope)(void *, const QString &) = nullptr;
};

} // namespace

void SaverSurface::prepare()
{
    // The user's own choice of shell stands. Where the compositor lacks the protocol, or the
    // plugin is not installed, the toolkit takes the next shell of the list.
    if (qEnvironmentVariableIsEmpty("QT_WAYLAND_SHELL_INTEGRATION"))
        qputenv("QT_WAYLAND_SHELL_INTEGRATION", "layer-shell;xdg-shell");
}

void SaverSurface::cover(QWidget *window, QScreen *screen)
{
    if (!onWayland())
        return;
    // The native window, made now, is shown later: the shell's surface is made when it is.
    window->winId();
    QWindow *handle = window->windowHandle();
    // A full-screen window goes to the output of its screen.
    handle->setScreen(screen);
    const LayerShellLibrary &library = LayerShellLibrary::instance();
    if (library.isLoaded())
        library.cover(handle, screen);
}

void SaverSurface::reclaimKeyboard(QWidget *window)
{
    if (!onWayland() || !window->windowHandle())
        return;
    const LayerShellLibrary &library = LayerShellLibrary::instance();
    if (library.isLoaded())
        library.reclaimKeyboard(window->windowHandle());
}
