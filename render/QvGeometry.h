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

    // Both need the context current in which the shape is drawn.
    virtual void draw();
    virtual void initialize();

protected:
    // Uploads the shape; called by initialize() once the buffer objects exist.
    virtual void fillBuffers() = 0;

    int m_indexCount = 0;
    QScopedPointer<QOpenGLBuffer> m_indexBuffer;
    QScopedPointer<QOpenGLBuffer> m_vertexBuffer;
};
