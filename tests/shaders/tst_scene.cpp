// The scene shader against the real driver: the sources build, and rendered frames show
// what the scene promises (colour filter, alpha, repeatability, scale, tongue, goldens).
#include "BoundedWait.h"
#include "FrameDifference.h"
#include "ProgramFiles.h"
#include "SnakeFrame.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QStandardPaths>
#include <QtTest>

class TestScene : public QObject
{
    Q_OBJECT

private slots:
    void passesGlslValidator_data();
    void passesGlslValidator();
    void buildsInTheDriver();
    void filter_data();
    void filter();
    void filterScalesEachChannel();
    void alphaIsOne();
    void sameInputsGiveSameFrame();
    void widerFrameShowsMoreAtTheSides();
    void tongue_data();
    void tongue();
    void matchesGoldenFrame_data();
    void matchesGoldenFrame();
    void tileCoverageChangesNoPixel_data();
    void tileCoverageChangesNoPixel();
    void tileCoverageHoldsOverAWholeBodyWave_data();
    void tileCoverageHoldsOverAWholeBodyWave();
    void tileCoverageLeavesTheBackgroundOut();
};

namespace {

const QSize smallSize(192, 108);
const QColor noFilter = QColor::fromRgbF(1.0, 1.0, 1.0);

QString sourcePath(const QString &relative)
{
    return QStringLiteral(TARVELIN_SOURCE_DIR "/") + relative;
}

QImage frame(const QSize &size, float iTime, const QColor &filter = noFilter)
{
    return renderSnakeFrame(size, iTime, filter).convertToFormat(QImage::Format_ARGB32);
}

// Pixels whose red clearly leads green and blue: only the tongue is coloured like that.
int tonguePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 40 && qRed(pixel) > 1.3 * qGreen(pixel) && qRed(pixel) > qBlue(pixel))
                ++count;
        }
    }
    return count;
}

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

} // namespace

void TestScene::passesGlslValidator_data()
{
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("profile");
    // -d: without a version directive, check as desktop GLSL 1.10 (glslang's own default is ES 1.00).
    QTest::newRow("vertex, GLSL 1.10") << "vert" << "shaders/vertex.glsl" << QStringList{QStringLiteral("-d")};
    QTest::newRow("fragment, GLSL 1.10") << "frag" << "shaders/fragment.glsl" << QStringList{QStringLiteral("-d")};
    QTest::newRow("fragment, GLSL ES 1.00") << "frag" << "shaders/fragment.glsl" << QStringList();
}

void TestScene::passesGlslValidator()
{
    QFETCH(QString, stage);
    QFETCH(QString, file);
    QFETCH(QStringList, profile);

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("glslangValidator"));
    if (validator.isEmpty())
        QSKIP("glslangValidator is not installed (Debian package glslang-tools)");

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, profile + QStringList{QStringLiteral("-S"), stage, sourcePath(file)});
    QVERIFY2(finishWithin(process, bounds::toolMs), "glslangValidator did not end");
    const QString output = QString::fromUtf8(process.readAll());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(output));
}

void TestScene::buildsInTheDriver()
{
    QOpenGLContext context;
    QVERIFY(context.create());
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    QVERIFY(context.makeCurrent(&surface));
    qInfo("GL renderer: %s", reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));

    QOpenGLShaderProgram program;
    QVERIFY2(program.addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/vertex.glsl")),
             qPrintable(program.log()));
    QVERIFY2(program.addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/fragment.glsl")),
             qPrintable(program.log()));
    QVERIFY2(program.link(), qPrintable(program.log()));
    // Every uniform the view sets is really read by the shader.
    for (const char *name : {"iHeight", "iTime", "iWidth", "iRed", "iGreen", "iBlue", "iPass", "iTile", "iCoverage"})
        QVERIFY2(program.uniformLocation(name) >= 0, name);
    context.doneCurrent();
}

void TestScene::filter_data()
{
    QTest::addColumn<QColor>("filter");
    QTest::addColumn<bool>("keepGreenAndBlue");
    QTest::newRow("black filter") << QColor::fromRgbF(0.0, 0.0, 0.0) << false;
    QTest::newRow("cyan filter") << QColor::fromRgbF(0.0, 1.0, 1.0) << true;
}

