// The march's speed tricks against the full distance they stand in for. The march ends a
// ray that leaves a box around the snake, steps on cheaper distances away from the head and
// the body's scales, and leaves the head's relief out while a bound says the head is far.
// Each is true only for the snake's present shapes and motions; a change of the look that
// outgrows one (a wider sway, a longer tongue, a taller scale) fails here, at the point and
// the instant where the cheaper one oversteps, instead of clipping the picture unnoticed.
// The scene's own fragment shader is evaluated by the driver over lattices of points at
// many instants, with a probe main() of its own.
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QVector3D>
#include <QtTest>

#include <array>
#include <cmath>

namespace {

// The lattice: 96 x 64 points in x and y, 192 layers in z laid out in 16 columns of 12 rows.
constexpr int latticeX = 96;
constexpr int latticeY = 64;
constexpr int layerColumns = 16;
constexpr int layerRows = 12;
constexpr int latticeZ = layerColumns * layerRows;
const QSize target(latticeX * layerColumns, latticeY * layerRows);

struct Region
{
    const char *name;
    QVector3D low;
    QVector3D high;
};

// Around the whole snake and beyond the box on every side but the far end, which is open;
// and close around the head and the tongue, where the bounds are tight.
const Region regions[] = {
    {"around the snake", QVector3D(-10.0f, -7.0f, -8.0f), QVector3D(10.0f, 7.0f, 62.0f)},
    {"around the head", QVector3D(-4.0f, -3.0f, -6.5f), QVector3D(4.0f, 3.0f, 3.0f)},
};

// A full cycle of the body's wave and the head's sway (20.9 units of time), the tongue out
// (1.0 and 5.19) and in, and a few instants of the tongue's flicker.
const float instants[] = {0.0f,  1.0f,  1.9f,  3.3f,  5.19f, 6.4f,  7.3f,  9.6f,
                          10.47f, 12.1f, 14.5f, 15.7f, 16.8f, 18.4f, 19.9f, 23.6f};

struct Check
{
    const char *what;
    int pass;
    int channel;
    // How much a driver's rounding may leave where the two are meant to be equal, or how far
    // the value may go where the bound is looser by design.
    float tolerance;
};

const Check checks[] = {
    {"GetDistFar, where the march steps on it, is never farther than GetDist", 0, 0, 1e-4f},
    {"GetDistBody is never farther than GetDist", 0, 1, 1e-4f},
    {"GetDistBehind, behind the neck, is never farther than GetDist", 0, 2, 1e-4f},
    {"the bare head's bound is never farther than the head", 0, 3, 1e-4f},
    {"outside the box that ends a ray, GetDist stays at SURF_DIST or more", 1, 0, 0.0f},
    {"no scale rises above the plain tube by SCALES_NEAR or more", 1, 1, 0.0f},
    {"where GetDistFar may end a ray on a surface, GetDist is on it too", 1, 2, 1e-4f},
    {"where GetDistBody may end a ray on a surface, GetDist is on it too", 1, 3, 1e-4f},
    // Where the body's wave fades in behind the neck, the room may reach into the body, but
    // less deep than its thinnest part (a radius of 0.84): the cone's next step then lands
    // inside and the tile is marched. Without the slack it reaches 1.3 deep, through the side.
    {"the room the coverage's cone takes as free never reaches through the body", 2, 0, 0.8f},
};

// The worst overstep of one check, and where and when it happened.
struct Worst
{
    float over = -std::numeric_limits<float>::infinity();
    QVector3D point;
    float iTime = 0.0f;
    const char *region = "";
};

QVector3D jitterFor(int sample)
{
    // A low-discrepancy sequence, so that each instant looks between the points of the others.
    const auto fraction = [](double x) { return float(x - std::floor(x)); };
    return QVector3D(fraction(0.5 + sample * 0.8191725133961645), fraction(0.5 + sample * 0.6710436067037893),
                     fraction(0.5 + sample * 0.5497004779019703));
}

QVector3D latticePoint(const Region &region, const QVector3D &jitter, int x, int y)
{
    const QVector3D index(x % latticeX, y % latticeY, (y / latticeY) * layerColumns + x / latticeX);
    const QVector3D cells(latticeX, latticeY, latticeZ);
    return region.low + (index + jitter) / cells * (region.high - region.low);
}

} // namespace

class TestMarchBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cheaperNeverOversteps_data();
    void cheaperNeverOversteps();

private:
    bool buildProgram();
    // Draws one pass over the lattice and keeps each channel's worst value.
    bool probe(const Region &region, float iTime, const QVector3D &jitter, int pass);

    QOpenGLContext m_context;
    QOffscreenSurface m_surface;
    QOpenGLShaderProgram m_program;
    QScopedPointer<QOpenGLFramebufferObject> m_target;
    std::array<Worst, std::size(checks)> m_worst;
};

