#pragma once

#include "HostWindow.h"
#include "QtSnake.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QScopedPointer>

class HostFollower;

// The live picture inside the screen-saver host's preview window: a frameless child
// of the host's window, exactly as large as its client area and following its size at once;
// ends the program once the host window is gone. It takes no input.
class QtPreview : public QtSnake
{
    Q_OBJECT

public:
    explicit QtPreview(const QString &handleText, QWidget *parent = nullptr);
    ~QtPreview() override;

    // The host's window exists before it starts us, so a handle that names nothing for
    // this long never will; the preview waits no longer than this for it.
    static constexpr int hostWaitMs = 5000;

    // Shows the preview in its host, once the host's window exists; quits the application,
    // without showing anything, when it has not come within hostWaitMs. The wait runs in
    // the event loop, so a request to stop is answered meanwhile.
    void showInHost();

protected:
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Moves into the host's window and takes its size; false while there is no host.
    bool attachToHost();
    void followHostSize();
    void leaveUnseen();
    void lookForHost();
    void checkHost();
    bool hostIsThere() const;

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
