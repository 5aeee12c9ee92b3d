#include "PreviewHost.h"

#include "HostFollower.h"
#include "SceneView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>
#include <QtMath>

namespace {

constexpr int hostPollMs = 100;
constexpr int hostCheckIntervalMs = 250;

} // namespace

PreviewHost::PreviewHost(const QString &handleText, SceneView *view)
    : QObject(view->widget())
    , m_view(view)
    , m_window(view->widget())
    // Decimal, white space around it allowed; anything else is 0, which names no window.
    , m_hostWindow(handleText.toLongLong(nullptr, 10))
{
    m_window->installEventFilter(this);
    m_attached = attachToHost();
}

PreviewHost::~PreviewHost() = default;

bool PreviewHost::attachToHost()
{
    // winId() creates the native window, so it moves into the host before it is shown.
    const WId native = m_window->winId();
    if (!HostWindow::exists(m_hostWindow))
        return false;
    HostWindow::setParent(native, m_hostWindow);
    m_native = native;
    m_window->move(0, 0);
    followHostSize();
    m_follower.reset(new HostFollower(native, m_hostWindow));
    return true;
}

void PreviewHost::followHostSize()
{
    // Without a readable client size the view keeps the size it has.
    const std::optional<HostWindow::Size> client = HostWindow::clientSize(m_hostWindow);
    if (!client)
        return;
    // Compared in native pixels: under a scale factor the host's size may be no whole number
    // of the widget's logical pixels, and the two would never agree in those.
    const std::optional<HostWindow::Size> own = HostWindow::clientSize(HostWindow::Handle(m_native));
    if (own && own->width == client->width && own->height == client->height)
        return;
    // The host measures in native pixels, the widget in logical ones; rounding up leaves no
    // strip of the host uncovered.
    const qreal ratio = m_view->windowPixelRatio();
    const QRect wanted(0, 0, qCeil(client->width / ratio), qCeil(client->height / ratio));
    // The position is given again with the size: the toolkit takes a top-level window's
    // place from the screen, and would send that back as our place inside the host.
    if (wanted.size() != m_window->size())
        m_window->setGeometry(wanted);
    // Rounded up, the window may pass the host by a pixel; the native size is set exactly.
    HostWindow::resize(m_native, *client);
}

void PreviewHost::showInHost()
{
    if (m_attached) {
        m_window->show();
        return;
    }
    m_waited.start();
    m_hostWait.start(hostPollMs, this);
}

void PreviewHost::lookForHost()
{
    // The host's window may come at any moment after ours was made.
    m_attached = attachToHost();
    if (m_attached) {
        m_hostWait.stop();
        m_window->show();
    } else if (m_waited.elapsed() >= hostWaitMs) {
        // Nobody is there to look at the picture.
        m_hostWait.stop();
        QCoreApplication::quit();
    }
}

void PreviewHost::leaveUnseen()
{
    // The window is about to be mapped: stay off the screen and quit as soon as the event
    // loop runs.
    m_window->setAttribute(Qt::WA_DontShowOnScreen);
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

void PreviewHost::shown()
{
    // Shown directly rather than through showInHost: the host may have come since the
    // window was made, but it is not waited for.
    if (!m_attached)
        m_attached = attachToHost();
    if (!m_attached) {
        leaveUnseen();
        return;
    }
    m_hostCheck.start(hostCheckIntervalMs, Qt::CoarseTimer, this);
}

void PreviewHost::checkHost()
{
    // Our window goes with the host's, and its id stays ours: asking after the host's id
    // alone would keep us drawing, unseen, in whatever window takes that id next. The check
    // keeps running after asking to quit: a quit asked for while a nested event loop is
    // ending would otherwise be the last word.
    if (!hostIsThere()) {
        QCoreApplication::quit();
        return;
    }
    // Hosts such as XScreenSaver's settings window resize their preview pane; where nothing
    // follows it beside the GUI thread, it is followed from here.
    followHostSize();
}

bool PreviewHost::hostIsThere() const
{
    return HostWindow::exists(m_hostWindow) && HostWindow::exists(HostWindow::Handle(m_native));
}

bool PreviewHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // The toolkit draws and shows a frame on this request. A window that went with its
        // host must not be drawn into: Mesa's software renderer reads the size of such a
        // window as garbage and has crashed on it. One more question before each frame
        // narrows the moment in which the host can go unnoticed to the frame itself.
        if (event->type() == QEvent::UpdateRequest && m_attached && !hostIsThere()) {
            QCoreApplication::quit();
            return true;
        }
        if (event->type() == QEvent::Show)
            shown();
    }
    return QObject::eventFilter(watched, event);
}

void PreviewHost::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_hostCheck.timerId())
        checkHost();
    else if (event->timerId() == m_hostWait.timerId())
        lookForHost();
    else
        QObject::timerEvent(event);
}
