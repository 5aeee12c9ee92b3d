// The program on Wayland as an idle tool starts it there: the real program in a session of
// the test's own (sway, headless), where the toolkit picks its Wayland platform by itself.
// With TARVELIN_TEST_XWAYLAND=1 the session has XWayland as well, as most desktops' do, and
// the program must behave the same, needing none of it.
#include "BoundedWait.h"
#include "ErrorPipe.h"
#include "ProgramFiles.h"
#include "SceneFault.h"
#include "WaylandSession.h"

#include <QtTest>

#include <functional>

namespace {

// A picture of the snake has hundreds of colours; the bare desktop has one.
constexpr int sceneColours = 200;
// Copies asked for at a time while the saver's reports fill its standard error.
constexpr int copiesPerRound = 40;

using Input = std::function<bool(const WaylandSession &)>;

// The saver's process, ended by the test whatever happens.
class Saver
{
public:
    Saver(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(program, arguments);
        m_process.waitForStarted(scaledMs(bounds::toolMs));
    }
    ~Saver()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(scaledMs(bounds::toolMs));
        }
    }

    QProcess &process() { return m_process; }
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

} // namespace

Q_DECLARE_METATYPE(Input)

class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void snakeOnEveryOutput();
    void input_data();
    void input();
    void answersWhileTheGuiThreadIsHeld();
    void outputsComeAndGo();
    void compositorGone();
    void previewRefused();
    void compositorUnreachable();
    void stillPictureWithoutOpenGl();
    void settingsDialog();

private:
    QProcessEnvironment environment() const { return m_session->environment(); }
    // Waits until the output shows the scene; the picture is kept under the given name.
    bool showsScene(const QString &output, const QString &name, int boundMs = bounds::programMs);
    // The saver started: every output shows the scene.
    void startSaver(Saver &saver);
    // The saver ends by itself, with status 0.
    void endsCleanly(Saver &saver);

    bool m_withXWayland = false;
    QTemporaryDir m_folder;
    QString m_program;
    QScopedPointer<WaylandSession> m_session;
};

void TestWayland::initTestCase()
{
    m_withXWayland = qEnvironmentVariableIntValue("TARVELIN_TEST_XWAYLAND") == 1;
    QVERIFY(m_folder.isValid());
    m_program = copyProgramInto(m_folder.path());
    QVERIFY(!m_program.isEmpty());
}

void TestWayland::init()
{
    m_session.reset(new WaylandSession(m_withXWayland));
    QVERIFY2(m_session->failure().isEmpty(), qPrintable(m_session->failure()));
}

void TestWayland::cleanup()
{
    m_session.reset();
}

bool TestWayland::showsScene(const QString &output, const QString &name, int boundMs)
{
    const QString file = keptPicturePath(name + QStringLiteral(".png"));
    return waitUntil([&] { return colourCount(m_session->screenshot(output, file)) >= sceneColours; }, boundMs);
}

void TestWayland::startSaver(Saver &saver)
{
    QVERIFY2(saver.running(), qPrintable(saver.process().errorString()));
    for (const QString &output : m_session->outputs())
        QVERIFY2(showsScene(output, QStringLiteral("saver on ") + output), qPrintable(output + QStringLiteral(" shows no snake")));
    // Overlay surfaces, which the compositor keeps out of its tree of windows.
    QCOMPARE(m_session->windowsOf(saver.pid()), 0);
    QVERIFY2(!m_session->connectedToXWayland(saver.pid()), "the saver talks to XWayland");
}

void TestWayland::endsCleanly(Saver &saver)
{
    QVERIFY2(finishWithin(saver.process(), bounds::programMs), "the saver did not end");
    QCOMPARE(saver.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.process().exitCode(), 0);
}

void TestWayland::snakeOnEveryOutput()
{
    QVERIFY(!m_session->addOutput().isEmpty());
    QCOMPARE(m_session->outputs().size(), 2);
    Saver saver(m_program, {QStringLiteral("/s")}, environment());
    startSaver(saver);
    QVERIFY(m_session->key(QStringLiteral("space")));
    endsCleanly(saver);
}

