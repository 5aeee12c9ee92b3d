// The saver's answer to input while its GUI thread cannot answer: the real program on a
// display with two monitors, its GUI thread held fast in a write to standard error, a pipe
// whose reader has stopped reading. The program's other threads run on, so only the watch
// beside the GUI thread (InputWatch) can take the windows off the screen; once the reader
// reads again the GUI thread goes on, and the program ends in order.
#include "BoundedWait.h"
#include "DesktopProbe.h"
#include "ErrorPipe.h"
#include "ProgramFiles.h"

#include <QtTest>

#include <csignal>

#include <functional>

using Input = std::function<void(const DesktopProbe &, const QPoint &)>;
Q_DECLARE_METATYPE(Input)

namespace {

// Presses of S copy frames, and each copy is reported on standard error.
constexpr int pressesPerRound = 10;
// Long past the key's auto-repeat delay.
constexpr int holdMs = 3000;

int copiesIn(const QByteArray &messages)
{
    return messages.count("tarvelin.frames: copied a frame");
}

// Once a second while it draws, the saver reports its frame rate.
int frameReportsIn(const QByteArray &messages)
{
    return messages.count("frames/s");
}

// Points one after another from `from`, a few pixels apart, sent back to back.
QList<QPoint> pathFrom(const QPoint &from, int moves)
{
    QList<QPoint> path;
    for (int step = 1; step <= moves; ++step)
        path << from + QPoint(5 * step, 3 * step);
    return path;
}

Input clickOf(int button)
{
    return [button](const DesktopProbe &desktop, const QPoint &) { desktop.click(button); };
}

Input keyOf(const QString &key)
{
    return [key](const DesktopProbe &desktop, const QPoint &) { desktop.key(key); };
}

Input movesOf(int moves)
{
    return [moves](const DesktopProbe &desktop, const QPoint &from) { desktop.moveAlong(pathFrom(from, moves)); };
}

} // namespace

class TestInputWatch : public QObject
{
    Q_OBJECT

// The cases run as two tests (tests/platform/CMakeLists.txt names them); a new one needs its
// name there.
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void buttonsAnswerWhileTheGuiThreadIsHeld_data();
    void buttonsAnswerWhileTheGuiThreadIsHeld() { answersWhileTheGuiThreadIsHeld(); }
    void keysAnswerWhileTheGuiThreadIsHeld_data();
    void keysAnswerWhileTheGuiThreadIsHeld() { answersWhileTheGuiThreadIsHeld(); }
    void movesAnswerWhileTheGuiThreadIsHeld_data();
    void movesAnswerWhileTheGuiThreadIsHeld() { answersWhileTheGuiThreadIsHeld(); }
    void sHeldWhileTheGuiThreadIsHeldIsOneCopy();
    void signalEndsItWhileTheGuiThreadIsHeld();

private:
    // The input of the row ends the saver, or not, while its GUI thread is held.
    void answersWhileTheGuiThreadIsHeld();
    bool guiThreadIsHeld() const { return ErrorPipe::mainThreadIsHeld(m_saver.processId()); }
    // Reading the saver's messages again, until it has reported twice that it draws: by then
    // it has handled the input it was held from, and the copy that input may have asked for.
    void letTheGuiThreadGoOn();
    QPoint centreOfScreen(int index) const { return m_screens.at(index).center(); }

    QScopedPointer<DesktopProbe> m_desktop;
    QList<QRect> m_screens;
    QTemporaryDir m_folder;
    QString m_program;
    QScopedPointer<ErrorPipe> m_errors;
    QProcess m_saver;
};

void TestInputWatch::initTestCase()
{
    QVERIFY2(!DesktopProbe::dualDisplay().isEmpty(), DesktopProbe::dualDisplayMissing);
    m_desktop.reset(new DesktopProbe(DesktopProbe::dualDisplay()));
    m_screens = m_desktop->screens();
    QCOMPARE(m_screens.size(), 2);
    QVERIFY(m_folder.isValid());
    m_program = copyProgramInto(m_folder.path());
    QVERIFY(!m_program.isEmpty());
    m_errors.reset(new ErrorPipe(m_folder.path()));
    QVERIFY(m_errors->isValid());
}

