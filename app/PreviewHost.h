#pragma once

#include "HostWindow.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QScopedPointer>
#include <QtGui/qwindowdefs.h>

class HostFollower;
class QWidget;
class SceneView;

// A view's life inside the screen-saver host's preview window, whichever kind of view it is
// (QtPreview, QtPreviewStill): its window becomes a frameless child of the host's window,
// exactly as large as the host's client area and following its size at once, and the program
// ends once the host window is gone. A child of the view's window, which it watches.
class PreviewHost : public QObject
{
    Q_OBJECT

public:
    // The view's window must be frameless already: it moves into the host at once where the
    // host is there.
    PreviewHost(const QString &handleText, SceneView *view);
    ~PreviewHost() override;

    // The host's window exists before it starts us, so a handle that names nothing for
    // this long never will; the preview waits no longer than this for it.
    static constexpr int hostWaitMs = 5000;

    // Shows the view in its host, once the host's window exists; quits the application,
    // without showing anything, when it has not come within hostWaitMs. The wait runs in
    // the event loop, so a request to stop is answered meanwhile.
    void showInHost();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    // Moves into the host's window and takes its size; false while there is no host.
    bool attachToHost();
    void followHostSize();
    void shown();
    void leaveUnseen();
    void lookForHost();
    void checkHost();
    bool hostIsThere() const;

    SceneView *m_view;
    QWidget *m_window;
    const HostWindow::Handle m_hostWindow;
    bool m_attached = false;
    // Our native window as it moved into the host; the toolkit's may be gone with the host.
    WId m_native = 0;
    QBasicTimer m_hostWait;
    QElapsedTimer m_waited;
    // Asking the window system about the host costs round trips: a few times a second is
    // enough to follow its size and to notice it has gone.
    QBasicTimer m_hostCheck;
    // Follows the host's size beside the GUI thread, where the platform can; the check
    // above follows it otherwise. Goes before our native window does.
    QScopedPointer<HostFollower> m_follower;
};
