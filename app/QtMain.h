#pragma once

#include "QtSnake.h"
#include "SaverInput.h"

// One full-screen saver window; the first sign of the user ends the program.
class QtMain : public QtSnake
{
    Q_OBJECT

public:
    explicit QtMain(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SaverInput m_input;
};