void TestInputWatch::init()
{
    m_desktop->moveTo(centreOfScreen(0));
    QProcessEnvironment environment = m_desktop->environment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvelin.frames.debug=true"));
    m_saver.setProcessEnvironment(environment);
    QVERIFY(m_errors->attach(m_saver));
    m_saver.start(m_program, {QStringLiteral("/s")});
    QVERIFY2(m_saver.waitForStarted(bounds::toolMs), qPrintable(m_saver.errorString()));
    TRY_VERIFY_WITHIN(m_desktop->visibleWindows(m_saver.processId()).size() == 2, bounds::programMs,
                      "a saver window on each of the two monitors");

    // A copy on the clipboard: the GUI thread has come to its event loop, and the watch,
    // which starts before it, is there.
    m_desktop->clearClipboard();
    m_desktop->key(QStringLiteral("s"));
    TRY_VERIFY_WITHIN(m_desktop->clipboardTargets().contains(QStringLiteral("image/png")),
                      bounds::programMs, "a PNG image on the clipboard after S");

    // From now on nobody reads: S until the GUI thread's report of a copy no longer fits.
    m_errors->setReading(false);
    TRY_VERIFY_WITHIN(guiThreadIsHeld() || (m_desktop->keyRepeated(QStringLiteral("s"), pressesPerRound), false),
                      bounds::programMs, "the GUI thread held in a write to its full standard error");
    QCOMPARE(m_desktop->visibleWindows(m_saver.processId()).size(), 2);
}

void TestInputWatch::cleanup()
{
    if (m_saver.state() != QProcess::NotRunning) {
        m_saver.kill();
        m_saver.waitForFinished(bounds::toolMs);
    }
    m_errors->detach();
}

void TestInputWatch::letTheGuiThreadGoOn()
{
    m_errors->setReading(true);
    TRY_VERIFY_WITHIN(m_saver.state() == QProcess::NotRunning || frameReportsIn(m_errors->textSinceResumed()) >= 2,
                      bounds::programMs, "two reports of frames drawn once the GUI thread went on");
}

void TestInputWatch::buttonsAnswerWhileTheGuiThreadIsHeld_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("ends");

    QTest::newRow("left button") << clickOf(1) << true;
    QTest::newRow("right button") << clickOf(3) << true;
    QTest::newRow("middle button") << clickOf(2) << true;
    QTest::newRow("wheel up") << clickOf(4) << false;
    QTest::newRow("wheel down") << clickOf(5) << false;
    QTest::newRow("wheel left") << clickOf(6) << false;
    QTest::newRow("wheel right") << clickOf(7) << false;
}

void TestInputWatch::keysAnswerWhileTheGuiThreadIsHeld_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("ends");

    QTest::newRow("A") << keyOf(QStringLiteral("a")) << true;
    QTest::newRow("Escape") << keyOf(QStringLiteral("Escape")) << true;
    // A modifier goes down before the key it modifies, and ends the saver by itself.
    QTest::newRow("Shift alone") << keyOf(QStringLiteral("Shift_L")) << true;
    QTest::newRow("Control alone") << keyOf(QStringLiteral("Control_L")) << true;
    QTest::newRow("S") << keyOf(QStringLiteral("s")) << false;
}

void TestInputWatch::movesAnswerWhileTheGuiThreadIsHeld_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<bool>("ends");

    QTest::newRow("twelve quick moves") << movesOf(12) << true;
    QTest::newRow("five quick moves") << movesOf(5) << false;
}

