#pragma once

#include <QObject>
#include <QScopedPointer>
#include <QSize>
#include <QtGui/qopengl.h>

class QOpenGLFramebufferObject;

// Where a frame may show the snake, tile by tile. Before the frame, the scene's shader draws
// one pixel per tile of tileSize x tileSize pixels: white where a ray through the tile may
// come near the snake. The frame then marches only the rays of those tiles; every other pixel
// is background, which costs next to nothing. About half the cost of a frame is rays that
// march through the snake's surroundings and miss.
class QvTileCoverage : public QObject
{
    Q_OBJECT

public:
    static constexpr int tileSize = 8;

    explicit QvTileCoverage(QObject *parent);
    ~QvTileCoverage() override;

    // The coverage's own size for a frame of this many pixels: one pixel per tile, a part
    // tile at the right and top edges included.
    static QSize tilesFor(const QSize &framePixels);

    // Needs the view's context current. Makes a target for a frame of this size the
    // framebuffer to draw in (false when none can be made).
    bool bindTarget(const QSize &framePixels);
    // The coverage drawn last, as a texture; 0 when there is none.
    GLuint texture() const;
    // Frees the target before its context goes.
    void destroy();

private:
    QScopedPointer<QOpenGLFramebufferObject> m_target;
};
