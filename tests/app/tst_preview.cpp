// Preview mode as its hosts see it: Tarvelin runs as a real process with the id of a
// window that the test makes on the X server. XScreenSaver, which starts it the same way
// with options of its own, has tst_xscreensaver.

#include "BoundedWait.h"
#include "ErrorPipe.h"
#include "ProgramFiles.h"
#include "QtPreview.h"
#include "SceneFault.h"
#include "XServer.h"

#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Start-up, the shader build and a first frame on a busy machine with software OpenGL.
constexpr int startBoundMs = bounds::programMs;
// The preview follows its host at once and checks it once a second besides; these bounds
// only say that it does not wait for ever. How quickly it ends is tarvelin-responsiveness's
// to measure.
constexpr int hostGoneBoundMs = bounds::programMs;

const QRect hostGeometry(100, 80, 160, 120);
// Pure blue: wherever the host shows through, the red-filtered scene cannot be.
constexpr quint32 hostBackground = 0x0000ff;

// Keeps what a host showed beside the test, for a person to look at.
void savePicture(const QImage &image, const QString &name)
{
    image.save(keptPicturePath(QStringLiteral("preview-%1.png").arg(name)));
}

int runCommand(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!finishWithin(process, bounds::toolMs) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

} // namespace

enum class HandleCase { Text, NoArgument, DestroyedWindow, Beyond32Bits, InputOnly };
Q_DECLARE_METATYPE(HandleCase)

class TestPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsInsideHost_data();
    void drawsInsideHost();
    void followsHostWhileTheGuiThreadIsHeld();
    void inputDoesNotEndPreview();
    void endsWithoutHost_data();
    void endsWithoutHost();
    void endsWhenHostIdIsReused();
    void endsCleanlyOnSignal_data();
    void endsCleanlyOnSignal();

private:
    // A copy of Tarvelin whose settings file sets the colour filter to pure red.
    static QString installTarvelin(const QString &folder);
    void startPreview(QProcess &process, const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // Waits until the view lives in the host, fills it and shows the scene.
    void waitForView(XServer &x, xcb_window_t host, const QSize &size, xcb_window_t *view);
    void endWithHost(XServer &x, xcb_window_t host, QProcess &process);
    // A new host window with a preview running in it, shown and drawing.
    xcb_window_t startInNewHost(QProcess &process, xcb_window_t *view);

    QTemporaryDir m_folder;
    QString m_program;
    QScopedPointer<XServer> m_x;
};

QString TestPreview::installTarvelin(const QString &folder)
{
    const QString program = copyProgramInto(folder);
    if (program.isEmpty())
        return QString();
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                              | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QFile settings(settingsFile(folder));
    if (!settings.open(QIODevice::WriteOnly))
        return QString();
    settings.write("[General]\nColor=#ff0000\n");
    return program;
}

void TestPreview::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_program = installTarvelin(m_folder.path());
    QVERIFY(!m_program.isEmpty());
    // One connection for the whole run: an X server that loses its last client resets
    // itself and drops connections that arrive meanwhile.
    m_x.reset(new XServer);
    QVERIFY2(m_x->isValid(), "no X server in DISPLAY");
}

void TestPreview::startPreview(QProcess &process, const QStringList &arguments,
                               const QProcessEnvironment &environment)
{
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(m_program, arguments);
    QVERIFY2(process.waitForStarted(bounds::toolMs), qPrintable(process.errorString()));
}

void TestPreview::waitForView(XServer &x, xcb_window_t host, const QSize &size, xcb_window_t *view)
{
    TRY_COMPARE_WITHIN(x.children(host).size(), 1, startBoundMs, "the view inside its host");
    *view = x.children(host).constFirst();
    // The toolkit sends its own geometry late when the first frame is slow to build.
    TRY_COMPARE_WITHIN(x.geometry(*view).rect, QRect(QPoint(0, 0), size), startBoundMs, "the view at its host's size");
    QCOMPARE(x.geometry(*view).border, 0);
    QString fault;
    TRY_VERIFY_WITHIN((fault = sceneFault(x.grab(host))).isEmpty(), startBoundMs,
                      QStringLiteral("the scene in its host; ") + fault);
    // The still picture comes first and stands still; the live scene moves. The cases go on
    // once the view draws, with the driver's start behind it.
    const QImage still = x.grab(host);
    TRY_VERIFY_WITHIN(x.grab(host) != still, startBoundMs, "the live scene moving in its host");
}

