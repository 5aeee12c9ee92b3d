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
    // A window may be shown under a resting pointer and get a few stray moves; moves long
    // apart never add up to the user being back. The events' own times count, not when
    // they are handled, so a slow frame in between changes nothing. That clock has 32 bits
    // on every window system; their difference stays right when it wraps.
    if (m_moveCount > 0 && quint32(event->timestamp() - m_lastMoveTime) >= restMs)
        m_moveCount = 0;
    m_lastMoveTime = event->timestamp();
    const int previous = m_moveCount++;
    if (previous >= tolerableMoves)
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
