#pragma once

#include "MoveCount.h"

class QKeyEvent;
class QMouseEvent;
class QWidget;
class SceneView;

// How a saver window answers the user, whichever kind of view it shows (QtMain, QtMainStill):
// a button or any key but S ends the program, and so do pointer moves once they add up to the
// user being back; S copies the picture shown to the clipboard and the saver keeps running.
// Each window counts its own moves.
class SaverInput
{
public:
    // What the rules need of a window: no visible pointer, the keys, and moves without a button.
    static void prepare(QWidget *window);

    void pressed();
    void moved(const QMouseEvent *event);
    // The view is the one whose picture S copies.
    void keyPressed(const QKeyEvent *event, SceneView *view);

private:
    MoveCount m_moves;
};
