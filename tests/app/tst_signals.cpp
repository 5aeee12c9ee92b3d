// How the program ends on signals from a terminal, a session or a host: the real program,
// started as the screen-saver host starts it, in a folder of its own.
#include "BoundedWait.h"
#include "DesktopProbe.h"
#include "ProgramFiles.h"

#include <QtTest>

#include <csignal>

namespace {

constexpr int startBoundMs = bounds::programMs;
constexpr int endBoundMs = bounds::programMs;

} // namespace

class TestSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endsOnSignal_data();
    void endsOnSignal();

private:
    QScopedPointer<DesktopProbe> m_desktop;
};

void TestSignals::initTestCase()
{
    m_desktop.reset(new DesktopProbe(qEnvironmentVariable("DISPLAY")));
}

void TestSignals::endsOnSignal_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("clean");

    QTest::newRow("settings dialog, SIGHUP") << QStringLiteral("/c") << SIGHUP << true;
    QTest::newRow("settings dialog, SIGTERM") << QStringLiteral("/c") << SIGTERM << true;
    QTest::newRow("settings dialog, SIGINT") << QStringLiteral("/c") << SIGINT << true;
    QTest::newRow("saver, SIGHUP") << QStringLiteral("/s") << SIGHUP << true;
    // SIGQUIT keeps its default: it ends the process at once, for a core dump.
    QTest::newRow("settings dialog, SIGQUIT") << QStringLiteral("/c") << SIGQUIT << false;
}

// A clean end destroys the windows, so the settings dialog stores the colour and the
// exit code is 0; without a settings file the dialog writes the one it started with.
void TestSignals::endsOnSignal()
{
    QFETCH(QString, mode);
    QFETCH(int, signalNumber);
    QFETCH(bool, clean);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("Tarvelin"));
    QVERIFY(QFile::copy(QStringLiteral(TARVELIN_BINARY), program));
    const QString ini = folder.filePath(QStringLiteral("Tarvelin.ini"));

    QProcess process;
    // A core dump, if the system writes one, stays in the folder and goes with it.
    process.setWorkingDirectory(folder.path());
    m_desktop->start(process, {mode}, program);
    QVERIFY2(process.state() == QProcess::Running, qPrintable(process.errorString()));
    // The handlers are in place before the first window is made.
    TRY_VERIFY_WITHIN(!m_desktop->visibleWindows(process.processId()).isEmpty(), startBoundMs, "the program's window");

    QCOMPARE(::kill(pid_t(process.processId()), signalNumber), 0);
    QVERIFY2(finishWithin(process, endBoundMs), "the signal did not end the program");
    if (!clean) {
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QVERIFY2(!QFile::exists(ini), "the settings file was written although the process was killed");
        return;
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    if (mode == QLatin1String("/c"))
        QCOMPARE(fileContents(ini), QByteArray("[General]\nColor=#00ffff\n"));
    else
        QVERIFY2(!QFile::exists(ini), "saver mode wrote a settings file");
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
