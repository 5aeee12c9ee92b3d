#pragma once

#include "QtSnakeStill.h"
#include "SaverInput.h"

// A full-screen saver window where OpenGL cannot draw the scene: the still picture, with
// the same answers to the user as QtMain.
class QtMainStill : public QtSnakeStill
{
    Q_OBJECT

public:
    explicit QtMainStill(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SaverInput m_input;
};
