/*
 * Builds the scene's shader program and runs it over a rectangle stretched to the whole viewport.
 * Each draw sets the viewport, the matrices and the uniforms anew, so passes of different kinds
 * and sizes may follow one another. The coverage from an earlier pass reaches a later one only as
 * the texture named in its frame.
 */
#include "ScenePass.h"

#include "QvGeometry.h"
#include "QvTileCoverage.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

bool ScenePass::build(QOpenGLShaderProgram &program)
{
    // The chain stops at the first step that fails, so nothing is linked unless both shaders were
    // added.
    return program.create()
        && program.addCacheableShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/vertex.glsl"))
        && program.addCacheableShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/fragment.glsl"))
        && program.link();
}

void ScenePass::setupProjection(const QSize &pixels)
{
    ::glMatrixMode(GL_PROJECTION);
    ::glLoadIdentity();
    ::glOrtho(0.0, double(pixels.width()), 0.0, double(pixels.height()), -1.0, 1.0);
    ::glMatrixMode(GL_MODELVIEW);
    ::glLoadIdentity();
}

void ScenePass::draw(QOpenGLShaderProgram &program, QvGeometry &rectangle, const QSize &viewport, const Frame &frame,
                     Kind kind)
{
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    gl->glViewport(0, 0, viewport.width(), viewport.height());
    setupProjection(viewport);
    program.bind();
    // Size comes from the frame, not the viewport: a 1920 x 1080 frame has a 240 x 135 coverage
    // viewport, yet the shader is told 1920 and 1080 in both passes.
    program.setUniformValue("iHeight", float(frame.pixels.height()));
    program.setUniformValue("iTime", frame.time);
    program.setUniformValue("iWidth", float(frame.pixels.width()));
    program.setUniformValue("iRed", float(frame.filter.redF()));
    program.setUniformValue("iGreen", float(frame.filter.greenF()));
    program.setUniformValue("iBlue", float(frame.filter.blueF()));
    program.setUniformValue("iPass", float(static_cast<int>(kind)));
    program.setUniformValue("iTile", float(QvTileCoverage::tileSize));
    // The sampler takes a texture unit, not a texture name: 0 matches GL_TEXTURE0 below.
    program.setUniformValue("iCoverage", 0);
    const bool readsCoverage = kind == Kind::CoveredPixels;
    if (readsCoverage) {
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, frame.coverage);
    }

    ::glPushMatrix();
    ::glScaled(viewport.width(), viewport.height(), 1.0);
    ::glTranslated(0.5, 0.5, 0.0);
    // The translation applies before the scaling: corner (-0.5, -0.5) lands on (0, 0), and (0.5,
    // 0.5) on the viewport's far corner.
    rectangle.draw();
    ::glPopMatrix();
    // The toolkit composes the window with its own textures after this.
    if (readsCoverage)
        gl->glBindTexture(GL_TEXTURE_2D, 0);
    program.release();
}
