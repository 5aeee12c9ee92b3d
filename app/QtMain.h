#pragma once

#include "QtSnake.h"

// One full-screen saver window; the first sign of the user ends the program.
class QtMain : public QtSnake
{
    Q_OBJECT

public:
    explicit QtMain(QWidget *parent = nullptr);

    // Moves a window absorbs before the next one counts as the user being back.
    static constexpr int tolerableMoves = 11;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_moveCount = 0;
};
