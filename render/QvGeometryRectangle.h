#pragma once

#include "QvGeometry.h"

#include <QtGlobal>
#include <array>

// The unit square centred on the origin, with texture coordinates.
class QvGeometryRectangle : public QvGeometry
{
    Q_OBJECT

public:
    // Vertex order 0..3 as drawn by the strip: two clockwise triangles (0,1,2) and (2,1,3).
    static constexpr std::array<double, 8> positions = {-0.5, -0.5, -0.5, 0.5, 0.5, -0.5, 0.5, 0.5};
    static constexpr std::array<double, 8> texCoords = {0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0};
    static constexpr std::array<quint32, 4> indices = {0, 1, 2, 3};

    explicit QvGeometryRectangle(QObject *parent);
    ~QvGeometryRectangle() override;

    void draw() override;
    void initialize() override;
    void destroy() override;

protected:
    void fillBuffers() override;

    QScopedPointer<QOpenGLBuffer> m_texCoordBuffer;
};