void TestInputWatch::answersWhileTheGuiThreadIsHeld()
{
    QFETCH(Input, input);
    QFETCH(bool, ends);

    const qint64 pid = m_saver.processId();
    input(*m_desktop, centreOfScreen(0));
    if (ends) {
        TRY_VERIFY_WITHIN(m_desktop->visibleWindows(pid).isEmpty(), bounds::programMs,
                          "both saver windows off the screen");
        // Nothing has read a byte since it was held: the GUI thread had nothing to do with it.
        QVERIFY2(guiThreadIsHeld(), "the GUI thread was let go before the windows went");
        QCOMPARE(m_saver.state(), QProcess::Running);
        m_errors->setReading(true);
        TRY_VERIFY_WITHIN(m_saver.state() == QProcess::NotRunning, bounds::programMs,
                          "the saver's end once its GUI thread goes on");
        QCOMPARE(m_saver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_saver.exitCode(), 0);
        return;
    }

    // The GUI thread goes on and handles the input as well; a copy of the frame asked for
    // after it shows that it has, and that the watch has long had its turn.
    letTheGuiThreadGoOn();
    QVERIFY2(m_saver.state() == QProcess::Running, "the saver ended");
    const int copies = copiesIn(m_errors->text());
    m_desktop->clearClipboard();
    m_desktop->key(QStringLiteral("s"));
    TRY_VERIFY_WITHIN(m_saver.state() == QProcess::NotRunning || copiesIn(m_errors->text()) > copies,
                      bounds::programMs, "the saver's report of a copy after S");
    QVERIFY2(m_saver.state() == QProcess::Running, "the saver ended");
    // The saver answers the clipboard's questions between frames, which a busy machine makes long.
    TRY_VERIFY_WITHIN(m_desktop->clipboardTargets().contains(QStringLiteral("image/png")), bounds::programMs,
                      "a PNG image on the clipboard after the saver's report of its copy");
    QCOMPARE(m_desktop->visibleWindows(pid).size(), 2);
    m_desktop->click();
    TRY_VERIFY_WITHIN(m_saver.state() == QProcess::NotRunning, bounds::programMs,
                      "the saver's end on a click afterwards");
    QCOMPARE(m_saver.exitCode(), 0);
}

// S held down repeats while the GUI thread cannot answer, and every repeat waits for it.
// Presses that come while a copy is still to be made are that copy: once the thread goes on
// it makes one, draws on, and ends at once on a click.
void TestInputWatch::sHeldWhileTheGuiThreadIsHeldIsOneCopy()
{
    m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("s")});
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < holdMs)
        QTest::qWait(50);
    m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("s")});
    QVERIFY2(guiThreadIsHeld(), "the GUI thread was let go while S was held");

    letTheGuiThreadGoOn();
    QVERIFY2(m_saver.state() == QProcess::Running, "the saver ended");
    // The copy whose report the thread was held in, and the one all the repeats asked for.
    const QByteArray since = m_errors->textSinceResumed();
    QVERIFY2(copiesIn(since) <= 2, qPrintable(QStringLiteral("%1 copies once the GUI thread went on:\n%2")
                                                  .arg(copiesIn(since))
                                                  .arg(QString::fromUtf8(since))));

    m_desktop->click();
    TRY_VERIFY_WITHIN(m_saver.state() == QProcess::NotRunning, bounds::programMs, "the saver's end on a click");
    QCOMPARE(m_saver.exitCode(), 0);
}

// XScreenSaver stops its programs with SIGTERM and waits for them to go. The saver's windows
// keep nothing: the signal ends the process by itself even while the GUI thread cannot come
// round to it.
void TestInputWatch::signalEndsItWhileTheGuiThreadIsHeld()
{
    QCOMPARE(::kill(pid_t(m_saver.processId()), SIGTERM), 0);
    TRY_VERIFY_WITHIN(m_saver.state() == QProcess::NotRunning, bounds::programMs,
                      "the saver's end on SIGTERM while its GUI thread is held");
    QVERIFY(endedBySignal(m_saver, SIGTERM));
}

QTEST_GUILESS_MAIN(TestInputWatch)
#include "tst_inputwatch.moc"
