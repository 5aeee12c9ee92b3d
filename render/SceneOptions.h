#pragma once

#include <QColor>

class SceneView;

// What a run of the saver or the preview may be told on its command line about the scene it
// shows, beside the settings file; nothing of it is ever stored.
struct SceneOptions
{
    // The colour filter for this run; an invalid colour leaves the settings file's.
    QColor filter;
    // How fast the scene moves, 1 for its usual pace.
    double pace = 1.0;
    // The frame rate, the load and the render scale in the lower left corner.
    bool showFrameRate = false;
};

// Gives the view the options. The frame rate is shown over the live scene only: the still
// picture has no frames to count.
void applySceneOptions(SceneView *view, const SceneOptions &options);