void TestScene::filter()
{
    QFETCH(QColor, filter);
    QFETCH(bool, keepGreenAndBlue);

    const QImage unfiltered = frame(smallSize, 1.0f);
    const QImage filtered = frame(smallSize, 1.0f, filter);
    QCOMPARE(filtered.size(), smallSize);

    int litPixels = 0;
    for (int y = 0; y < smallSize.height(); ++y) {
        for (int x = 0; x < smallSize.width(); ++x) {
            const QRgb before = unfiltered.pixel(x, y);
            const QRgb after = filtered.pixel(x, y);
            QCOMPARE(qRed(after), 0);
            QCOMPARE(qGreen(after), keepGreenAndBlue ? qGreen(before) : 0);
            QCOMPARE(qBlue(after), keepGreenAndBlue ? qBlue(before) : 0);
            if (qGreen(before) > 0)
                ++litPixels;
        }
    }
    // The comparison means something only if the unfiltered frame has a picture.
    QVERIFY(litPixels > smallSize.width() * smallSize.height() / 2);
}

// A filter whose three fractions differ scales each channel of the unfiltered golden frame
// by its own fraction, so no channel can stand in for another.
void TestScene::filterScalesEachChannel()
{
    const QImage golden = QImage(sourcePath(QStringLiteral("tests/shaders/golden/scene-t1.png")))
                              .convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!golden.isNull());
    const double fractions[3] = {1.0, 0.5, 0.25};
    const QImage actual = frame(golden.size(), 1.0f, QColor::fromRgbF(fractions[0], fractions[1], fractions[2]));

    QImage expected(golden.size(), QImage::Format_ARGB32);
    for (int y = 0; y < golden.height(); ++y) {
        for (int x = 0; x < golden.width(); ++x) {
            const QRgb pixel = golden.pixel(x, y);
            expected.setPixel(x, y, qRgb(qRound(qRed(pixel) * fractions[0]), qRound(qGreen(pixel) * fractions[1]),
                                         qRound(qBlue(pixel) * fractions[2])));
        }
    }
    const FrameDifference difference = compareFrames(actual, expected);
    if (!difference.samePicture())
        actual.save(keptPicturePath(QStringLiteral("filtered-1-0.5-0.25.png")));
    QVERIFY2(difference.samePicture(),
             qPrintable(QStringLiteral("%1 pixels differ by more than 4 (largest %2) from the golden frame with its "
                                       "channels scaled by 1, 0.5 and 0.25")
                            .arg(difference.pixelsOverTolerance)
                            .arg(difference.largest)));
}

void TestScene::alphaIsOne()
{
    // With an alpha channel in the framebuffer, what the shader writes there shows in the grab.
    const QSurfaceFormat previous = QSurfaceFormat::defaultFormat();
    QSurfaceFormat withAlpha = previous;
    withAlpha.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(withAlpha);
    const QImage image = renderSnakeFrame(smallSize, 1.0f, noFilter);
    QSurfaceFormat::setDefaultFormat(previous);

    QVERIFY(image.hasAlphaChannel());
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        for (int x = 0; x < argb.width(); ++x)
            QCOMPARE(qAlpha(argb.pixel(x, y)), 255);
    }
}

void TestScene::sameInputsGiveSameFrame()
{
    QCOMPARE(frame(smallSize, 7.3f), frame(smallSize, 7.3f));
}

void TestScene::widerFrameShowsMoreAtTheSides()
{
    const QImage narrow = frame(QSize(160, 90), 1.0f);
    const QImage wide = frame(QSize(224, 90), 1.0f);
    QCOMPARE(wide.copy((224 - 160) / 2, 0, 160, 90), narrow);
    // The added sides are picture, not padding.
    QVERIFY(wide.copy(0, 0, 32, 90) != wide.copy(192, 0, 32, 90));
}

void TestScene::tongue_data()
{
    QTest::addColumn<float>("iTime");
    QTest::addColumn<bool>("out");
    QTest::newRow("in at the start") << 0.0f << false;
    QTest::newRow("in just before it starts out") << 0.5f << false;
    QTest::newRow("fully out") << 1.0f << true;
    QTest::newRow("out again one cycle later") << 5.19f << true;
    QTest::newRow("back in") << 2.0f << false;
}

void TestScene::tongue()
{
    QFETCH(float, iTime);
    QFETCH(bool, out);
    const int pixels = tonguePixels(frame(QSize(320, 180), iTime));
    if (out)
        QVERIFY2(pixels > 50, qPrintable(QString::number(pixels)));
    else
        QCOMPARE(pixels, 0);
}

void TestScene::matchesGoldenFrame_data()
{
    QTest::addColumn<float>("iTime");
    QTest::addColumn<QString>("golden");
    QTest::newRow("start, tongue in") << 0.0f << "scene-t0.png";
    QTest::newRow("tongue out") << 1.0f << "scene-t1.png";
    QTest::newRow("camera close, eye turned") << 23.6f << "scene-t23.6.png";
    QTest::newRow("camera far, foreground vines") << 39.0f << "scene-t39.png";
}

