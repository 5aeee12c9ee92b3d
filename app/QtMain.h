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
    // A move that comes this long after the one before starts the count afresh: the
    // pointer's own events follow each other within tens of milliseconds while it is
    // moved, so only a bump now and then, a nudged desk or a jittery mouse, has such gaps.
    static constexpr unsigned long restMs = 750;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_moveCount = 0;
    // When the last move happened, in the window system's clock of input events.
    unsigned long m_lastMoveTime = 0;
};