xcb_window_t TestPreview::startInNewHost(QProcess &process, xcb_window_t *view)
{
    XServer &x = *m_x;
    const xcb_window_t host = x.newId();
    x.createWindow(host, hostGeometry, hostBackground);
    startPreview(process, {QStringLiteral("/p"), QString::number(host)});
    if (QTest::currentTestFailed())
        return host;
    waitForView(x, host, hostGeometry.size(), view);
    return host;
}

void TestPreview::endWithHost(XServer &x, xcb_window_t host, QProcess &process)
{
    QElapsedTimer clock;
    clock.start();
    x.destroy(host);
    QVERIFY2(finishWithin(process, hostGoneBoundMs),
             qPrintable(QStringLiteral("still running %1 ms after the host went").arg(clock.elapsed())));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestPreview::drawsInsideHost_data()
{
    QTest::addColumn<QString>("handleText"); // %1 stands for the host's id
    QTest::addColumn<QByteArray>("scaleFactor");
    QTest::addColumn<bool>("hostComesLater");
    QTest::addColumn<QSize>("hostSize");

    const QSize size = hostGeometry.size();
    QTest::newRow("decimal id") << QStringLiteral("%1") << QByteArray() << false << size;
    QTest::newRow("white space around the id") << QStringLiteral(" %1 ") << QByteArray() << false << size;
    QTest::newRow("host window made after the start") << QStringLiteral("%1") << QByteArray() << true << size;
    QTest::newRow("toolkit scale factor 2") << QStringLiteral("%1") << QByteArray("2") << false << size;
    // Sizes with no whole number of logical pixels: the view still covers the host exactly.
    QTest::newRow("scale factor 2, odd host")
        << QStringLiteral("%1") << QByteArray("2") << false << QSize(201, 151);
    QTest::newRow("scale factor 1.5, odd host")
        << QStringLiteral("%1") << QByteArray("1.5") << false << QSize(201, 151);
    QTest::newRow("scale factor 1.25, odd host")
        << QStringLiteral("%1") << QByteArray("1.25") << false << QSize(202, 152);
}

void TestPreview::drawsInsideHost()
{
    QFETCH(QString, handleText);
    QFETCH(QByteArray, scaleFactor);
    QFETCH(bool, hostComesLater);
    QFETCH(QSize, hostSize);

    XServer &x = *m_x;
    const xcb_window_t host = x.newId();
    const QRect hostPlace(hostGeometry.topLeft(), hostSize);
    if (!hostComesLater)
        x.createWindow(host, hostPlace, hostBackground);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!scaleFactor.isEmpty())
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scaleFactor));
    QProcess process;
    startPreview(process, {QStringLiteral("/p"), handleText.arg(host)}, environment);
    if (QTest::currentTestFailed())
        return;

    if (hostComesLater) {
        // The program has made its window and found no host to move into. Whether it is
        // still on its way to showing or already waiting, it moves in once the host comes.
        TRY_VERIFY_WITHIN(!x.topLevelWindowsOf(process.processId()).isEmpty(), startBoundMs, "the program's window");
        x.createWindow(host, hostPlace, hostBackground);
    }

    xcb_window_t view = XCB_NONE;
    waitForView(x, host, hostSize, &view);
    if (QTest::currentTestFailed())
        return;
    savePicture(x.grab(host), QString::fromLatin1(QTest::currentDataTag()));

    // Frameless: the hint the toolkit gives any window manager asks for no decorations.
    const QVector<quint32> motifHints = x.cardinals(view, "_MOTIF_WM_HINTS");
    QVERIFY(motifHints.size() >= 3);
    QVERIFY(motifHints.at(0) & 0x2); // the decorations field is set
    QCOMPARE(motifHints.at(2), 0u);  // and asks for none

    // The picture travels with its host.
    x.move(host, QPoint(400, 300));
    QCOMPARE(x.parent(view), host);
    QCOMPARE(x.geometry(view).rect, QRect(QPoint(0, 0), hostSize));
    QString fault;
    TRY_VERIFY_WITHIN((fault = sceneFault(x.grab(host))).isEmpty(), startBoundMs,
                      QStringLiteral("the scene in its moved host; ") + fault);

    // The picture follows its host's size, as a settings window's preview pane changes:
    // none of the host's own background shows beside it.
    for (const QSize &size : {QSize(320, 240), QSize(121, 91)}) {
        x.resize(host, size);
        QTRY_COMPARE_WITH_TIMEOUT(x.geometry(view).rect, QRect(QPoint(0, 0), size), scaledMs(hostGoneBoundMs));
        QTRY_VERIFY2_WITH_TIMEOUT((fault = sceneFault(x.grab(host))).isEmpty(), qPrintable(fault), scaledMs(startBoundMs));
    }

    endWithHost(x, host, process);
}

