// Where OpenGL cannot draw the scene: the real program, on the test X server, in the three
// situations that leave it without the scene. Every window shows the still picture and says
// why, the log names what is missing, and input, the clipboard and the host work as with
// the scene itself.
#include "BoundedWait.h"
#include "ColourSwatch.h"
#include "DesktopProbe.h"
#include "ProgramFiles.h"
#include "SceneFault.h"
#include "XServer.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const int startBoundMs = bounds::programMs;
const QRect hostGeometry(60, 40, 200, 150);
constexpr quint32 hostBackground = 0x0000ff;

// Mesa held to OpenGL 1.1, with the extensions through which the toolkit would still find
// shader programs and framebuffer objects taken away: the software OpenGL a Windows machine
// without a vendor's driver offers.
const QStringList openGl11 = {
    QStringLiteral("MESA_GL_VERSION_OVERRIDE=1.1"),
    QStringLiteral("MESA_EXTENSION_OVERRIDE=-GL_ARB_shader_objects -GL_ARB_vertex_shader -GL_ARB_fragment_shader "
                   "-GL_ARB_shading_language_100 -GL_ARB_framebuffer_object -GL_EXT_framebuffer_object"),
};
const QStringList takenAway = {
    QStringLiteral("GL_ARB_shader_objects"), QStringLiteral("GL_ARB_vertex_shader"),
    QStringLiteral("GL_ARB_fragment_shader"), QStringLiteral("GL_ARB_shading_language_100"),
    QStringLiteral("GL_ARB_framebuffer_object"), QStringLiteral("GL_EXT_framebuffer_object"),
};

struct Situation
{
    QString program;
    // NAME=value, added to the program's environment.
    QStringList environment;
    // What the log must say, and the notice on the screen.
    QString log;
    QString notice;
};

int distinctColours(const QImage &image)
{
    return colourCount(image.convertToFormat(QImage::Format_RGB32));
}

// The picture through the default cyan filter: thousands of shades of green and blue and
// no red. Only the picture's upper part is looked at: at first the notice, whose grey
// letters no filter touches, stands at the bottom.
QString stillVerdict(const QImage &image)
{
    if (image.isNull())
        return QStringLiteral("no picture");
    const QImage upper = image.convertToFormat(QImage::Format_RGB32).copy(0, 0, image.width(), image.height() * 3 / 4);
    int red = 0;
    int green = 0;
    int blue = 0;
    for (int y = 0; y < upper.height(); ++y) {
        for (int x = 0; x < upper.width(); ++x) {
            red = qMax(red, qRed(upper.pixel(x, y)));
            green = qMax(green, qGreen(upper.pixel(x, y)));
            blue = qMax(blue, qBlue(upper.pixel(x, y)));
        }
    }
    const int colours = distinctColours(upper);
    if (colours < 1000 || red > 0 || green < 128 || blue < 64)
        return QStringLiteral("%1 colours, peaks r %2 g %3 b %4").arg(colours).arg(red).arg(green).arg(blue);
    return QString();
}

// The words tesseract reads in a band at the bottom of a picture, light letters on dark.
QString noticeRead(const QString &picture)
{
    const QString band = picture + QStringLiteral(".notice.png");
    const QImage image(picture);
    if (image.isNull())
        return QString();
    const int height = qMax(24, image.height() / 12);
    const QString crop = QStringLiteral("%1x%2+0+%3").arg(image.width()).arg(height).arg(image.height() - height);
    runWithin(QStringLiteral("convert"),
              {picture, QStringLiteral("-crop"), crop, QStringLiteral("+repage"), QStringLiteral("-colorspace"),
               QStringLiteral("Gray"), QStringLiteral("-negate"), QStringLiteral("-resize"), QStringLiteral("300%"), band},
              QProcessEnvironment::systemEnvironment());
    return QString::fromUtf8(runWithin(QStringLiteral("tesseract"),
                                       {band, QStringLiteral("-"), QStringLiteral("--psm"), QStringLiteral("7"),
                                        QStringLiteral("-l"), QStringLiteral("eng")},
                                       QProcessEnvironment::systemEnvironment()))
        .simplified();
}

