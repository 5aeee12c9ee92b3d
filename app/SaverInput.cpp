/*
 * Turns a saver window's input into a request to quit or, for S, into a copy of the picture;
 * quit() only asks the event loop to end, so the handlers still return normally.
 */
#include "SaverInput.h"

#include "SceneView.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

void SaverInput::prepare(QWidget *window)
{
    window->setCursor(QCursor(Qt::BlankCursor));
    window->setFocusPolicy(Qt::StrongFocus);
    window->setAttribute(Qt::WA_MouseTracking);
}

void SaverInput::pressed()
{
    QCoreApplication::quit();
}

void SaverInput::moved(const QMouseEvent *event)
{
    if (m_moves.userIsBack(quint32(event->timestamp())))
        QCoreApplication::quit();
}

void SaverInput::keyPressed(const QKeyEvent *event, SceneView *view)
{
    // QtMain answers S itself, so this branch serves QtMainStill.
    if (event->key() == Qt::Key_S) {
        QGuiApplication::clipboard()->setImage(view->grabShownFrame(), QClipboard::Clipboard);
        return;
    }
    QCoreApplication::quit();
}
