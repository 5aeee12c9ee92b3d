#pragma once

#include <QObject>
#include <QScopedPointer>

class QOpenGLBuffer;

// A shape kept in OpenGL buffer objects and drawn as an indexed triangle strip
// through the compatibility pipeline's client-state arrays.
class QvGeometry : public QObject
{
    Q_OBJECT

public:
    explicit QvGeometry(QObject *parent);
    ~QvGeometry() override;

    // All three need the context current in which the shape is drawn. destroy() frees the
    // buffer objects before their context goes; initialize() may then run in a new one.
    virtual void draw();
    virtual void initialize();
    virtual void destroy();

protected:
    // Uploads the shape; called by initialize() once the buffer objects exist.
    virtual void fillBuffers() = 0;

    int m_indexCount = 0;
    QScopedPointer<QOpenGLBuffer> m_indexBuffer;
    QScopedPointer<QOpenGLBuffer> m_vertexBuffer;
};
