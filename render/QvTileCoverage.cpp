/*
 * Keeps a small offscreen target with one pixel per tile of a frame. bindTarget() sizes it and
 * binds it for drawing, texture() then hands on the result, and destroy() frees it until the next
 * bindTarget() makes another.
 */
#include "QvTileCoverage.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

QvTileCoverage::QvTileCoverage(QObject *parent)
    : QObject(parent)
{
}

QvTileCoverage::~QvTileCoverage() = default;

QSize QvTileCoverage::tilesFor(const QSize &framePixels)
{
    // Rounds up: 801 pixels give (801 + 7) / 8 = 101 tiles, the last one covering a single pixel
    // column.
    return QSize((framePixels.width() + tileSize - 1) / tileSize, (framePixels.height() + tileSize - 1) / tileSize);
}

bool QvTileCoverage::bindTarget(const QSize &framePixels)
{
    const QSize tiles = tilesFor(framePixels);
    // Compared in tiles, not pixels: frames 793 to 800 pixels wide share a target 100 wide.
    if (!m_target || m_target->size() != tiles) {
        m_target.reset();
        m_target.reset(new QOpenGLFramebufferObject(tiles));
        if (!m_target->isValid()) {
            m_target.reset();
            return false;
        }
        // Each pixel of the frame reads exactly its own tile.
        QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
        gl->glBindTexture(GL_TEXTURE_2D, m_target->texture());
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl->glBindTexture(GL_TEXTURE_2D, 0);
    }
    return m_target->bind();
}

GLuint QvTileCoverage::texture() const
{
    return m_target ? m_target->texture() : 0;
}

void QvTileCoverage::destroy()
{
    m_target.reset();
}