// The lines of the dialog from top to bottom, as tesseract reads them off the screen. The
// tune's notes are no letters, and the OK button's icon runs into its word in a reading.
const QStringList dialogLines = {
    QStringLiteral("Built (today|yesterday|on)\\b.*\\b(19|20)\\d\\d\\b"),
    QStringLiteral("Running on .+ using \\d+ threads?"),
    QStringLiteral("Colou?r filter:?"),
    QStringLiteral("Recommended tune"),
    QStringLiteral("About"),
};

// Empty when one of a few readings of the picture finds every line, each after the one
// before; else the last reading.
QString dialogTextsMismatch(const QString &shot)
{
    const QString enlarged = shot + QStringLiteral(".read.png");
    QString reading;
    for (const int scale : {300, 400, 200}) {
        runWithin(QStringLiteral("convert"),
                  {shot, QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-resize"),
                   QStringLiteral("%1%").arg(scale), enlarged},
                  QProcessEnvironment::systemEnvironment());
        const QStringList lines = QString::fromUtf8(runWithin(QStringLiteral("tesseract"),
                                                              {enlarged, QStringLiteral("-"), QStringLiteral("--psm"),
                                                               QStringLiteral("4"), QStringLiteral("-l"),
                                                               QStringLiteral("eng")},
                                                              QProcessEnvironment::systemEnvironment()))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        int next = 0;
        for (const QString &line : lines) {
            if (next < dialogLines.size() && QRegularExpression(dialogLines.at(next)).match(line).hasMatch())
                ++next;
        }
        if (next == dialogLines.size())
            return QString();
        reading = lines.join(QStringLiteral(" | "));
    }
    return reading;
}

// Pixels of the picture through the cyan filter, which the dialog's own greys and the
// swatch's plain cyan are not.
int filteredPicturePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qRed(pixel) <= 8 && qGreen(pixel) > 16 && qBlue(pixel) > 16 && (pixel & 0xffffff) != 0x00ffff;
        }
    }
    return count;
}

QString keptShot(const QString &what)
{
    return keptPicturePath(QStringLiteral("%1-%2.png").arg(what, QString::fromLatin1(QTest::currentDataTag())));
}

} // namespace

Q_DECLARE_METATYPE(Situation)

class TestStillPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void openGl11LacksShadersAndFramebuffers();
    void saverShowsTheStill_data();
    void saverShowsTheStill();
    void dialogShowsTheStill_data();
    void dialogShowsTheStill();
    void previewShowsTheStillInItsHost_data();
    void previewShowsTheStillInItsHost();

private:
    void situations();
    void start(QProcess &process, const Situation &situation, const QStringList &arguments);
    void checkLog(const Situation &situation);

    QScopedPointer<DesktopProbe> m_desktop;
    QScopedPointer<XServer> m_x;
    QScopedPointer<QTemporaryDir> m_folder;
};

