#include "QtMain.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

QtMain::QtMain(QWidget *parent)
    : QtSnake(parent)
{
    setStretchedByWindow(true);
    setCursor(QCursor(Qt::BlankCursor));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MouseTracking);
    // Queued: the window is still being composed when it says so.
    connect(this, &QOpenGLWidget::frameSwapped, this, &QtMain::deliverCopy, Qt::QueuedConnection);
}

void QtMain::mousePressEvent(QMouseEvent *event)
{
    QtSnake::mousePressEvent(event);
    QCoreApplication::quit();
}

void QtMain::mouseMoveEvent(QMouseEvent *event)
{
    QtSnake::mouseMoveEvent(event);
    if (m_moves.userIsBack(quint32(event->timestamp())))
        QCoreApplication::quit();
}

void QtMain::keyPressEvent(QKeyEvent *event)
{
    QtSnake::keyPressEvent(event);
    if (event->key() == Qt::Key_S) {
        askForCopy();
        return;
    }
    QCoreApplication::quit();
}

void QtMain::askForCopy()
{
    if (m_copyWanted)
        return;
    // A window off the screen shows no frames; its copy is drawn for it.
    if (!windowHandle() || !windowHandle()->isExposed()) {
        QGuiApplication::clipboard()->setImage(grabShownFrame(), QClipboard::Clipboard);
        return;
    }
    m_copyWanted = true;
    // Drawing may be at rest: the next frame is asked for now.
    update();
}

void QtMain::deliverCopy()
{
    if (!m_copyWanted)
        return;
    m_copyWanted = false;
    QGuiApplication::clipboard()->setImage(shownFrame(), QClipboard::Clipboard);
}
