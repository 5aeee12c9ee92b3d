// How the program ends on signals from a terminal, a session or a host, and without a
// display: the real program, started as the screen-saver host starts it, in a folder of
// its own.
#include "BoundedWait.h"
#include "DesktopProbe.h"
#include "ProgramFiles.h"

#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

constexpr int startBoundMs = bounds::programMs;
constexpr int endBoundMs = bounds::programMs;

// Whether the process has a handler of its own for the signal (SigCgt in its status).
bool catches(qint64 pid, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    }
    return false;
}

// A copy of the program in a folder of its own, where its settings file is the test's.
QString programIn(const QTemporaryDir &folder)
{
    const QString program = folder.filePath(QStringLiteral("Tarvelin"));
    return QFile::copy(QStringLiteral(TARVELIN_BINARY), program) ? program : QString();
}

} // namespace

class TestSignals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endsOnSignal_data();
    void endsOnSignal();
    void signalWithNowhereToKeepColour();
    void brokenPipeIsIgnored();
    void endsOnSignalWhileWaitingForHost();
    void endsWithoutDisplay_data();
    void endsWithoutDisplay();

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
    // Signals that mean nothing to the program must not lose a chosen colour.
    QTest::newRow("settings dialog, SIGUSR1") << QStringLiteral("/c") << SIGUSR1 << true;
    QTest::newRow("settings dialog, SIGUSR2") << QStringLiteral("/c") << SIGUSR2 << true;
    // SIGQUIT keeps its default: it ends the process at once, for a core dump.
    QTest::newRow("settings dialog, SIGQUIT") << QStringLiteral("/c") << SIGQUIT << false;
}

// A clean end destroys the windows, so the settings dialog stores the colour, and then ends
// the process by the signal; without a settings file the dialog writes the one it started
// with.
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
    QVERIFY2(endedBySignal(process, signalNumber), qPrintable(QStringLiteral("ended with status %1 (%2)")
                                                                 .arg(process.exitCode())
                                                                 .arg(process.exitStatus())));
    if (!clean) {
        QVERIFY2(!QFile::exists(ini), "the settings file was written although the process was killed");
        return;
    }
    if (mode == QLatin1String("/c"))
        QCOMPARE(fileContents(ini), QByteArray("[General]\nColor=#00ffff\n"));
    else
        QVERIFY2(!QFile::exists(ini), "saver mode wrote a settings file");
}

// Ended by a signal, nobody need be at the dialog: a colour that no place takes is reported
// on stderr and in the exit status, and no message box waits for an answer.
void TestSignals::signalWithNowhereToKeepColour()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = programIn(folder);
    QVERIFY(!program.isEmpty());
    // Neither place is a file that can be written, even for an administrator.
    const QString ini = folder.filePath(QStringLiteral("Tarvelin.ini"));
    QVERIFY(QDir().mkdir(ini));
    const QString config = folder.filePath(QStringLiteral("config"));
    const QString userIni = config + QStringLiteral("/Tarvelin/Tarvelin.ini");
    QVERIFY(QDir().mkpath(config + QStringLiteral("/Tarvelin")));
    QCOMPARE(::mkfifo(QFile::encodeName(userIni).constData(), 0644), 0);

    QProcess process;
    QProcessEnvironment environment = m_desktop->environment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    process.setProcessEnvironment(environment);
    process.start(program, {QStringLiteral("/c")});
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
    TRY_VERIFY_WITHIN(!m_desktop->visibleWindows(process.processId()).isEmpty(), startBoundMs,
                      "the program's window");

    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    QVERIFY2(process.waitForFinished(endBoundMs), "the program waited after the signal");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 2);
    const QByteArray errors = process.readAllStandardError();
    QVERIFY2(errors.contains(QFile::encodeName(ini)) && errors.contains(QFile::encodeName(userIni)), errors.constData());
    QVERIFY(QFileInfo(ini).isDir());
}

// A reader that went away from the other end of a pipe is no reason to end.
void TestSignals::brokenPipeIsIgnored()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = programIn(folder);
    QVERIFY(!program.isEmpty());

    QProcess process;
    m_desktop->start(process, {QStringLiteral("/c")}, program);
    TRY_VERIFY_WITHIN(!m_desktop->visibleWindows(process.processId()).isEmpty(), startBoundMs,
                      "the program's window");
    QCOMPARE(::kill(pid_t(process.processId()), SIGPIPE), 0);
    QVERIFY2(!process.waitForFinished(1500), "SIGPIPE ended the program");

    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    QVERIFY(finishWithin(process, endBoundMs));
    QVERIFY(endedBySignal(process, SIGTERM));
    QCOMPARE(fileContents(folder.filePath(QStringLiteral("Tarvelin.ini"))), QByteArray("[General]\nColor=#00ffff\n"));
}

// Waiting for a host that does not come, the program still answers SIGTERM: it ends by the
// signal, not by giving up on the host, which would end it with 0. How quickly it answers is
// tarvelin-responsiveness's to measure.
void TestSignals::endsOnSignalWhileWaitingForHost()
{
    QProcess process;
    m_desktop->start(process, {QStringLiteral("/p"), QStringLiteral("0")});
    QVERIFY2(process.state() == QProcess::Running, qPrintable(process.errorString()));
    TRY_VERIFY_WITHIN(catches(process.processId(), SIGTERM) || process.state() != QProcess::Running, startBoundMs,
                      "the program's handler of SIGTERM");
    QVERIFY2(process.state() == QProcess::Running, "the program ended before its handlers were in place");

    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    QVERIFY(finishWithin(process, endBoundMs));
    QVERIFY2(endedBySignal(process, SIGTERM), "the program ended by itself, not on the signal");
}

void TestSignals::endsWithoutDisplay_data()
{
    QTest::addColumn<QString>("display"); // null: DISPLAY unset
    QTest::addColumn<QString>("named");   // what the message must name

    QTest::newRow("DISPLAY unset") << QString() << QStringLiteral("DISPLAY");
    QTest::newRow("DISPLAY empty") << QStringLiteral("") << QStringLiteral("DISPLAY");
    QTest::newRow("no server at the display") << QStringLiteral(":59999") << QStringLiteral(":59999");
}

// Without a display the program says so in one line and ends with 1, without a core dump.
void TestSignals::endsWithoutDisplay()
{
    QFETCH(QString, display);
    QFETCH(QString, named);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString &mode : {QStringLiteral("/c"), QStringLiteral("/s"), QStringLiteral("/p")}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (display.isNull())
            environment.remove(QStringLiteral("DISPLAY"));
        else
            environment.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(environment);
        // A core dump, if the system writes one, stays in the folder and goes with it.
        process.setWorkingDirectory(folder.path());
        process.start(ownProgram(), {mode, QStringLiteral("1")});
        QVERIFY2(process.waitForFinished(endBoundMs), qPrintable(mode));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QByteArray errors = process.readAllStandardError();
        QCOMPARE(errors.count('\n'), 1);
        QVERIFY2(errors.contains(named.toLocal8Bit()), errors.constData());
        QVERIFY2(!errors.contains("einstall"), errors.constData());
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"
