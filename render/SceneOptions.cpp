/*
 * Hands one run's options to a view; the frame-rate overlay is added only when the view is a
 * QtSnake.
 */
#include "SceneOptions.h"

#include "FrameRateOverlay.h"
#include "QtSnake.h"

void applySceneOptions(SceneView *view, const SceneOptions &options)
{
    if (options.filter.isValid())
        view->setColor(options.filter);
    view->setPace(options.pace);
    if (!options.showFrameRate)
        return;
    if (auto *snake = dynamic_cast<QtSnake *>(view))
        new FrameRateOverlay(snake, snake->frameScaler()); // owned by the view
}
