#pragma once

// The scene's program drawn directly, for checks of the shader's passes against each other.

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

// The scene's program in a context of its own, drawn as the view draws it: a rectangle over
// the viewport through the fixed-function matrices, with the shader's uniforms set by hand.
class DirectDraw
{
public:
    DirectDraw()
    {
        m_built = m_context.create();
        m_surface.setFormat(m_context.format());
        m_surface.create();
        m_built = m_built && m_context.makeCurrent(&m_surface)
            && m_program.addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/vertex.glsl"))
            && m_program.addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/fragment.glsl"))
            && m_program.link();
    }

    bool built() const { return m_built; }

    // Pass 0 marches every pixel of a frame of this size; pass 1 draws its tiles' coverage,
    // one pixel per tile.
    QImage draw(const QSize &frame, float iTime, int pass, int tile = 8)
    {
        const QSize viewport = pass == 1 ? QSize((frame.width() + tile - 1) / tile, (frame.height() + tile - 1) / tile)
                                         : frame;
        // Frames of the scene's other renderer may have made another context current.
        m_context.makeCurrent(&m_surface);
        QOpenGLFramebufferObject target(viewport);
        target.bind();
        m_context.functions()->glViewport(0, 0, viewport.width(), viewport.height());
        ::glMatrixMode(GL_PROJECTION);
        ::glLoadIdentity();
        ::glOrtho(0.0, viewport.width(), 0.0, viewport.height(), -1.0, 1.0);
        ::glMatrixMode(GL_MODELVIEW);
        ::glLoadIdentity();
        ::glScaled(viewport.width(), viewport.height(), 1.0);
        ::glTranslated(0.5, 0.5, 0.0);
        m_program.bind();
        m_program.setUniformValue("iWidth", float(frame.width()));
        m_program.setUniformValue("iHeight", float(frame.height()));
        m_program.setUniformValue("iTime", iTime);
        for (const char *channel : {"iRed", "iGreen", "iBlue"})
            m_program.setUniformValue(channel, 1.0f);
        m_program.setUniformValue("iPass", float(pass));
        m_program.setUniformValue("iTile", float(tile));
        // The rectangle's corners, as the view's geometry has them.
        const GLfloat corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
        ::glEnableClientState(GL_VERTEX_ARRAY);
        ::glVertexPointer(2, GL_FLOAT, 0, corners);
        ::glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ::glDisableClientState(GL_VERTEX_ARRAY);
        m_program.release();
        return target.toImage().convertToFormat(QImage::Format_ARGB32);
    }

private:
    QOpenGLContext m_context;
    QOffscreenSurface m_surface;
    QOpenGLShaderProgram m_program;
    bool m_built = false;
};