bool TestMarchBounds::buildProgram()
{
    QFile scene(QStringLiteral(":/fragment.glsl"));
    QFile probe(QStringLiteral(":/probe/marchbounds.glsl"));
    if (!scene.open(QIODevice::ReadOnly) || !probe.open(QIODevice::ReadOnly))
        return false;
    QByteArray source = scene.readAll();
    const QByteArray sceneMain("void main()");
    if (source.count(sceneMain) != 1)
        return false;
    source.replace(sceneMain, "void sceneMain()");
    source += '\n' + probe.readAll();

    return m_program.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                             "attribute vec2 corner;\n"
                                             "void main() { gl_Position = vec4(corner, 0.0, 1.0); }\n")
        && m_program.addShaderFromSourceCode(QOpenGLShader::Fragment, source) && m_program.link();
}

void TestMarchBounds::initTestCase()
{
    QVERIFY(m_context.create());
    m_surface.setFormat(m_context.format());
    m_surface.create();
    QVERIFY(m_context.makeCurrent(&m_surface));
    QVERIFY2(buildProgram(), qPrintable(m_program.log()));

    QOpenGLFramebufferObjectFormat format;
    format.setInternalTextureFormat(GL_RGBA32F);
    m_target.reset(new QOpenGLFramebufferObject(target, format));
    QVERIFY2(m_target->isValid(), "no floating-point framebuffer");

    int sample = 0;
    for (const Region &region : regions) {
        for (const float iTime : instants) {
            const QVector3D jitter = jitterFor(sample++);
            for (int pass = 0; pass < 3; ++pass)
                QVERIFY2(probe(region, iTime, jitter, pass), "the probe could not be drawn");
        }
    }
}

void TestMarchBounds::cleanupTestCase()
{
    if (!m_context.makeCurrent(&m_surface))
        return;
    m_target.reset();
    m_program.removeAllShaders();
    m_context.doneCurrent();
}

bool TestMarchBounds::probe(const Region &region, float iTime, const QVector3D &jitter, int pass)
{
    QOpenGLExtraFunctions *gl = m_context.extraFunctions();
    if (!m_target->bind() || !m_program.bind())
        return false;
    gl->glViewport(0, 0, target.width(), target.height());
    m_program.setUniformValue("iTime", iTime);
    m_program.setUniformValue("probeLow", region.low);
    m_program.setUniformValue("probeHigh", region.high);
    m_program.setUniformValue("probeLattice", QVector3D(latticeX, latticeY, latticeZ));
    m_program.setUniformValue("probeLayers", float(layerColumns));
    m_program.setUniformValue("probeJitter", jitter);
    m_program.setUniformValue("probePass", float(pass));
    static const GLfloat corners[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    m_program.enableAttributeArray("corner");
    m_program.setAttributeArray("corner", corners, 2);
    gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_program.disableAttributeArray("corner");
    m_program.release();

    QVector<float> values(target.width() * target.height() * 4);
    gl->glReadPixels(0, 0, target.width(), target.height(), GL_RGBA, GL_FLOAT, values.data());
    m_target->release();
    if (gl->glGetError() != GL_NO_ERROR)
        return false;

    for (int y = 0; y < target.height(); ++y) {
        for (int x = 0; x < target.width(); ++x) {
            const float *pixel = values.constData() + 4 * (y * target.width() + x);
            for (size_t i = 0; i < std::size(checks); ++i) {
                if (checks[i].pass != pass)
                    continue;
                const float over = pixel[checks[i].channel];
                Worst &worst = m_worst[i];
                // A NaN is as much a fault as an overstep.
                if (over > worst.over || std::isnan(over)) {
                    worst = {std::isnan(over) ? std::numeric_limits<float>::infinity() : over,
                             latticePoint(region, jitter, x, y), iTime, region.name};
                }
            }
        }
    }
    return true;
}

void TestMarchBounds::cheaperNeverOversteps_data()
{
    QTest::addColumn<int>("check");
    for (size_t i = 0; i < std::size(checks); ++i)
        QTest::newRow(checks[i].what) << int(i);
}

void TestMarchBounds::cheaperNeverOversteps()
{
    QFETCH(int, check);
    const Worst &worst = m_worst[size_t(check)];
    // The margin, for whoever changes the look next.
    qInfo("largest value: %g", double(worst.over));
    QVERIFY2(worst.over <= checks[check].tolerance,
             qPrintable(QStringLiteral("overstepped by %1 at (%2, %3, %4), %5, at iTime %6")
                            .arg(double(worst.over))
                            .arg(double(worst.point.x()))
                            .arg(double(worst.point.y()))
                            .arg(double(worst.point.z()))
                            .arg(QLatin1String(worst.region))
                            .arg(double(worst.iTime))));
}

QTEST_MAIN(TestMarchBounds)
#include "tst_marchbounds.moc"
