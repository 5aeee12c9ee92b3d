#include "QtMain.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

QtMain::QtMain(QWidget *parent)
    : QtSnake(parent)
{
    setStretchedByWindow(true);
    setCursor(QCursor(Qt::BlankCursor));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_MouseTracking);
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
        QGuiApplication::clipboard()->setImage(grabShownFrame(), QClipboard::Clipboard);
        return;
    }
    QCoreApplication::quit();
}
