#include "StillOverlay.h"

#include "QtSnakeStill.h"

#include <QColor>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLTexture>
#include <QOpenGLTextureBlitter>
#include <QPainter>

namespace {

// The part of the still a view of this shape shows when it starts.
QRectF startingPart(const QSize &picture, const QSize &view)
{
    return QtSnakeStill::shownPart(picture, QSizeF(view), 0.0);
}

} // namespace

StillOverlay::StillOverlay() = default;

StillOverlay::~StillOverlay() = default;

void StillOverlay::setFilter(const QColor &filter)
{
    m_filtered = QtSnakeStill::filtered(QtSnakeStill::picture(), filter);
    m_uploaded = false;
}

QImage StillOverlay::shownAt(const QSize &viewPixels) const
{
    QImage shown(viewPixels, QImage::Format_RGB32);
    if (shown.isNull() || m_filtered.isNull())
        return QImage();
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(shown.rect()), m_filtered, startingPart(m_filtered.size(), viewPixels));
    return shown;
}

bool StillOverlay::draw(const QSize &framebufferPixels, float opacity)
{
    if (opacity <= 0.0f || m_filtered.isNull() || framebufferPixels.isEmpty() || !upload())
        return false;
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    gl->glViewport(0, 0, framebufferPixels.width(), framebufferPixels.height());
    const bool blending = gl->glIsEnabled(GL_BLEND);
    if (opacity >= 1.0f) {
        // Alone, the still replaces every pixel, whatever the framebuffer held.
        gl->glDisable(GL_BLEND);
    } else {
        // Over the scene, its colour blends in and the frame stays opaque: the window is
        // composed from this framebuffer, and a frame less than opaque would show darker.
        gl->glEnable(GL_BLEND);
        gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    }
    const QRect whole(QPoint(0, 0), framebufferPixels);
    m_blitter->bind();
    m_blitter->setOpacity(qMin(opacity, 1.0f));
    m_blitter->blit(m_texture->textureId(), QOpenGLTextureBlitter::targetTransform(whole, whole),
                    QOpenGLTextureBlitter::sourceTransform(startingPart(m_filtered.size(), framebufferPixels),
                                                           m_filtered.size(), QOpenGLTextureBlitter::OriginTopLeft));
    m_blitter->release();
    // The view's own blending, as it set it up.
    gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (blending)
        gl->glEnable(GL_BLEND);
    else
        gl->glDisable(GL_BLEND);
    return true;
}

bool StillOverlay::upload()
{
    if (!m_blitter) {
        m_blitter.reset(new QOpenGLTextureBlitter);
        if (!m_blitter->create()) {
            m_blitter.reset();
            return false;
        }
    }
    if (!m_texture) {
        m_texture.reset(new QOpenGLTexture(QOpenGLTexture::Target2D));
        m_texture->setFormat(QOpenGLTexture::RGBA8_UNorm);
        m_texture->setSize(m_filtered.width(), m_filtered.height());
        m_texture->setMipLevels(1);
        m_texture->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
        m_texture->setMinMagFilters(QOpenGLTexture::Linear, QOpenGLTexture::Linear);
        m_texture->setWrapMode(QOpenGLTexture::ClampToEdge);
        m_uploaded = false;
    }
    if (!m_uploaded) {
        // RGB32 lies in memory as blue, green, red and an opaque alpha: taken as it is, with no
        // conversion of the picture.
        m_texture->setData(QOpenGLTexture::BGRA, QOpenGLTexture::UInt8, m_filtered.constBits());
        m_uploaded = true;
    }
    return m_texture->isStorageAllocated();
}

void StillOverlay::destroy()
{
    m_texture.reset();
    m_blitter.reset();
}

void StillOverlay::release()
{
    destroy();
    m_filtered = QImage();
}