void TestStillPicture::initTestCase()
{
    m_desktop.reset(new DesktopProbe(qEnvironmentVariable("DISPLAY")));
    m_x.reset(new XServer);
    QVERIFY2(m_x->isValid(), "no X server in DISPLAY");
    for (const char *tool : {"glxinfo", "tesseract", "convert"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is not installed (tools/install-deps.sh test)").arg(QLatin1String(tool))));
    }
}

void TestStillPicture::init()
{
    // A folder of the test's own for each run: the program's copy, its log and settings,
    // and the user's own settings folder.
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
}

void TestStillPicture::situations()
{
    QTest::addColumn<Situation>("situation");
    QTest::newRow("no OpenGL for the toolkit")
        << Situation{QStringLiteral(TARVELIN_BINARY), {QStringLiteral("QT_XCB_GL_INTEGRATION=none")},
                     QStringLiteral("^The scene cannot be drawn here; missing: an OpenGL context \\(none could be made\\)\\. "
                                    "OpenGL vendor, renderer and version unknown\\. [^\\n]+: no\\.\\n$"),
                     QStringLiteral("OpenGL is not available here: a still picture is shown")};
    QTest::newRow("OpenGL 1.1 without shaders")
        << Situation{QStringLiteral(TARVELIN_BINARY), openGl11,
                     QStringLiteral("^The scene cannot be drawn here; missing: OpenGL 2\\.0 \\(the context offers 1\\.1\\), "
                                    "shader programs, framebuffer objects\\. OpenGL vendor \"[^\"]+\", renderer \"[^\"]+\", "
                                    "version \"1\\.1[^\"]*\"\\. [^\\n]+: no\\.\\n$"),
                     QStringLiteral("OpenGL 2.0 is not available here \\(.+ 1\\.1.*\\): a still picture is shown")};
    QTest::newRow("scene's shaders do not build")
        << Situation{QStringLiteral(TARVELIN_BROKEN_BINARY), {},
                     // The compiler's own message, as the view's own build gives it.
                     QStringLiteral("\\berror\\b"),
                     QStringLiteral("The scene's shaders do not build here \\(.+\\): a still picture is shown")};
}

void TestStillPicture::start(QProcess &process, const Situation &situation, const QStringList &arguments)
{
    const QString copy = copyProgramInto(m_folder->path(), situation.program);
    QVERIFY(!copy.isEmpty());
    QProcessEnvironment environment = m_desktop->environment();
    environment.insert(QStringLiteral("HOME"), m_folder->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder->filePath(QStringLiteral("config")));
    for (const QString &variable : situation.environment)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(copy, arguments);
    QVERIFY2(process.waitForStarted(bounds::toolMs), qPrintable(process.errorString()));
}

void TestStillPicture::checkLog(const Situation &situation)
{
    const QString log = QString::fromUtf8(fileContents(shaderLogFile(m_folder->path())));
    QVERIFY2(QRegularExpression(situation.log).match(log).hasMatch(),
             qPrintable(QStringLiteral("Tarvelin.log holds: \"%1\"").arg(log)));
}

// The second row is made with Mesa's settings: they must take away what the row says.
void TestStillPicture::openGl11LacksShadersAndFramebuffers()
{
    QProcessEnvironment environment = m_desktop->environment();
    for (const QString &variable : openGl11)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    const QString info = QString::fromLocal8Bit(runWithin(QStringLiteral("glxinfo"), {}, environment));
    QVERIFY2(info.contains(QStringLiteral("OpenGL version string: 1.1 ")), "glxinfo shows no OpenGL 1.1");
    // The compatibility profile's extensions, up to the OpenGL ES profile's.
    const QString extensions = info.section(QStringLiteral("OpenGL version string:"), 1)
                                   .section(QStringLiteral("OpenGL ES profile"), 0, 0);
    QVERIFY2(extensions.count(QStringLiteral("GL_")) > 20, "glxinfo lists no extensions");
    for (const QString &extension : takenAway) {
        QVERIFY2(!QRegularExpression(QStringLiteral("\\b%1\\b").arg(extension)).match(extensions).hasMatch(),
                 qPrintable(extension + QStringLiteral(" is still there")));
    }
}

void TestStillPicture::saverShowsTheStill_data()
{
    situations();
}

void TestStillPicture::saverShowsTheStill()
{
    QFETCH(Situation, situation);
    QProcess saver;
    const ProcessStopper stopper(saver);
    m_desktop->moveTo(QPoint(100, 100));
    start(saver, situation, {QStringLiteral("/s")});
    if (QTest::currentTestFailed())
        return;
    TRY_VERIFY_WITHIN(!m_desktop->visibleWindows(saver.processId()).isEmpty(), startBoundMs, "the saver's window");
    checkLog(situation);

    const QString shot = keptShot(QStringLiteral("saver"));
    QString verdict;
    TRY_VERIFY_WITHIN((verdict = stillVerdict(m_desktop->screenshotOfScreen(shot))).isEmpty(), startBoundMs,
                      QStringLiteral("the still picture through the cyan filter on the screen (%1)").arg(verdict));
    const QString notice = noticeRead(shot);
    QVERIFY2(QRegularExpression(situation.notice).match(notice).hasMatch(),
             qPrintable(QStringLiteral("the notice reads \"%1\"").arg(notice)));

    // S copies what is shown, and the saver keeps running.
    m_desktop->clearClipboard();
    m_desktop->key(QStringLiteral("s"));
    TRY_VERIFY_WITHIN(m_desktop->clipboardTargets().contains(QStringLiteral("image/png")), startBoundMs,
                      "a PNG image on the clipboard after S");
    const QImage copied = QImage::fromData(m_desktop->clipboard(QStringLiteral("image/png")), "PNG");
    QCOMPARE(copied.size(), m_desktop->screens().constFirst().size());
    verdict = stillVerdict(copied);
    QVERIFY2(verdict.isEmpty(), qPrintable(QStringLiteral("the copy: ") + verdict));
    copied.save(keptShot(QStringLiteral("saver-copy")));
    QVERIFY2(saver.state() == QProcess::Running, "the saver did not keep running after S");

    m_desktop->click();
    QVERIFY2(waitForExit(saver, startBoundMs), "a click did not end the saver");
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
}

void TestStillPicture::dialogShowsTheStill_data()
{
    situations();
}

void TestStillPicture::dialogShowsTheStill()
{
    QFETCH(Situation, situation);
    QProcess settings;
    const ProcessStopper stopper(settings);
    start(settings, situation, {QStringLiteral("/c")});
    if (QTest::currentTestFailed())
        return;
    TRY_VERIFY_WITHIN(!m_desktop->visibleWindows(settings.processId()).isEmpty(), startBoundMs, "the settings dialog");
    const qulonglong dialog = m_desktop->visibleWindows(settings.processId()).constFirst();
    QCOMPARE(m_desktop->title(dialog), QStringLiteral("Settings"));
    checkLog(situation);

    // The dialog whole as its user sees it: the swatch in the stored colour, the preview
    // showing the still through it over a good part of the window, the texts read in order.
    const QString shot = keptShot(QStringLiteral("settings"));
    TRY_VERIFY_WITHIN(!swatchIn(m_desktop->screenshot(dialog, shot), QColor(Qt::cyan), 40, 8).isNull(), startBoundMs,
                      "the swatch in the stored cyan");
    const QImage image(shot);
    QVERIFY2(filteredPicturePixels(image) > image.width() * image.height() / 4, "no picture in the dialog's preview");
    const QString mismatch = dialogTextsMismatch(shot);
    QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("the dialog's texts, read: ") + mismatch));

    m_desktop->focus(dialog);
    m_desktop->key(QStringLiteral("Escape"));
    QVERIFY2(waitForExit(settings, startBoundMs), "Escape did not end the dialog");
    QCOMPARE(settings.exitStatus(), QProcess::NormalExit);
    QCOMPARE(settings.exitCode(), 0);
    QCOMPARE(storedColor(settingsFile(m_folder->path())), QStringLiteral("#00ffff"));
}