// The host's size is followed beside the GUI thread, which beside busy programs may be in
// the middle of a long frame: the view takes the host's new size at once even while that
// thread cannot answer at all, held here in a write to a standard error nobody reads.
void TestPreview::followsHostWhileTheGuiThreadIsHeld()
{
    XServer &x = *m_x;
    const xcb_window_t host = x.newId();
    x.createWindow(host, hostGeometry, hostBackground);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    ErrorPipe errors(home.path());
    QVERIFY(errors.isValid());

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // The toolkit's own messages, many to a frame, fill the pipe soon.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
    process.setProcessEnvironment(environment);
    QVERIFY(errors.attach(process));
    process.start(m_program, {QStringLiteral("/p"), QString::number(host)});
    QVERIFY2(process.waitForStarted(bounds::toolMs), qPrintable(process.errorString()));
    const ProcessStopper stopPreview(process);
    xcb_window_t view = XCB_NONE;
    waitForView(x, host, hostGeometry.size(), &view);
    if (QTest::currentTestFailed())
        return;

    errors.setReading(false);
    const qint64 pid = process.processId();
    TRY_VERIFY_WITHIN(ErrorPipe::mainThreadIsHeld(pid), bounds::programMs,
                      "the GUI thread held in a write to its full standard error");
    const QSize resized(320, 240);
    x.resize(host, resized);
    TRY_COMPARE_WITHIN(x.geometry(view).rect, QRect(QPoint(0, 0), resized), hostGoneBoundMs,
                       "the view at its host's new size");
    QVERIFY2(ErrorPipe::mainThreadIsHeld(pid), "the GUI thread was let go before the view followed its host");

    errors.setReading(true);
    QString fault;
    TRY_VERIFY_WITHIN((fault = sceneFault(x.grab(host))).isEmpty(), startBoundMs,
                      QStringLiteral("the scene in its resized host; ") + fault);
    endWithHost(x, host, process);
    errors.detach();
}

void TestPreview::inputDoesNotEndPreview()
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xdotool.isEmpty(), "xdotool is not installed (tools/install-deps.sh test)");

    XServer &x = *m_x;
    QProcess process;
    xcb_window_t view = XCB_NONE;
    const xcb_window_t host = startInNewHost(process, &view);
    if (QTest::currentTestFailed())
        return;

    const QPoint centre = hostGeometry.center();
    const QStringList input = {
        QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
        QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("click"), QStringLiteral("3"),
        QStringLiteral("mousemove_relative"), QStringLiteral("5"), QStringLiteral("5"),
        QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("key"), QStringLiteral("a"),
        QStringLiteral("key"), QStringLiteral("space"),
    };
    QCOMPARE(runCommand(xdotool, input, QProcessEnvironment::systemEnvironment()), 0);
    // Clicks go to the window under the pointer, and so do keys while nothing has the focus.
    QCOMPARE(x.childUnderPointer(host), view);

    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 1500) {
        QCOMPARE(process.state(), QProcess::Running);
        QTest::qWait(50);
    }
    QCOMPARE(x.parent(view), host);

    endWithHost(x, host, process);
}

