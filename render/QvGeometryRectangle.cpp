/*
 * Adds a texture coordinate buffer to the base's strip and fills all three buffers with a fixed
 * square. initialize(), destroy() and draw() see to the extra buffer first and then hand over to
 * the base.
 */
#include "QvGeometryRectangle.h"

#include <QOpenGLBuffer>
#include <QtGui/qopengl.h>

namespace {

template <typename Data>
void upload(QOpenGLBuffer &buffer, const Data &data)
{
    buffer.bind();
    // sizeof covers the whole std::array, 8 doubles or 64 bytes for the positions; a container
    // that keeps its elements elsewhere would give the wrong size.
    buffer.allocate(data.data(), int(sizeof(data)));
    buffer.release();
}

} // namespace

QvGeometryRectangle::QvGeometryRectangle(QObject *parent)
    : QvGeometry(parent)
    , m_texCoordBuffer(new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer))
{
    m_texCoordBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
}

QvGeometryRectangle::~QvGeometryRectangle()
{
    m_texCoordBuffer->destroy();
    m_texCoordBuffer.reset();
}

void QvGeometryRectangle::destroy()
{
    m_texCoordBuffer->destroy();
    QvGeometry::destroy();
}

void QvGeometryRectangle::initialize()
{
    // Has to exist before the base's initialize(), which calls fillBuffers() and so uploads into
    // it.
    m_texCoordBuffer->create();
    QvGeometry::initialize();
}

void QvGeometryRectangle::fillBuffers()
{
    upload(*m_vertexBuffer, positions);
    upload(*m_texCoordBuffer, texCoords);
    m_indexCount = int(indices.size());
    upload(*m_indexBuffer, indices);
}

void QvGeometryRectangle::draw()
{
    if (!m_texCoordBuffer->isCreated())
        return;

    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    m_texCoordBuffer->bind();
    glTexCoordPointer(2, GL_DOUBLE, 0, nullptr);
    m_texCoordBuffer->release();
    QvGeometry::draw();
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}
