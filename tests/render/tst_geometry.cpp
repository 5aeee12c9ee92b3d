#include "QvGeometryRectangle.h"

#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QtTest>

namespace {

// Opens up the buffers a rectangle keeps to itself.
class ProbeRectangle : public QvGeometryRectangle
{
public:
    using QvGeometryRectangle::QvGeometryRectangle;

    int bytesIn(QOpenGLBuffer &buffer)
    {
        buffer.bind();
        const int size = buffer.size();
        buffer.release();
        return size;
    }
    int vertexBytes() { return bytesIn(*m_vertexBuffer); }
    int texCoordBytes() { return bytesIn(*m_texCoordBuffer); }
    int indexBytes() { return bytesIn(*m_indexBuffer); }
    int indexCount() const { return m_indexCount; }
};

GLint integerState(GLenum name)
{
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
    void buffersHoldTheRectangle();
    void drawRestoresClientState();
    void rectangleFillsUnitViewport_data();
    void rectangleFillsUnitViewport();
    void constructionNeedsNoContext();

private:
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

void TestGeometry::buffersHoldTheRectangle()
{
    ProbeRectangle rectangle(nullptr);
    rectangle.initialize();
    QCOMPARE(rectangle.vertexBytes(), 64);
    QCOMPARE(rectangle.texCoordBytes(), 64);
    QCOMPARE(rectangle.indexBytes(), 16);
    QCOMPARE(rectangle.indexCount(), 4);
}

void TestGeometry::drawRestoresClientState()
{
    ProbeRectangle rectangle(nullptr);
    rectangle.initialize();
    rectangle.draw();
    QOpenGLFunctions *gl = m_context.functions();
    QVERIFY(!gl->glIsEnabled(GL_VERTEX_ARRAY));
    QVERIFY(!gl->glIsEnabled(GL_TEXTURE_COORD_ARRAY));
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
    QTest::newRow("double box") << 1.0 << QRect(10, 8, 20, 15);
}

void TestGeometry::rectangleFillsUnitViewport()
{
    QFETCH(double, halfExtent);
    QFETCH(QRect, covered);

    const QSize size(40, 30);
    QOpenGLFramebufferObject target(size);
    QVERIFY(target.bind());
    QOpenGLFunctions *gl = m_context.functions();
    gl->glViewport(0, 0, size.width(), size.height());
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-halfExtent, halfExtent, -halfExtent, halfExtent, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3d(1, 1, 1);

    ProbeRectangle rectangle(nullptr);
    rectangle.initialize();
    rectangle.draw();
    const QImage frame = target.toImage();
    target.release();

    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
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
        ProbeRectangle rectangle(nullptr);
        // Without buffers a draw must not read client memory through null pointers.
        rectangle.draw();
        QCOMPARE(rectangle.indexCount(), 0);
    }
    QVERIFY(m_context.makeCurrent(&m_surface));
}

QTEST_MAIN(TestGeometry)
#include "tst_geometry.moc"
