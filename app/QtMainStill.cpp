/*
 * Hands each press, move and key to the base view first and then to SaverInput, which may ask the
 * program to quit.
 */
#include "QtMainStill.h"

QtMainStill::QtMainStill(QWidget *parent)
    : QtSnakeStill(parent)
{
    SaverInput::prepare(this);
}

void QtMainStill::mousePressEvent(QMouseEvent *event)
{
    QtSnakeStill::mousePressEvent(event);
    m_input.pressed();
}

void QtMainStill::mouseMoveEvent(QMouseEvent *event)
{
    QtSnakeStill::mouseMoveEvent(event);
    m_input.moved(event);
}

void QtMainStill::keyPressEvent(QKeyEvent *event)
{
    QtSnakeStill::keyPressEvent(event);
    m_input.keyPressed(event, this);
}
