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
    // Held down, S repeats faster than a large window's frame is copied. A copy is taken from
    // the frame the screen shows next, and a press that comes while one waits for that frame
    // is the same copy: copies never queue up, and the picture moves on between them.
    void askForCopy();
    void deliverCopy();

    SaverInput m_input;
    bool m_copyWanted = false;
};
