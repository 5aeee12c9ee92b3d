// The command line as users and other programs write it, given to the real program: what
// it prints and how it ends for --help and --version (with no display at all), and the Qt
// toolkit's own options, which must never abort it.
#include "BoundedWait.h"
#include "DesktopProbe.h"
#include "ProgramFiles.h"

#include <QtTest>

#include <csignal>

// Both tests start the real program as a child process and judge it from outside, by its output,
// its windows and how it ends. Only the second uses the display that initTestCase() hands to
// m_desktop.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void toolkitOptionsAreToldAndIgnored_data();
    void toolkitOptionsAreToldAndIgnored();

private:
    QScopedPointer<DesktopProbe> m_desktop;
};

// A failure here keeps the test functions from running, so a program that was not found is told
// once and not again for each row.
void TestCommandLine::initTestCase()
{
    m_desktop.reset(new DesktopProbe(qEnvironmentVariable("DISPLAY")));
    QVERIFY(!ownProgram().isEmpty());
}

void TestCommandLine::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The patterns are anchored at both ends, so the whole first line has to match: a word before
    // "Usage:" or after the version number fails the row.
    QTest::addColumn<QString>("firstLine"); // a pattern

    const QString usage = QStringLiteral("^Usage: Tarvelin \\[MODE\\] \\[OPTION\\.\\.\\.\\]$");
    const QString version = QStringLiteral("^Tarvelin \\d+\\.\\d+\\.\\d+$");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << usage;
    QTest::newRow("-help") << QStringList{QStringLiteral("-help")} << usage;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << usage;
    QTest::newRow("--help among XScreenSaver's options")
        << QStringList{QStringLiteral("--root"), QStringLiteral("--fps"), QStringLiteral("--help")} << usage;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << version;
    QTest::newRow("-version") << QStringList{QStringLiteral("-version")} << version;
    // The platform is wrong twice here, by the option and by the environment the test sets, and
    // the version must still come out.
    QTest::newRow("--version with a platform that is not there")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("x"), QStringLiteral("--version")} << version;
}

// Usage and version go to standard output and end with 0, whatever the environment: no
// display, and a platform plugin the toolkit would abort on.
void TestCommandLine::helpAndVersionNeedNoDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Either variable could lead the toolkit to a display, so both go. The rest of the environment
    // stays as the test itself has it.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // This also replaces a platform the test run was given, such as offscreen, under which a
    // program that set up its graphics too early would still pass.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("nothing-here"));
    process.setProcessEnvironment(environment);
    process.start(ownProgram(), arguments);
    QVERIFY2(finishWithin(process, bounds::programMs), "the program did not end");
    // The way it ended is checked before the code, because an exit code means nothing after a
    // crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(errors.isEmpty(), qPrintable(errors));
    QVERIFY2(QRegularExpression(firstLine).match(output.section(QLatin1Char('\n'), 0, 0)).hasMatch(),
             qPrintable(output));
    // The section taken above is the same with or without a newline after it, so the end of the
    // output needs a check of its own.
    QVERIFY(output.endsWith(QLatin1Char('\n')));
}

void TestCommandLine::toolkitOptionsAreToldAndIgnored_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Counts options, not words: "-platform x" is one line, because x is the option's value, and
    // the row with -platformpluginpath and -plugin has five words but expects 2. The mode /c is
    // never counted.
    QTest::addColumn<int>("toldLines");

    const auto line = [](std::initializer_list<const char *> words) {
        QStringList list;
        for (const char *word : words)
            list << QString::fromLatin1(word);
        return list;
    };
    QTest::newRow("/c -platform x") << line({"/c", "-platform", "x"}) << 1;
    // Without a mode the option is the first word, where a mode would stand; the settings dialog
    // must open all the same.
    QTest::newRow("-platform x first") << line({"-platform", "x"}) << 1;
    QTest::newRow("--platform offscreen") << line({"--platform", "offscreen"}) << 1;
    QTest::newRow("-platformpluginpath and -plugin") << line({"/c", "-platformpluginpath", "/nowhere", "-plugin", "x"})
                                                     << 2;
    QTest::newRow("-style that is not there") << line({"-style", "nothing"}) << 1;
    QTest::newRow("-stylesheet of a missing file") << line({"/c", "-stylesheet", "/nowhere.qss"}) << 1;
    QTest::newRow("-session") << line({"-session", "s1_2"}) << 1;
    QTest::newRow("-reverse") << line({"/c", "-reverse"}) << 1;
    QTest::newRow("-qwindowgeometry") << line({"-qwindowgeometry", "10x10+0+0"}) << 1;
    QTest::newRow("-qwindowtitle and -qwindowicon") << line({"/c", "-qwindowtitle", "t", "-qwindowicon", "i"}) << 2;
    // XScreenSaver's own, which the program takes.
    QTest::newRow("-display naming this display") << line({"-display", "DISPLAY"}) << 0;
}

// The toolkit never sees the command line: its options are each told on standard error in
// one line, change nothing, and the settings dialog opens as without them.
void TestCommandLine::toolkitOptionsAreToldAndIgnored()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, toldLines);
    // Puts the real display in for the placeholder. The match is case-sensitive, so {"-display",
    // "DISPLAY"} becomes {"-display", ":5"} on display :5 and the option's own name is left alone.
    arguments.replaceInStrings(QStringLiteral("DISPLAY"), m_desktop->display());

    QProcess process;
    // Declared after the process, so it is destroyed before it, also when a failed check returns
    // early.
    const ProcessStopper stop(process);
    process.setProcessEnvironment(m_desktop->environment());
    process.start(ownProgram(), arguments);
    QVERIFY2(process.waitForStarted(bounds::toolMs), qPrintable(process.errorString()));
    // Waits for a window or for the program's end, whichever is first: a program that aborts on an
    // option is told at once with its exit code and messages, not after the whole bound has run
    // out.
    TRY_VERIFY_WITHIN(!m_desktop->visibleWindows(process.processId()).isEmpty()
                          || process.state() == QProcess::NotRunning,
                      bounds::programMs, "the settings dialog");
    if (process.state() != QProcess::Running)
        QFAIL(qPrintable(QStringLiteral("ended with %1: %2")
                             .arg(process.exitCode())
                             .arg(QString::fromLocal8Bit(process.readAllStandardError()))));
    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    QVERIFY2(finishWithin(process, bounds::programMs), "SIGTERM did not end the dialog");
    QVERIFY(endedBySignal(process, SIGTERM));

    // Read after the program has ended, so no late line is missed. Messages on other matters are
    // filtered out and do not change the count.
    const QStringList told = QString::fromLocal8Bit(process.readAllStandardError())
                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                 .filter(QLatin1String("option of the Qt toolkit"));
    QCOMPARE(told.size(), toldLines);
    // The quoted word has to begin with a dash: a value such as x or /nowhere told as if it were
    // an option fails here even where the count happens to be right.
    for (const QString &line : told)
        QVERIFY2(line.startsWith(QLatin1String("Tarvelin: \"-")), qPrintable(line));
}

// The test needs an event loop but no windows, so it runs without a graphical application object
// and needs no platform plugin for itself.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
