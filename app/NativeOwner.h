#pragma once

#include "HostWindow.h"

#include <QObject>

class QWidget;

// Lets a window of another program own a dialog of ours, as Windows expects of the
// settings dialog when the display settings start configuration as /c:HWND: the dialog
// opens centred over its owner and stays above it, and the owner takes no input until
// the dialog is closed. A handle that names no window changes nothing. Create it before
// the dialog is shown and keep it until the dialog has been hidden for good.
class NativeOwner : public QObject
{
    Q_OBJECT

public:
    NativeOwner(QWidget *dialog, HostWindow::Handle owner);
    ~NativeOwner() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centreOverOwner();
    void takeOwnership();

    QWidget *m_dialog;
    HostWindow::Handle m_owner;
    bool m_blocking = false;
};
