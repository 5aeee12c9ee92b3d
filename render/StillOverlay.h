#pragma once

#include <QImage>
#include <QRectF>
#include <QScopedPointer>
#include <QSize>

class QOpenGLTexture;
class QOpenGLTextureBlitter;

// The still picture of the scene in a live view, drawn over the view's frame until the live
// scene is ready and while it fades in. The scene's code takes the driver a while to build,
// a second or more on a software renderer; the still is ready at once, so the view never
// shows black in the meantime. The picture goes through the colour filter as the scene's
// pixels do, and is cut as the still picture view cuts it when it starts (QtSnakeStill).
class StillOverlay
{
public:
    StillOverlay();
    ~StillOverlay();
    Q_DISABLE_COPY(StillOverlay)

    void setFilter(const QColor &filter);
    // The still through the filter as a view of this many pixels shows it: no OpenGL needed,
    // so that a window can show it before its first frame.
    QImage shownAt(const QSize &viewPixels) const;
    // Needs the view's context current; draws over the framebuffer bound now, of that many
    // pixels, at the given opacity (1 hides the frame, 0 draws nothing). False when it cannot.
    bool draw(const QSize &framebufferPixels, float opacity);
    // Frees the texture and the blitter while their context is current; drawing makes them anew.
    void destroy();
    // Frees the picture too, once the still will not be shown again; needs the context current.
    void release();

private:
    // Makes the texture and the blitter where there are none, and loads the picture anew
    // after a change of filter; false when they cannot be made.
    bool upload();

    // The whole still through the filter, as the texture holds it.
    QImage m_filtered;
    bool m_uploaded = false;
    QScopedPointer<QOpenGLTexture> m_texture;
    QScopedPointer<QOpenGLTextureBlitter> m_blitter;
};
