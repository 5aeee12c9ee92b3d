#include "QtMain.h"

QtMain::QtMain(QWidget *parent)
    : QtSnake(parent)
{
    setStretchedByWindow(true);
    SaverInput::prepare(this);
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
    m_input.keyPressed(event, this);
}
