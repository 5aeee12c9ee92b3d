/*
 * Keeps an indexed triangle strip in two buffer objects and draws it with client-state arrays.
 * initialize() creates the buffers and then has the subclass fill them through fillBuffers(),
 * which must also set m_indexCount, since draw() takes its count from there.
 */
#include "QvGeometry.h"

#include <QOpenGLBuffer>
#include <QtGui/qopengl.h>

QvGeometry::QvGeometry(QObject *parent)
    : QObject(parent)
    , m_indexBuffer(new QOpenGLBuffer(QOpenGLBuffer::IndexBuffer))
    , m_vertexBuffer(new QOpenGLBuffer(QOpenGLBuffer::VertexBuffer))
{
    m_indexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    m_vertexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
}

QvGeometry::~QvGeometry()
{
    QvGeometry::destroy();
    m_vertexBuffer.reset();
    m_indexBuffer.reset();
}

void QvGeometry::initialize()
{
    m_indexBuffer->create();
    m_vertexBuffer->create();
    fillBuffers();
}

void QvGeometry::destroy()
{
    m_indexBuffer->destroy();
    m_vertexBuffer->destroy();
    m_indexCount = 0;
}

void QvGeometry::draw()
{
    // Without buffer objects the pointers below would be read as client memory.
    if (!m_vertexBuffer->isCreated() || !m_indexBuffer->isCreated())
        return;

    glEnableClientState(GL_VERTEX_ARRAY);
    m_vertexBuffer->bind();
    // With a buffer bound, nullptr means offset 0 into it. The call remembers that buffer, so it
    // may be released before drawing, while the index buffer has to stay bound through
    // glDrawElements.
    glVertexPointer(2, GL_DOUBLE, 0, nullptr);
    m_vertexBuffer->release();

    m_indexBuffer->bind();
    glDrawElements(GL_TRIANGLE_STRIP, m_indexCount, GL_UNSIGNED_INT, nullptr);
    m_indexBuffer->release();
    glDisableClientState(GL_VERTEX_ARRAY);
}
