#pragma once

#include <QColor>
#include <QImage>
#include <QStringList>

class QWidget;

// What the windows, the dialog and the power policy ask of a picture of the scene, whether
// OpenGL draws it live (QtSnake) or the toolkit's raster painter shows a still of it where
// OpenGL cannot (QtSnakeStill). Either kind is a widget; widget() is that widget.
class SceneView
{
public:
    virtual ~SceneView() = default;

    // The view this system can draw, as a child of the parent: the live scene where
    // SceneSupport found OpenGL able to draw it, the still picture everywhere else.
    static SceneView *forThisSystem(QWidget *parent);

    virtual QWidget *widget() = 0;

    virtual QColor color() const = 0;
    virtual void setColor(const QColor &color) = 0;
    // False when the colour filter could be written to none of its places.
    virtual bool saveSettings() = 0;
    // Where the colour filter is kept: beside the program, then the user's own file.
    virtual QStringList settingsPlaces() const = 0;

    // The picture the view shows now, at the window's own pixels.
    virtual QImage grabShownFrame() = 0;
    // Device pixels per logical pixel of the window the view is on.
    virtual qreal windowPixelRatio() const = 0;

    // Stopped, the view draws nothing and wakes no timer; started again, it draws at once.
    virtual void setDrawing(bool drawing) = 0;
    // Milliseconds between the live scene's frames; a still moves more slowly than that.
    virtual void setRepaintInterval(int milliseconds) = 0;
    // How fast the scene moves, 1 for its usual pace. The still's slow wander is there for
    // the screen's sake and keeps its own.
    virtual void setPace(double pace) = 0;
};