void TestWayland::input_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("ends");

    QTest::newRow("click") << Input([](const WaylandSession &session) { return session.click(); }) << true;
    QTest::newRow("space") << Input([](const WaylandSession &session) { return session.key(QStringLiteral("space")); })
                           << true;
    QTest::newRow("Escape")
        << Input([](const WaylandSession &session) { return session.key(QStringLiteral("Escape")); }) << true;
    QTest::newRow("Shift alone")
        << Input([](const WaylandSession &session) { return session.key(QStringLiteral("Shift_L")); }) << true;
    QTest::newRow("twelve quick moves") << Input([](const WaylandSession &session) { return session.moves(12, 20); })
                                        << true;
    QTest::newRow("eleven quick moves") << Input([](const WaylandSession &session) { return session.moves(11, 20); })
                                        << false;
    // Each starts the count afresh.
    QTest::newRow("thirty moves 0.8 s apart")
        << Input([](const WaylandSession &session) { return session.moves(30, 800); }) << false;
    QTest::newRow("S") << Input([](const WaylandSession &session) { return session.key(QStringLiteral("s")); })
                       << false;
}

void TestWayland::input()
{
    QFETCH(Input, input);
    QFETCH(bool, ends);

    Saver saver(m_program, {QStringLiteral("/s")}, environment());
    startSaver(saver);
    QVERIFY2(input(*m_session), "the input could not be given");
    if (ends) {
        endsCleanly(saver);
        return;
    }
    // Whatever the input asked for has been done by the time a click's answer comes.
    QVERIFY2(saver.running(), "the saver ended");
    if (QByteArray(QTest::currentDataTag()) == "S") {
        TRY_VERIFY_WITHIN(m_session->clipboardTypes().contains(QStringLiteral("image/png")), bounds::programMs,
                          "a PNG image on the clipboard after S");
    }
    QVERIFY(m_session->click());
    endsCleanly(saver);
}

// The GUI thread held in a write to its full standard error (ErrorPipe): only the watch
// beside it can answer, and it does, ending the program with status 0.
void TestWayland::answersWhileTheGuiThreadIsHeld()
{
    ErrorPipe errors(m_folder.path());
    QVERIFY(errors.isValid());
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvelin.frames.debug=true"));
    QProcess process;
    process.setProcessEnvironment(environment);
    QVERIFY(errors.attach(process));
    process.start(m_program, {QStringLiteral("/s")});
    QVERIFY2(process.waitForStarted(scaledMs(bounds::toolMs)), qPrintable(process.errorString()));
    ProcessStopper stopper(process);
    const QString output = m_session->outputs().value(0);
    QVERIFY2(showsScene(output, QStringLiteral("saver before its GUI thread is held")), "no snake");

    // The saver reports each copy and each second of frames from its GUI thread.
    errors.setReading(false);
    TRY_VERIFY_WITHIN(ErrorPipe::mainThreadIsHeld(process.processId())
                          || (m_session->key(QStringLiteral("s"), copiesPerRound), false),
                      bounds::programMs, "the GUI thread held in a write to its full standard error");

    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_session->click());
    const qint64 clicked = clock.elapsed();
    TRY_VERIFY_WITHIN(process.state() == QProcess::NotRunning, bounds::programMs,
                      "the saver's end while its GUI thread is held");
    qInfo("ended %lld ms after the click was sent", clock.elapsed() - clicked);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    errors.detach();
}

void TestWayland::outputsComeAndGo()
{
    // Outputs that can be taken away.
    m_session.reset(new WaylandSession(m_withXWayland, WaylandSession::Outputs::Nested));
    QVERIFY2(m_session->failure().isEmpty(), qPrintable(m_session->failure()));
    Saver saver(m_program, {QStringLiteral("/s")}, environment());
    startSaver(saver);
    const QString first = m_session->outputs().value(0);

    const QString added = m_session->addOutput();
    QVERIFY(!added.isEmpty());
    QVERIFY2(showsScene(added, QStringLiteral("saver on an added output")), "the added output shows no snake");

    QVERIFY(m_session->removeOutput(added));
    TRY_COMPARE_WITHIN(m_session->outputs().size(), 1, bounds::toolMs, "the output gone");
    QVERIFY2(saver.running(), "the saver ended with its output");
    // The first output's snake moves on.
    const QString file = keptPicturePath(QStringLiteral("saver after an output went.png"));
    const QImage before = m_session->screenshot(first, file);
    TRY_VERIFY_WITHIN(m_session->screenshot(first, file) != before, bounds::programMs, "the snake moving on");

    QVERIFY(m_session->key(QStringLiteral("space")));
    endsCleanly(saver);
}

