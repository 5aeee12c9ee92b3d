/*
 * Draws a rectangle into a small framebuffer object and checks the pixels read back: which ones it
 * covers and which texture coordinates they get. initTestCase() makes one context current on an
 * offscreen surface and the tests share it, so a test that releases it must make it current again.
 * drawnRectangle() sets the viewport, matrices and colour itself, so the pixel tests do not depend
 * on what ran before. Two other tests look at the state a draw leaves behind and at a rectangle
 * made without a context.
 */
#include "QvGeometryRectangle.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QtTest>

namespace {

// Opens up how many indices a rectangle would draw.
class ProbeRectangle : public QvGeometryRectangle
{
public:
    using QvGeometryRectangle::QvGeometryRectangle;

    int indexCount() const { return m_indexCount; }
};

const QSize targetSize(40, 30);

// The rectangle drawn once into a black frame, seen through an orthographic box of
// -halfExtent..halfExtent, in white or through the given program.
QImage drawnRectangle(double halfExtent, QOpenGLShaderProgram *program = nullptr)
{
    // Needs a current context. If the target cannot be bound the image returned is null, and the
    // callers' size check fails on it.
    QOpenGLFramebufferObject target(targetSize);
    if (!target.bind())
        return QImage();
    QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
    gl->glViewport(0, 0, targetSize.width(), targetSize.height());
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    // glOrtho() multiplies the current matrix, so without this reset each call would add its box
    // to the one before.
    glLoadIdentity();
    glOrtho(-halfExtent, halfExtent, -halfExtent, halfExtent, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3d(1, 1, 1);

    if (program)
        program->bind();
    ProbeRectangle rectangle(nullptr);
    rectangle.initialize();
    rectangle.draw();
    if (program)
        program->release();
    // toImage() puts the top row first, while OpenGL counts rows from the bottom; the callers' y
    // therefore runs downwards.
    const QImage frame = target.toImage();
    target.release();
    return frame;
}

GLint integerState(GLenum name)
{
    // Stays -1 if the query fails, so a failure cannot pass for the 0 the callers expect.
    GLint value = -1;
    QOpenGLContext::currentContext()->functions()->glGetIntegerv(name, &value);
    return value;
}

} // namespace

class TestGeometry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void textureCoordinatesSpanTheRectangle();
    void drawRestoresClientState();
    void rectangleFillsUnitViewport_data();
    void rectangleFillsUnitViewport();
    void constructionNeedsNoContext();

private:
    // Declared before the context so that it is destroyed after it.
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
};

void TestGeometry::initTestCase()
{
    m_surface.create();
    QVERIFY(m_context.create());
    QVERIFY(m_context.makeCurrent(&m_surface));
}

void TestGeometry::cleanupTestCase()
{
    m_context.doneCurrent();
}

void TestGeometry::textureCoordinatesSpanTheRectangle()
{
    // Shows each pixel's texture coordinates as its red and green.
    QOpenGLShaderProgram program;
    // With no #version line the shaders are GLSL 1.10, which has the fixed-function names used
    // here, such as ftransform().
    QVERIFY(program.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                            "void main()\n"
                                            "{\n"
                                            "    gl_Position = ftransform();\n"
                                            "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
                                            "}\n"));
    QVERIFY(program.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                            "void main()\n"
                                            "{\n"
                                            "    gl_FragColor = vec4(gl_TexCoord[0].st, 0.0, 1.0);\n"
                                            "}\n"));
    QVERIFY2(program.link(), qPrintable(program.log()));

    const QImage frame = drawnRectangle(0.5, &program);
    QCOMPARE(frame.size(), targetSize);
    // Texture coordinates run like image rows: (0, 0) at the top left, (1, 1) at the bottom right.
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb pixel = frame.pixel(x, y);
            // Coordinates are sampled at pixel centres: column 0 of 40 gives 255 * 0.5 / 40 =
            // 3.19, so 3, and column 39 gives 252. Neighbouring columns lie about 6.4 levels apart
            // and rows 8.5, so the tolerance of 2 allows for rounding but not for a shift of one
            // pixel.
            const int s = qRound(255.0 * (x + 0.5) / frame.width());
            const int t = qRound(255.0 * (y + 0.5) / frame.height());
            if (qAbs(qRed(pixel) - s) > 2 || qAbs(qGreen(pixel) - t) > 2) {
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) shows coordinates (%3, %4), not (%5, %6)")
                                     .arg(x).arg(y).arg(qRed(pixel)).arg(qGreen(pixel)).arg(s).arg(t)));
            }
        }
    }
}

void TestGeometry::drawRestoresClientState()
{
    ProbeRectangle rectangle(nullptr);
    rectangle.initialize();
    rectangle.draw();
    QOpenGLFunctions *gl = m_context.functions();
    QVERIFY(!gl->glIsEnabled(GL_VERTEX_ARRAY));
    QVERIFY(!gl->glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    // With a buffer left bound, later code that passes plain client pointers would have them read
    // as offsets into it.
    QCOMPARE(integerState(GL_ARRAY_BUFFER_BINDING), 0);
    QCOMPARE(integerState(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    QCOMPARE(gl->glGetError(), GLenum(GL_NO_ERROR));
}

void TestGeometry::rectangleFillsUnitViewport_data()
{
    QTest::addColumn<double>("halfExtent");
    QTest::addColumn<QRect>("covered");
    // An orthographic box of -0.5..0.5 maps the unit square onto the whole viewport;
    // a box twice as large shows exactly where its edges lie.
    QTest::newRow("unit box") << 0.5 << QRect(0, 0, 40, 30);
    // The square fills the middle half: columns 10 to 29, and heights 7.5 to 22.5 of 30. Both of
    // those edges run through pixel centres, and only one of the two rows is drawn; the expected
    // rows 8 to 22 take the bottom one.
    QTest::newRow("double box") << 1.0 << QRect(10, 8, 20, 15);
}

void TestGeometry::rectangleFillsUnitViewport()
{
    QFETCH(double, halfExtent);
    QFETCH(QRect, covered);

    const QImage frame = drawnRectangle(halfExtent);
    QCOMPARE(frame.size(), targetSize);
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const bool inside = covered.contains(x, y);
            const QRgb pixel = frame.pixel(x, y);
            if (qRed(pixel) != (inside ? 255 : 0)) {
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3 but should be %4")
                                     .arg(x).arg(y).arg(qRed(pixel)).arg(inside ? 255 : 0)));
            }
        }
    }
}

void TestGeometry::constructionNeedsNoContext()
{
    m_context.doneCurrent();
    {
        // The inner scope makes the destructor run without a context too.
        ProbeRectangle rectangle(nullptr);
        // Without buffers a draw must not read client memory through null pointers.
        rectangle.draw();
        QCOMPARE(rectangle.indexCount(), 0);
    }
    QVERIFY(m_context.makeCurrent(&m_surface));
}

// The offscreen surface needs a GUI application, so the guiless main would not do.
QTEST_MAIN(TestGeometry)
#include "tst_geometry.moc"
