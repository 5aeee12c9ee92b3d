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

// Frames are judged in three ways: bit for bit against another frame of the same run, by counting
// pixels of a colour, and within a tolerance against stored golden pictures. Only the last depends
// on files in the source tree.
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
};

namespace {

const QSize smallSize(192, 108);
const QColor noFilter = QColor::fromRgbF(1.0, 1.0, 1.0);

// The macro must expand to a string literal, since it is joined to the slash at compile time.
QString sourcePath(const QString &relative)
{
    return QStringLiteral(TARVELIN_SOURCE_DIR "/") + relative;
}

// One pixel format for all frames, so that whole images can be compared with each other and with
// converted golden pictures.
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
            // For example, (60, 40, 30) counts, since 60 is above 1.3 * 40 = 52, while (60, 50,
            // 30) does not, since 1.3 * 50 = 65. The floor of 40 keeps out near-black pixels,
            // where a step or two of rounding could tip the ratio.
            if (qRed(pixel) > 40 && qRed(pixel) > 1.3 * qGreen(pixel) && qRed(pixel) > qBlue(pixel))
                ++count;
        }
    }
    return count;
}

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
    // Both output streams are merged, so that the validator's messages reach the failure text
    // whichever stream they are written to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The options come before the stage and the file, as in: -d -S vert, then the path of
    // vertex.glsl.
    process.start(validator, profile + QStringList{QStringLiteral("-S"), stage, sourcePath(file)});
    QVERIFY2(finishWithin(process, bounds::toolMs), "glslangValidator did not end");
    const QString output = QString::fromUtf8(process.readAll());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, qPrintable(output));
}

void TestScene::buildsInTheDriver()
{
    QOpenGLContext context;
    QVERIFY(context.create());
    QOffscreenSurface surface;
    // The surface takes the format the context really got, not the one asked for, since the two
    // must be compatible for makeCurrent to succeed.
    surface.setFormat(context.format());
    surface.create();
    QVERIFY(context.makeCurrent(&surface));
    qInfo("GL renderer: %s", reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER)));

    QOpenGLShaderProgram program;
    QVERIFY2(program.addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/vertex.glsl")),
             qPrintable(program.log()));
    QVERIFY2(program.addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/fragment.glsl")),
             qPrintable(program.log()));
    // Uniform locations exist only in a linked program, so this comes before the lookups below. A
    // uniform that the linker drops as unused has the location -1.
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
    // Fractions of only 0 and 1 leave nothing to round, which is why these rows can demand exact
    // channel values. Fractions in between are checked in filterScalesEachChannel().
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

    // Counts pixels with some green before filtering; more than 10368 of the 20736 are required.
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
    // The golden picture belongs to iTime 1.0, so the filtered frame below must be drawn at that
    // same instant.
    const QImage golden = QImage(sourcePath(QStringLiteral("tests/shaders/golden/scene-t1.png")))
                              .convertToFormat(QImage::Format_ARGB32);
    QVERIFY(!golden.isNull());
    const double fractions[3] = {1.0, 0.5, 0.25};
    const QImage actual = frame(golden.size(), 1.0f, QColor::fromRgbF(fractions[0], fractions[1], fractions[2]));

    QImage expected(golden.size(), QImage::Format_ARGB32);
    for (int y = 0; y < golden.height(); ++y) {
        for (int x = 0; x < golden.width(); ++x) {
            const QRgb pixel = golden.pixel(x, y);
            // A golden pixel of (200, 100, 80) becomes (200, 50, 20).
            expected.setPixel(x, y, qRgb(qRound(qRed(pixel) * fractions[0]), qRound(qGreen(pixel) * fractions[1]),
                                         qRound(qBlue(pixel) * fractions[2])));
        }
    }
    // The golden channels were already rounded to 8 bits before being scaled here, so the result
    // can differ slightly from the shader's own; hence a tolerance and not equality.
    const FrameDifference difference = compareFrames(actual, expected);
    // The picture is saved before the check, because a failing QVERIFY2 returns from the function
    // at once.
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
    // Only the alpha size changes; the rest of the default format is kept.
    QSurfaceFormat withAlpha = previous;
    withAlpha.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(withAlpha);
    // Calls the renderer directly, since frame() converts to a format with alpha and would make
    // the hasAlphaChannel() check below pass for any grab.
    const QImage image = renderSnakeFrame(smallSize, 1.0f, noFilter);
    // Restored before the first check that can return, so that a failure here does not change the
    // format for the tests that follow.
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
    // The wide frame adds (224 - 160) / 2 = 32 columns on each side, so its columns 32 to 191 must
    // equal the narrow frame exactly. This holds only while the height alone sets the picture's
    // scale.
    QCOMPARE(wide.copy((224 - 160) / 2, 0, 160, 90), narrow);
    // The added sides are picture, not padding.
    QVERIFY(wide.copy(0, 0, 32, 90) != wide.copy(192, 0, 32, 90));
}

void TestScene::tongue_data()
{
    QTest::addColumn<float>("iTime");
    QTest::addColumn<bool>("out");
    // The rows at 0.5 and 2.0 enclose the one at 1.0, so a tongue that starts too early or stays
    // out too long fails. The later row lies 4.19 units after the first time out.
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
    // The two limits are apart on purpose: a visible tongue needs more than 50 pixels, while a
    // hidden one allows not a single pixel of its colour.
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
    // The golden picture sets the size of the frame, so the two can be compared pixel by pixel
    // whatever size it was stored at.
    const QImage actual = frame(expected.size(), iTime);

    const FrameDifference difference = compareFrames(actual, expected.convertToFormat(QImage::Format_ARGB32));
    const bool same = difference.samePicture();
    if (!same) {
        const QString base = keptPicturePath(golden);
        // Works on a copy, because replace() changes the string in place and the next line needs
        // the base name again. From scene-t1.png come scene-t1-actual.png and
        // scene-t1-difference.png.
        actual.save(QString(base).replace(QStringLiteral(".png"), QStringLiteral("-actual.png")));
        difference.picture.save(QString(base).replace(QStringLiteral(".png"), QStringLiteral("-difference.png")));
    }
    QVERIFY2(same, qPrintable(QStringLiteral("%1 pixels differ by more than 4 (largest %2); the frame and a "
                                             "difference picture are beside the test executable")
                                  .arg(difference.pixelsOverTolerance)
                                  .arg(difference.largest)));
}

// Offscreen surfaces and OpenGL contexts need a GUI application object, which the guiless variant
// of this macro would not create.
QTEST_MAIN(TestScene)
#include "tst_scene.moc"