void TestPreview::endsWithoutHost_data()
{
    QTest::addColumn<HandleCase>("handleCase");
    QTest::addColumn<QString>("handleText");

    QTest::newRow("zero") << HandleCase::Text << QStringLiteral("0");
    QTest::newRow("not a number") << HandleCase::Text << QStringLiteral("host");
    QTest::newRow("empty text") << HandleCase::Text << QString();
    QTest::newRow("no handle argument") << HandleCase::NoArgument << QString();
    QTest::newRow("destroyed window") << HandleCase::DestroyedWindow << QString();
    // X sends window ids as 32 bits; this number would be cut down to the live host's id.
    QTest::newRow("live host's id plus 2^32") << HandleCase::Beyond32Bits << QString();
    // It takes input but shows nothing, and cannot hold a window that does.
    QTest::newRow("input-only window") << HandleCase::InputOnly << QString();
}

void TestPreview::endsWithoutHost()
{
    QFETCH(HandleCase, handleCase);
    QFETCH(QString, handleText);

    XServer &x = *m_x;
    const xcb_window_t host = x.newId();
    x.createWindow(host, hostGeometry, hostBackground);

    QStringList arguments = {QStringLiteral("/p")};
    switch (handleCase) {
    case HandleCase::Text:
        arguments << handleText;
        break;
    case HandleCase::NoArgument:
        break;
    case HandleCase::DestroyedWindow: {
        const xcb_window_t gone = x.newId();
        x.createWindow(gone, hostGeometry, hostBackground);
        x.destroy(gone);
        arguments << QString::number(gone);
        break;
    }
    case HandleCase::Beyond32Bits:
        arguments << QString::number((Q_INT64_C(1) << 32) + host);
        break;
    case HandleCase::InputOnly: {
        const xcb_window_t inputOnly = x.newId();
        x.createInputOnlyWindow(inputOnly, hostGeometry);
        arguments << QString::number(inputOnly);
        break;
    }
    }

    QProcess process;
    startPreview(process, arguments);
    if (QTest::currentTestFailed())
        return;
    const qint64 pid = process.processId();
    QElapsedTimer clock;
    clock.start();
    // A user would see nothing at all, not even a flash of a window.
    while (process.state() != QProcess::NotRunning && clock.elapsed() < QtPreview::hostWaitMs + scaledMs(startBoundMs)) {
        QVERIFY2(x.topLevelWindowsOf(pid, XServer::ViewableOnly).isEmpty(), "the program showed a window");
        process.waitForFinished(20);
    }
    QVERIFY2(process.state() == QProcess::NotRunning, "still waiting for a host");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(x.children(host).isEmpty());
}

// A host's id may name a new window at once after the host is gone; the preview's window
// went with the host, and the program ends as if the id named nothing.
void TestPreview::endsWhenHostIdIsReused()
{
    XServer &x = *m_x;
    QProcess process;
    xcb_window_t view = XCB_NONE;
    const xcb_window_t host = startInNewHost(process, &view);
    if (QTest::currentTestFailed())
        return;

    QElapsedTimer clock;
    clock.start();
    x.destroy(host);
    x.createWindow(host, hostGeometry, hostBackground);
    const bool ended = finishWithin(process, hostGoneBoundMs);
    x.destroy(host);
    QVERIFY2(ended, qPrintable(QStringLiteral("still running %1 ms after the host went").arg(clock.elapsed())));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestPreview::endsCleanlyOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM, as XScreenSaver stops its programs") << SIGTERM;
    QTest::newRow("SIGINT, as a terminal's Ctrl+C") << SIGINT;
    QTest::newRow("SIGHUP, as a closed terminal or a logout") << SIGHUP;
}

void TestPreview::endsCleanlyOnSignal()
{
    QFETCH(int, signalNumber);

    XServer &x = *m_x;
    QProcess process;
    xcb_window_t view = XCB_NONE;
    const xcb_window_t host = startInNewHost(process, &view);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    QVERIFY2(finishWithin(process, bounds::toolMs), "the signal did not end the preview");
    QVERIFY(endedBySignal(process, signalNumber));
    // The window went with the program; the host stays.
    QVERIFY(x.children(host).isEmpty());
    x.destroy(host);
}

QTEST_GUILESS_MAIN(TestPreview)
#include "tst_preview.moc"
