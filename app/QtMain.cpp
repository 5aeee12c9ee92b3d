#include "QtMain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

QtMain::QtMain(QWidget *parent)
    : QtSnake(parent)
{
    setStretchedByWindow(true);
    SaverInput::prepare(this);
    // Queued: the window is still being composed when it says so.
    connect(this, &QOpenGLWidget::frameSwapped, this, &QtMain::deliverCopy, Qt::QueuedConnection);
}

void QtMain::mousePressEvent(QMouseEvent *event)
{
    QtSnake::mousePressEvent(event);
    m_input.pressed();
}

void QtMain::mouseMoveEvent(QMouseEvent *event)
{
    QtSnake::mouseMoveEvent(event);
    m_input.moved(event);
}

void QtMain::keyPressEvent(QKeyEvent *event)
{
    QtSnake::keyPressEvent(event);
    if (event->key() == Qt::Key_S) {
        askForCopy();
        return;
    }
    m_input.keyPressed(event, this);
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