void TestWayland::compositorGone()
{
    Saver saver(m_program, {QStringLiteral("/s")}, environment());
    startSaver(saver);
    m_session->kill();
    QVERIFY2(finishWithin(saver.process(), bounds::programMs), "the saver outlived its compositor");
    QCOMPARE(saver.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.process().exitCode(), 1);
}

void TestWayland::previewRefused()
{
    Saver saver(m_program, {QStringLiteral("/p"), QStringLiteral("1234")}, environment());
    QVERIFY2(finishWithin(saver.process(), bounds::programMs), "the preview ran on");
    QCOMPARE(saver.process().exitCode(), 1);
    const QStringList lines =
        QString::fromLocal8Bit(saver.process().readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList ours = lines.filter(QRegularExpression(QStringLiteral("^Tarvelin: ")));
    QCOMPARE(ours.size(), 1);
    QVERIFY2(ours.first().contains(QLatin1String("Wayland")), qPrintable(ours.first()));
}

// A WAYLAND_DISPLAY that names nothing: one line and status 1, or with XWayland there, the
// saver on it, and a line that says so.
void TestWayland::compositorUnreachable()
{
    QProcessEnvironment environment = this->environment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-nothing"));
    Saver saver(m_program, {QStringLiteral("/s")}, environment);
    if (!m_withXWayland) {
        QVERIFY2(finishWithin(saver.process(), bounds::programMs), "the saver waited");
        QCOMPARE(saver.process().exitCode(), 1);
        const QByteArray errors = saver.process().readAllStandardError();
        QCOMPARE(errors.count('\n'), 1);
        QVERIFY2(errors.contains("\"wayland-nothing\""), errors.constData());
        return;
    }
    // XWayland's windows are windows of the compositor's tree.
    TRY_VERIFY_WITHIN(m_session->windowsOf(saver.pid()) > 0, bounds::programMs, "the saver's windows on XWayland");
    const QByteArray errors = saver.process().readAllStandardError();
    QVERIFY2(errors.contains("\"wayland-nothing\"") && errors.contains("XWayland"), errors.constData());
    QVERIFY(m_session->key(QStringLiteral("space")));
    endsCleanly(saver);
}

void TestWayland::stillPictureWithoutOpenGl()
{
    QFile::remove(shaderLogFile(m_folder.path()));
    QProcessEnvironment environment = this->environment();
    // No way to OpenGL for the toolkit's Wayland platform.
    environment.insert(QStringLiteral("QT_WAYLAND_CLIENT_BUFFER_INTEGRATION"), QStringLiteral("none"));
    Saver saver(m_program, {QStringLiteral("/s")}, environment);
    startSaver(saver);
    QVERIFY2(fileContents(shaderLogFile(m_folder.path())).contains("OpenGL context"),
             "the log does not say why the scene is not drawn");
    QVERIFY(m_session->click());
    endsCleanly(saver);
}

void TestWayland::settingsDialog()
{
    const QString output = m_session->outputs().value(0);
    QVERIFY(!m_session->swaymsg({QStringLiteral("output"), output, QStringLiteral("resolution"),
                                 QStringLiteral("800x600")}).isEmpty());
    Saver dialog(m_program, {QStringLiteral("/c")}, environment());
    TRY_COMPARE_WITHIN(m_session->windowsOf(dialog.pid()), 1, bounds::programMs, "the settings dialog");
    QVERIFY2(showsScene(output, QStringLiteral("settings dialog on Wayland")), "the dialog shows no snake");
    QVERIFY2(!m_session->connectedToXWayland(dialog.pid()), "the dialog talks to XWayland");
    QVERIFY(m_session->key(QStringLiteral("Escape")));
    endsCleanly(dialog);
}

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
