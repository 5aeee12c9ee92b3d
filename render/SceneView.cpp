/*
 * Picks the view class from SceneSupport's one answer per process, so the application object must
 * exist first.
 */
#include "SceneView.h"

#include "QtSnake.h"
#include "QtSnakeStill.h"
#include "SceneSupport.h"

SceneView *SceneView::forThisSystem(QWidget *parent)
{
    if (SceneSupport::here().drawable())
        return new QtSnake(parent);
    return new QtSnakeStill(parent);
}
