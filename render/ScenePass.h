#pragma once

#include <QColor>
#include <QSize>
#include <QtGui/qopengl.h>

class QOpenGLShaderProgram;
class QvGeometry;

// The scene's shader program and one draw of it over its rectangle, what a view's frames
// are made of.
namespace ScenePass {

// Builds the program from the bundle's two shaders: the view's build and the look at the
// system before it take the same steps, so that a failure leaves the same log. The toolkit
// keeps the built program where the driver lets it, so that a later build, in this run or
// the next, takes it from there and spares the driver most of the work.
bool build(QOpenGLShaderProgram &program);

// How the shader draws: every pixel marched, the tiles' coverage, or the frame with only the
// pixels of covered tiles marched.
enum class Kind { EveryPixel, Coverage, CoveredPixels };

struct Frame
{
    // The frame's pixels, of which the viewport may be a reduced version (the coverage).
    QSize pixels;
    float time = 0.0f;
    QColor filter;
    // The coverage drawn before, which a CoveredPixels pass reads.
    GLuint coverage = 0;
};

// Needs the program's context current; draws into the framebuffer bound now, over a viewport
// of this many pixels.
void draw(QOpenGLShaderProgram &program, QvGeometry &rectangle, const QSize &viewport, const Frame &frame, Kind kind);

// Loads the pixel projection the rectangle is drawn with.
void setupProjection(const QSize &pixels);

} // namespace ScenePass
