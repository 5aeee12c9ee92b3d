#pragma once

#include "HostWindow.h"
#include "QtSnake.h"

#include <QBasicTimer>

// The live picture inside the screen-saver host's preview window: a frameless child
// of the host's window, as large as its client area; ends the program once the host
// window is gone. It takes no input.
class QtPreview : public QtSnake
{
    Q_OBJECT

public:
    explicit QtPreview(const QString &handleText, QWidget *parent = nullptr);
    ~QtPreview() override;

    // The host's window exists before it starts us, so a handle that names nothing for
    // this long never will; showing waits no longer than this for it.
    static constexpr int hostWaitMs = 5000;

protected:
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Moves into the host's window and takes its size; false while there is no host.
    bool attachToHost();
    bool waitForHost() const;
    void leaveUnseen();

    const HostWindow::Handle m_hostWindow;
    bool m_attached = false;
    // Asking the window system about the host costs round trips: once a second is enough.
    QBasicTimer m_hostCheck;
};
