// Sight on Wayland. A program learns nothing there of other windows or of the outputs'
// power; but the compositor stops sending a surface's frame callbacks while nobody can see
// it (its output off, or the surface wholly covered where the compositor tells that), and
// the toolkit then counts the window as not exposed, and as exposed again at the next
// callback. That is what is watched.

#include "WindowSightBackend.h"

#include "WindowSight.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWindow>

namespace {

class WaylandWindowSight : public QObject, public WindowSightBackend
{
public:
    explicit WaylandWindowSight(WindowSight *sight)
        : m_sight(sight)
    {
    }

    void watch(WId id) override
    {
        QWindow *window = findWindow(id);
        if (!window)
            return;
        m_windows.insert(id, {window, window->isExposed()});
        window->installEventFilter(this);
        // A window not shown yet is not exposed, and says so when it is.
        if (window->isVisible() && !window->isExposed())
            emit m_sight->seenChanged(id, false);
    }

    void forget(WId id) override
    {
        const Watched watched = m_windows.take(id);
        if (watched.window)
            watched.window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            for (auto watched = m_windows.begin(); watched != m_windows.end(); ++watched) {
                if (watched->window != object)
                    continue;
                // Asked after the toolkit has taken the event in.
                QMetaObject::invokeMethod(this, [this, id = watched.key()] { exposureChanged(id); },
                                          Qt::QueuedConnection);
            }
        }
        return QObject::eventFilter(object, event);
    }

private:
    struct Watched
    {
        QPointer<QWindow> window;
        bool seen = true;
    };

    static QWindow *findWindow(WId id)
    {
        const QWindowList windows = QGuiApplication::allWindows();
        for (QWindow *window : windows) {
            if (window->handle() && window->winId() == id)
                return window;
        }
        return nullptr;
    }

    void exposureChanged(WId id)
    {
        const auto watched = m_windows.find(id);
        if (watched == m_windows.end() || !watched->window || !watched->window->isVisible())
            return;
        const bool seen = watched->window->isExposed();
        if (seen == watched->seen)
            return;
        watched->seen = seen;
        emit m_sight->seenChanged(id, seen);
    }

    WindowSight *m_sight;
    QHash<WId, Watched> m_windows;
};

} // namespace

std::unique_ptr<WindowSightBackend> newWaylandWindowSight(WindowSight *sight)
{
    return std::make_unique<WaylandWindowSight>(sight);
}