void TestScene::matchesGoldenFrame()
{
    QFETCH(float, iTime);
    QFETCH(QString, golden);

    const QImage expected(sourcePath(QStringLiteral("tests/shaders/golden/") + golden));
    QVERIFY2(!expected.isNull(), qPrintable(golden));
    const QImage actual = frame(expected.size(), iTime);

    const FrameDifference difference = compareFrames(actual, expected.convertToFormat(QImage::Format_ARGB32));
    const bool same = difference.samePicture();
    if (!same) {
        const QString base = keptPicturePath(golden);
        actual.save(QString(base).replace(QStringLiteral(".png"), QStringLiteral("-actual.png")));
        difference.picture.save(QString(base).replace(QStringLiteral(".png"), QStringLiteral("-difference.png")));
    }
    QVERIFY2(same, qPrintable(QStringLiteral("%1 pixels differ by more than 4 (largest %2); the frame and a "
                                             "difference picture are beside the test executable")
                                  .arg(difference.pixelsOverTolerance)
                                  .arg(difference.largest)));
}

void TestScene::tileCoverageChangesNoPixel_data()
{
    QTest::addColumn<float>("iTime");
    QTest::addColumn<QSize>("size");
    // Frames of every shape the view draws, a part tile at the edges included, with the
    // camera near and far and the tongue in and out.
    QTest::newRow("start, 16:9") << 0.0f << QSize(320, 180);
    QTest::newRow("tongue out, odd size") << 1.0f << QSize(203, 117);
    QTest::newRow("head turned, tall") << 5.23f << QSize(150, 240);
    QTest::newRow("camera close") << 23.6f << QSize(320, 180);
    QTest::newRow("camera far, wide") << 39.0f << QSize(400, 120);
    QTest::newRow("late") << 311.9f << QSize(256, 144);
}

// The view marches only the rays of tiles whose coverage says they may meet the snake; every
// other ray must have been a miss, so the frame is the one that marches every pixel.
void TestScene::tileCoverageChangesNoPixel()
{
    QFETCH(float, iTime);
    QFETCH(QSize, size);

    DirectDraw direct;
    QVERIFY(direct.built());
    const QImage everyPixel = direct.draw(size, iTime, 0);
    const QImage covered = frame(size, iTime);
    const FrameDifference difference = compareFrames(covered, everyPixel, 0);
    if (difference.largest != 0)
        difference.picture.save(keptPicturePath(QStringLiteral("coverage-%1.png").arg(double(iTime))));
    QVERIFY2(difference.largest == 0, qPrintable(QStringLiteral("%1 pixels differ, by up to %2")
                                                     .arg(difference.pixelsOverTolerance)
                                                     .arg(difference.largest)));
}

void TestScene::tileCoverageHoldsOverAWholeBodyWave_data()
{
    QTest::addColumn<float>("iTime");
    QTest::addColumn<QSize>("size");
    // The body's wave repeats every 2 pi / 0.3 of animation time; the coverage's bound on the
    // distance must hold at every phase of it, where the wave carries the body furthest from
    // the straight tube that the cheap distance is measured against.
    const double period = 2.0 * M_PI / 0.3;
    const int instants = 24;
    for (const QSize &size : {QSize(320, 180), QSize(203, 117), QSize(150, 240)}) {
        for (int i = 0; i < instants; ++i) {
            const float iTime = float(100.0 + period * i / instants);
            QTest::addRow("%dx%d at %.2f", size.width(), size.height(), double(iTime)) << iTime << size;
        }
    }
}

// The same check as above, at every phase of the body's wave.
void TestScene::tileCoverageHoldsOverAWholeBodyWave()
{
    tileCoverageChangesNoPixel();
}

// The coverage pays only if it leaves the tiles out where the snake is not.
void TestScene::tileCoverageLeavesTheBackgroundOut()
{
    DirectDraw direct;
    QVERIFY(direct.built());
    const QImage coverage = direct.draw(QSize(640, 360), 5.23f, 1);
    QCOMPARE(coverage.size(), QSize(80, 45));
    int marched = 0;
    for (int y = 0; y < coverage.height(); ++y) {
        for (int x = 0; x < coverage.width(); ++x)
            marched += qRed(coverage.pixel(x, y)) > 128 ? 1 : 0;
    }
    // At this moment the snake fills about a quarter of the frame.
    const double fraction = double(marched) / (coverage.width() * coverage.height());
    QVERIFY2(fraction > 0.1 && fraction < 0.5, qPrintable(QString::number(fraction)));
}

QTEST_MAIN(TestScene)
#include "tst_scene.moc"
