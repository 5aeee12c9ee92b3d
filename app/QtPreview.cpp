#include "QtPreview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QShowEvent>
#include <QThread>
#include <QTimerEvent>
#include <QTimer>
#include <QtMath>

namespace {

constexpr int hostPollMs = 500;
constexpr int hostCheckIntervalMs = 1000;

} // namespace

QtPreview::QtPreview(const QString &handleText, QWidget *parent)
    : QtSnake(parent)
    // Decimal, white space around it allowed; anything else is 0, which names no window.
    , m_hostWindow(handleText.toLongLong(nullptr, 10))
{
    setWindowFlags(Qt::FramelessWindowHint);
    m_attached = attachToHost();
}

QtPreview::~QtPreview() = default;

bool QtPreview::attachToHost()
{
    // winId() creates the native window, so it moves into the host before it is shown.
    const WId native = winId();
    if (!HostWindow::exists(m_hostWindow))
        return false;
    HostWindow::setParent(native, m_hostWindow);
    move(0, 0);
    // Without a readable client size the view keeps its own size hint.
    const std::optional<HostWindow::Size> client = HostWindow::clientSize(m_hostWindow);
    if (client) {
        // The host measures in native pixels, the widget in logical ones; rounding up
        // leaves no strip of the host uncovered.
        const qreal ratio = devicePixelRatioF();
        resize(qCeil(client->width / ratio), qCeil(client->height / ratio));
    }
    return true;
}

bool QtPreview::waitForHost() const
{
    QElapsedTimer waited;
    waited.start();
    while (!HostWindow::exists(m_hostWindow)) {
        if (waited.elapsed() >= hostWaitMs)
            return false;
        QThread::msleep(hostPollMs);
    }
    return true;
}

void QtPreview::leaveUnseen()
{
    // The window is about to be mapped and the event loop is not running yet: stay off
    // the screen and quit as soon as the loop starts.
    setAttribute(Qt::WA_DontShowOnScreen);
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

void QtPreview::showEvent(QShowEvent *event)
{
    QtSnake::showEvent(event);
    // The host's window may come at any moment after ours was made, before showing as
    // well as while we wait here; whenever it came, we have not moved in yet.
    if (!m_attached)
        m_attached = waitForHost() && attachToHost();
    if (!m_attached) {
        // Nobody is there to look at the picture.
        leaveUnseen();
        return;
    }
    m_hostCheck.start(hostCheckIntervalMs, Qt::CoarseTimer, this);
}

void QtPreview::timerEvent(QTimerEvent *event)
{
    // The view's repaint ticks are not a reason to look for the host.
    if (event->timerId() != m_hostCheck.timerId()) {
        QtSnake::timerEvent(event);
        return;
    }
    if (!HostWindow::exists(m_hostWindow))
        QCoreApplication::quit();
}