void TestStillPicture::previewShowsTheStillInItsHost_data()
{
    situations();
}

void TestStillPicture::previewShowsTheStillInItsHost()
{
    QFETCH(Situation, situation);
    XServer &x = *m_x;
    const xcb_window_t host = x.newId();
    x.createWindow(host, hostGeometry, hostBackground);
    QProcess preview;
    const ProcessStopper stopper(preview);
    start(preview, situation, {QStringLiteral("/p"), QString::number(host)});
    if (QTest::currentTestFailed())
        return;

    TRY_COMPARE_WITHIN(x.children(host).size(), 1, startBoundMs, "the preview in its host");
    const xcb_window_t view = x.children(host).constFirst();
    TRY_COMPARE_WITHIN(x.geometry(view).rect, QRect(QPoint(0, 0), hostGeometry.size()), startBoundMs,
                       "the preview at its host's size");
    checkLog(situation);
    QString verdict;
    TRY_VERIFY_WITHIN((verdict = stillVerdict(x.grab(host))).isEmpty(), startBoundMs,
                      QStringLiteral("the still picture in the host (%1)").arg(verdict));
    x.grab(host).save(keptShot(QStringLiteral("preview")));
    QVERIFY2(m_desktop->visibleWindows(preview.processId()).isEmpty(), "the preview showed a window of its own");

    // It follows its host's size, and ends with it.
    const QSize larger(240, 180);
    x.resize(host, larger);
    TRY_COMPARE_WITHIN(x.geometry(view).rect, QRect(QPoint(0, 0), larger), startBoundMs,
                       "the preview at its host's new size");
    x.destroy(host);
    QVERIFY2(waitForExit(preview, startBoundMs), "the preview outlived its host");
    QCOMPARE(preview.exitStatus(), QProcess::NormalExit);
    QCOMPARE(preview.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestStillPicture)
#include "tst_stillpicture.moc"
