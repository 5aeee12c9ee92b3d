// Tarvelin as XScreenSaver's users get it: the files of the Linux installation in a
// folder of the test's own (as the package lays them out under /usr), added to the user's
// list by --install-xscreensaver, and run the ways XScreenSaver runs its programs: by the
// daemon with --root, by the settings app's preview with --root --window-id. XScreenSaver
// runs no program as root, so as root the test runs it all as an unprivileged user.

#include "BoundedWait.h"
#include "ProgramFiles.h"
#include "SceneFault.h"
#include "XServer.h"

#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Start-up, the shader build and a first frame on a busy machine with software OpenGL.
constexpr int startBoundMs = bounds::programMs;
// The preview follows its host at once; the bound only says that it does not wait for ever.
constexpr int hostGoneBoundMs = bounds::programMs;
// XScreenSaver's settings app gives up on a preview that has died within about 2 s.
constexpr int settingsAppPatienceMs = 2500;
// XScreenSaver stops its program on deactivation and says so in its log when one outlives
// its patience; how quickly Tarvelin ends is tarvelin-responsiveness's to measure.
constexpr int stopBoundMs = bounds::programMs;

const QRect hostGeometry(100, 80, 160, 120);
// Pure blue: wherever the host shows through, the red-filtered scene cannot be.
constexpr quint32 hostBackground = 0x0000ff;

// XScreenSaver refuses to run programs as root, and only another user finds a folder read-only.
constexpr uid_t otherUser = 65534;

bool asRoot()
{
    return ::geteuid() == 0;
}

bool giveToUser(const QString &path)
{
    return !asRoot() || ::chown(QFile::encodeName(path).constData(), otherUser, otherUser) == 0;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The command that runs `program` as the user whose XScreenSaver this is.
QStringList asUser(const QString &program, const QStringList &arguments)
{
    if (!asRoot())
        return QStringList{program} + arguments;
    return QStringList{QStandardPaths::findExecutable(QStringLiteral("setpriv")), QStringLiteral("--reuid=65534"),
                       QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"), program}
        + arguments;
}

bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": a zombie has ended, it only waits for its parent.
    const QByteArray line = stat.readAll();
    const int afterName = line.lastIndexOf(')');
    return afterName > 0 && line.mid(afterName + 2, 1) != "Z";
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size();
}

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QStringList &command, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(command.first(), command.mid(1));
    Run result;
    if (finishWithin(process, bounds::programMs) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// A home of the user's own: its settings folder, its runtime folder and, with
// `colour`, a colour filter chosen in the settings dialog before.
class Home
{
public:
    explicit Home(const QByteArray &colour = QByteArray())
    {
        m_valid = m_folder.isValid() && setMode(m_folder.path(), 0755) && QDir().mkpath(path(".config"))
            && QDir().mkpath(path("runtime")) && setMode(path("runtime"), 0700);
        if (m_valid && !colour.isEmpty())
            m_valid = writeFile(settingsPath(), "[General]\nColor=" + colour + "\n");
        for (const QString &each : {m_folder.path(), path(".config"), path(".config/Tarvelin"), path("runtime"),
                                    settingsPath()}) {
            if (m_valid && QFileInfo::exists(each))
                m_valid = giveToUser(each);
        }
    }

    bool isValid() const { return m_valid; }
    QString path(const char *relative = ".") const
    {
        return QDir::cleanPath(m_folder.filePath(QString::fromUtf8(relative)));
    }
    // Where both the dialog from the menu and the saver keep the colour filter.
    QString settingsPath() const { return path(".config/Tarvelin/Tarvelin.ini"); }

    QProcessEnvironment environment(const QString &pathVariable) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XSCREENSAVER_WINDOW"));
        environment.insert(QStringLiteral("HOME"), path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(".config"));
        // The test's own cache folder is closed to the user the daemon runs as.
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), path(".cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("PATH"), pathVariable);
        return environment;
    }

private:
    QTemporaryDir m_folder;
    bool m_valid = false;
};

} // namespace

class TestXScreenSaver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles();
    void settingsDescription();
    void joinsTheList_data();
    void joinsTheList();
    void dialogKeepsColourInUserFolder();
    void drawsInSettingsAppPreview_data();
    void drawsInSettingsAppPreview();
    void runsUnderTheDaemon();

private:
    QString installed(const char *relative) const;
    // XScreenSaver's programs first, as the daemon searches, then the user's own PATH.
    QString searchPath() const;
    // Waits until the view lives in the host, fills it and shows the scene.
    void waitForView(xcb_window_t host, const QSize &size);

    QTemporaryDir m_tree;
    QString m_program;
    // The command of the list's entry when the program is found by its name.
    QByteArray m_entryCommand;
    QString m_link;
    QScopedPointer<XServer> m_x;
};

QString TestXScreenSaver::installed(const char *relative) const
{
    return m_tree.filePath(QStringLiteral("usr/") + QString::fromUtf8(relative));
}

QString TestXScreenSaver::searchPath() const
{
    return installed("libexec/xscreensaver") + QLatin1Char(':') + installed("bin") + QStringLiteral(":/usr/bin:/bin");
}

void TestXScreenSaver::initTestCase()
{
    QVERIFY(m_tree.isValid());
    QVERIFY(setMode(m_tree.path(), 0755));
    // The installation the package is made of, put where the test wants it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), m_tree.path());
    QProcess install;
    install.setProcessEnvironment(environment);
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(TARVELIN_CMAKE),
                  {QStringLiteral("--install"), QStringLiteral(TARVELIN_BUILD_TREE), QStringLiteral("--prefix"),
                   QStringLiteral("/usr")});
    QVERIFY2(finishWithin(install, bounds::programMs), "cmake --install did not end");
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());

    m_program = installed("libexec/xscreensaver/tarvelin");
    m_link = installed("bin/tarvelin");
    // Installed folders are not the user's to write in.
    QVERIFY(setMode(installed("libexec/xscreensaver"), 0555));
    // A Tarvelin installed on this machine comes first where XScreenSaver looks, and takes
    // the name: the entry then names the test's program by its path.
    m_entryCommand = QFileInfo::exists(QStringLiteral("/usr/libexec/xscreensaver/tarvelin"))
        ? QFile::encodeName(m_program) + " --root"
        : QByteArray("tarvelin --root");

    m_x.reset(new XServer);
    QVERIFY2(m_x->isValid(), "no X server in DISPLAY");
}

void TestXScreenSaver::installedFiles()
{
    // The program where XScreenSaver looks for its programs, and the same program on PATH.
    const QFileInfo program(m_program);
    QVERIFY2(program.isFile() && program.isExecutable(), qPrintable(m_program));
    QCOMPARE(fileBytes(m_program), fileBytes(QStringLiteral(TARVELIN_BINARY)));
    const QFileInfo link(m_link);
    QVERIFY(link.isSymLink());
    QCOMPARE(link.symLinkTarget(), program.absoluteFilePath());
    // Relative, so it holds wherever the tree lies.
    char target[256] = {};
    QVERIFY(::readlink(QFile::encodeName(m_link).constData(), target, sizeof target - 1) > 0);
    QCOMPARE(QByteArray(target), QByteArray("../libexec/xscreensaver/tarvelin"));

    // The menu entry opens the settings dialog: the program without arguments.
    const QSettings desktop(installed("share/applications/tarvelin.desktop"), QSettings::IniFormat);
    QCOMPARE(desktop.value(QStringLiteral("Desktop Entry/Exec")).toString(), QStringLiteral("tarvelin"));
    QCOMPARE(desktop.value(QStringLiteral("Desktop Entry/Type")).toString(), QStringLiteral("Application"));
    QCOMPARE(desktop.value(QStringLiteral("Desktop Entry/Terminal")).toString(), QStringLiteral("false"));

    // The manual page, in the screen savers' section.
    const QByteArray manual = fileBytes(installed("share/man/man6/tarvelin.6"));
    QVERIFY(manual.startsWith(".TH TARVELIN 6 "));
    QVERIFY(manual.contains("install\\-xscreensaver"));
    QVERIFY2(!manual.contains('@'), "a placeholder was left in the manual page");
}

// What XScreenSaver's settings app reads: the program's name, a label, a GL visual, the
// --root every program gets, the options (tst_xscreensaveroptions runs each), and a
// description whose first paragraph leads to the program's own dialog.
void TestXScreenSaver::settingsDescription()
{
    QFile file(installed("share/xscreensaver/config/tarvelin.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("screensaver"));
    QCOMPARE(xml.attributes().value(QLatin1String("name")).toString(), QStringLiteral("tarvelin"));
    QCOMPARE(xml.attributes().value(QLatin1String("_label")).toString(), QStringLiteral("Tarvelin"));
    QCOMPARE(xml.attributes().value(QLatin1String("gl")).toString(), QStringLiteral("yes"));
    QStringList elements;
    QString description;
    QStringList commandArguments;
    while (xml.readNextStartElement()) {
        elements << xml.name().toString();
        if (xml.name() == QLatin1String("command"))
            commandArguments << xml.attributes().value(QLatin1String("arg")).toString();
        if (xml.name() == QLatin1String("_description"))
            description = xml.readElementText().trimmed();
        else
            xml.skipCurrentElement();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(elements, (QStringList{QStringLiteral("command"), QStringLiteral("select"), QStringLiteral("number"),
                                    QStringLiteral("boolean"), QStringLiteral("_description")}));
    QCOMPARE(commandArguments, QStringList{QStringLiteral("--root")});
    QVERIFY(description.contains(QLatin1String("snake")));
    // The settings app's main pane shows the first paragraph alone: the way to the program's
    // own dialog must be there.
    QVERIFY2(description.section(QStringLiteral("\n\n"), 0, 0).contains(QLatin1String("run \"tarvelin\"")),
             qPrintable(description));
}

void TestXScreenSaver::joinsTheList_data()
{
    QTest::addColumn<QByteArray>("before");  // ~/.xscreensaver; null: no file
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("after");   // %c stands for the command; null: no file
    QTest::addColumn<QByteArray>("said");    // on standard output, or on standard error when it fails

    const QByteArray entry = "  GL:\t\t\t\t%c\t\t\t\t    \\n";
    const QByteArray newList = "programs:\t\t\t\t\t\t\t      \\\n" + entry + "\n";
    const QByteArray settings = "mode:\t\tone\nlock:\t\tFalse\n";
    const QByteArray ownList = "programs:\t\t\\\n\t\t  maze --root\t\t\\n\\\n  GL:\t\t  gears --root\t\\n";
    const QByteArray listed = "programs: \\\n- GL: tarvelin --root \\n\n";
    const QByteArray twice = "programs: maze\nprograms: qix\n";

    QTest::newRow("no file yet") << QByteArray() << QString() << 0 << newList
                                 << QByteArray("now in XScreenSaver's list");
    QTest::newRow("settings without a list") << settings << QString() << 0 << settings + newList << QByteArray("now in");
    QTest::newRow("list as the settings app writes it")
        << ownList + "\n\nlock: False\n" << QString() << 0 << ownList + "\\\n" + entry + "\n\nlock: False\n"
        << QByteArray("now in");
    QTest::newRow("listed already, switched off") << listed << QString() << 0 << listed << QByteArray("already");
    QTest::newRow("not found by name: the whole path")
        << QByteArray() << QStringLiteral("not on PATH") << 0 << newList << QByteArray("now in");
    QTest::newRow("a list that cannot be read as XScreenSaver reads it")
        << twice << QString() << 3 << twice << QByteArray("more than once");
    QTest::newRow("read-only file") << settings << QStringLiteral("read-only file") << 3 << settings
                                    << QByteArray("is read-only");
    QTest::newRow("listed already in a read-only file") << listed << QStringLiteral("read-only file") << 0 << listed
                                                        << QByteArray("already");
    QTest::newRow("read-only home") << QByteArray() << QStringLiteral("read-only home") << 3 << QByteArray()
                                    << QByteArray("could not be written");
    QTest::newRow("HOME unset") << QByteArray() << QStringLiteral("HOME unset") << 3 << QByteArray()
                                << QByteArray("HOME is not set");
}

// The user's own command, as the README and the manual page give it; it needs no display.
void TestXScreenSaver::joinsTheList()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, trouble);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, said);

    const Home home;
    QVERIFY(home.isValid());
    const QString list = home.path(".xscreensaver");
    if (!before.isNull()) {
        QVERIFY(writeFile(list, before));
        QVERIFY(giveToUser(list));
    }
    if (trouble == QLatin1String("read-only file"))
        QVERIFY(setMode(list, 0444));
    if (trouble == QLatin1String("read-only home"))
        QVERIFY(setMode(home.path(), 0555));

    // Where XScreenSaver finds the program by its name, the entry names it so, as its own
    // entries do; elsewhere by the path of the program itself, not of a link to it.
    const bool onPath = trouble != QLatin1String("not on PATH");
    QProcessEnvironment environment = home.environment(onPath ? searchPath() : QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("DISPLAY"), QString());
    if (trouble == QLatin1String("HOME unset"))
        environment.remove(QStringLiteral("HOME"));
    after.replace("%c", onPath ? m_entryCommand : QFile::encodeName(m_program) + " --root");

    for (const char *time : {"first", "second"}) {
        const Run result = run(asUser(m_link, {QStringLiteral("--install-xscreensaver")}), environment);
        QVERIFY2(result.exitCode == exitCode, result.out + result.err);
        const QByteArray &message = exitCode == 0 ? result.out : result.err;
        QVERIFY2(message.contains(exitCode == 0 && qstrcmp(time, "second") == 0 ? QByteArray("already") : said),
                 message.constData());
        if (exitCode != 0 && trouble != QLatin1String("HOME unset"))
            QVERIFY2(message.contains(QFile::encodeName(list)), message.constData());
        if (after.isNull())
            QVERIFY(!QFileInfo::exists(list));
        else
            QCOMPARE(fileBytes(list), after);
        // Nothing is left beside it, not even a file half written.
        const QStringList left = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, after.isNull() ? QStringList() : QStringList{QStringLiteral(".xscreensaver")});
    }
}

// The dialog from the menu (the program on PATH, without arguments) keeps the colour in the
// user's settings folder, named Tarvelin as on every system, and nowhere beside the program.
void TestXScreenSaver::dialogKeepsColourInUserFolder()
{
    const Home home;
    QVERIFY(home.isValid());
    QProcess dialog;
    const ProcessStopper stopDialog(dialog);
    dialog.setProcessEnvironment(home.environment(searchPath()));
    const QStringList command = asUser(m_link, {});
    dialog.start(command.first(), command.mid(1));
    QVERIFY2(dialog.waitForStarted(bounds::toolMs), qPrintable(dialog.errorString()));
    TRY_VERIFY_WITHIN(!m_x->topLevelWindowsOf(dialog.processId(), XServer::ViewableOnly).isEmpty(),
                      bounds::programMs, "the settings dialog");
    // A session that ends stops it so: the colour is kept all the same.
    QCOMPARE(::kill(pid_t(dialog.processId()), SIGTERM), 0);
    QVERIFY2(finishWithin(dialog, bounds::programMs), "the dialog did not end on SIGTERM");
    QVERIFY(endedBySignal(dialog, SIGTERM));
    QCOMPARE(storedColor(home.settingsPath()), QStringLiteral("#00ffff"));
    QVERIFY(QDir(installed("libexec/xscreensaver")).entryList(QDir::Files | QDir::Hidden)
            == QStringList{QStringLiteral("tarvelin")});
    QCOMPARE(QDir(installed("bin")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("tarvelin")});
}

void TestXScreenSaver::waitForView(xcb_window_t host, const QSize &size)
{
    XServer &x = *m_x;
    TRY_COMPARE_WITHIN(x.children(host).size(), 1, startBoundMs, "the view inside its host");
    const xcb_window_t view = x.children(host).constFirst();
    TRY_COMPARE_WITHIN(x.geometry(view).rect, QRect(QPoint(0, 0), size), startBoundMs, "the view at its host's size");
    QString fault;
    TRY_VERIFY_WITHIN((fault = sceneFault(x.grab(host))).isEmpty(), startBoundMs,
                      QStringLiteral("the scene in its host; ") + fault);
}

void TestXScreenSaver::drawsInSettingsAppPreview_data()
{
    QTest::addColumn<QStringList>("arguments");      // %x: the host's id in hexadecimal, %d: in decimal
    QTest::addColumn<QString>("xscreensaverWindow"); // the same
    QTest::addColumn<bool>("displayByOption");       // --display names it, DISPLAY is unset
    QTest::addColumn<QByteArray>("warned");          // on standard error; empty: no warning

    QTest::newRow("settings app's preview: --root --window-id, its window in the environment")
        << QStringList{QStringLiteral("--root"), QStringLiteral("--window-id"), QStringLiteral("%x")}
        << QStringLiteral("%x") << false << QByteArray();
    QTest::newRow("the daemon's --root in XSCREENSAVER_WINDOW")
        << QStringList{QStringLiteral("--root")} << QStringLiteral("%x") << false << QByteArray();
    QTest::newRow("one dash, decimal id")
        << QStringList{QStringLiteral("-root"), QStringLiteral("-window-id"), QStringLiteral("%d")} << QString()
        << false << QByteArray();
    QTest::newRow("every program's options, a geometry that is ignored, and an unknown option")
        << QStringList{QStringLiteral("--root"), QStringLiteral("--fps"), QStringLiteral("--no-fps"),
                       QStringLiteral("--mono"), QStringLiteral("--install"), QStringLiteral("--noinstall"),
                       QStringLiteral("--pair"), QStringLiteral("--visual"), QStringLiteral("default"),
                       QStringLiteral("--geometry"), QStringLiteral("50x40+10+10"), QStringLiteral("--wireframe"),
                       QStringLiteral("--window-id"), QStringLiteral("%x")}
        << QStringLiteral("%x") << false << QByteArray("\"--wireframe\"");
    QTest::newRow("--display names the display")
        << QStringList{QStringLiteral("--display"), QStringLiteral("%display"), QStringLiteral("--root"),
                       QStringLiteral("--window-id"), QStringLiteral("%x")}
        << QString() << true << QByteArray();
}

// The command lines XScreenSaver's settings app and daemon give their programs: the picture
// in the window they name, filling it, up for as long as the window, gone with it.
void TestXScreenSaver::drawsInSettingsAppPreview()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, xscreensaverWindow);
    QFETCH(bool, displayByOption);
    QFETCH(QByteArray, warned);

    const Home home("#ff0000");
    QVERIFY(home.isValid());
    XServer &x = *m_x;
    const xcb_window_t host = x.newId();
    x.createWindow(host, hostGeometry, hostBackground);
    const QString hex = QStringLiteral("0x%1").arg(host, 0, 16);
    const QString display = qEnvironmentVariable("DISPLAY");
    for (QString &argument : arguments) {
        argument.replace(QLatin1String("%display"), display);
        argument.replace(QLatin1String("%x"), hex).replace(QLatin1String("%d"), QString::number(host));
    }

    QProcessEnvironment environment = home.environment(searchPath());
    if (!xscreensaverWindow.isEmpty())
        environment.insert(QStringLiteral("XSCREENSAVER_WINDOW"), QString(xscreensaverWindow).replace(QLatin1String("%x"), hex));
    if (displayByOption)
        environment.remove(QStringLiteral("DISPLAY"));

    QProcess preview;
    const ProcessStopper stopPreview(preview);
    preview.setProcessEnvironment(environment);
    QElapsedTimer running;
    running.start();
    preview.start(m_program, arguments);
    QVERIFY2(preview.waitForStarted(bounds::toolMs), qPrintable(preview.errorString()));
    waitForView(host, hostGeometry.size());
    if (QTest::currentTestFailed()) {
        x.destroy(host);
        return;
    }
    // Up, and staying up, past the point where the settings app would give up on it.
    while (running.elapsed() < settingsAppPatienceMs) {
        QCOMPARE(preview.state(), QProcess::Running);
        QTest::qWait(50);
    }
    QCOMPARE(x.geometry(x.children(host).constFirst()).rect, QRect(QPoint(0, 0), hostGeometry.size()));

    QElapsedTimer clock;
    clock.start();
    x.destroy(host);
    QVERIFY2(finishWithin(preview, hostGoneBoundMs),
             qPrintable(QStringLiteral("still running %1 ms after the host went").arg(clock.elapsed())));
    QCOMPARE(preview.exitStatus(), QProcess::NormalExit);
    QCOMPARE(preview.exitCode(), 0);
    const QByteArray errors = preview.readAllStandardError();
    if (warned.isEmpty())
        QVERIFY2(!errors.contains("ignored") && !errors.contains("not a window id"), errors.constData());
    else
        QVERIFY2(errors.contains("tarvelin: unknown option " + warned + " ignored"), errors.constData());
}

// Debian's XScreenSaver daemon, as the user runs it, with the program that
// --install-xscreensaver put in the user's list.
void TestXScreenSaver::runsUnderTheDaemon()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("xscreensaver"));
    const QString command = QStandardPaths::findExecutable(QStringLiteral("xscreensaver-command"));
    QVERIFY2(!daemon.isEmpty() && !command.isEmpty(), "xscreensaver is not installed (tools/install-deps.sh test)");
    QVERIFY2(QFileInfo::exists(QStringLiteral("/usr/libexec/xscreensaver/xscreensaver-gl-visual")),
             "xscreensaver-gl is not installed (tools/install-deps.sh test)");

    // A small X server of its own: the saver window covers the whole screen, so the
    // picture stays cheap, and the daemon's keyboard and mouse grabs touch nobody else.
    QProcess xvfb;
    const ProcessStopper stopXvfb(xvfb);
    xvfb.setStandardErrorFile(QProcess::nullDevice());
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                        QStringLiteral("0"), QStringLiteral("320x240x24"), QStringLiteral("-dpi"),
                                        QStringLiteral("96"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY2(xvfb.waitForStarted(bounds::toolMs), qPrintable(xvfb.errorString()));
    TRY_VERIFY_WITHIN(xvfb.canReadLine(), bounds::programMs, "Xvfb to print its display number");
    const QByteArray display = ':' + xvfb.readLine().trimmed();

    // The user's settings before: XScreenSaver's own, without a list of programs, and a
    // yellow colour filter chosen in Tarvelin's dialog, which lets no blue through.
    const Home home("#ffff00");
    QVERIFY(home.isValid());
    const QString list = home.path(".xscreensaver");
    const QByteArray settings = "mode:\t\tone\nselected:\t0\nfade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\n"
                                "lock:\t\tFalse\ncycle:\t\t0\ntimeout:\t1:00:00\n";
    QVERIFY(writeFile(list, settings) && giveToUser(list));

    QProcessEnvironment environment = home.environment(searchPath());
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    const Run joined = run(asUser(m_link, {QStringLiteral("--install-xscreensaver")}), environment);
    QVERIFY2(joined.exitCode == 0, joined.err.constData());
    // The daemon fills in its own programs after the list's first, which is Tarvelin.
    QVERIFY(fileBytes(list).startsWith(settings + "programs:"));

    const QString log = home.path("xscreensaver.log");
    QProcess saver;
    const ProcessStopper stopSaver(saver);
    saver.setProcessEnvironment(environment);
    saver.setProcessChannelMode(QProcess::MergedChannels);
    saver.setStandardOutputFile(log);
    const QStringList daemonCommand = asUser(daemon, {QStringLiteral("-no-splash"), QStringLiteral("-verbose")});
    saver.start(daemonCommand.first(), daemonCommand.mid(1));
    QVERIFY2(saver.waitForStarted(bounds::toolMs), qPrintable(saver.errorString()));
    const auto daemonLog = [&] { return fileBytes(log); };
    const auto tell = [&](const char *what) {
        return run(asUser(command, {QString::fromLatin1(what)}), environment).exitCode;
    };
    TRY_VERIFY_WITHIN(tell("-version") == 0, bounds::programMs, "xscreensaver to answer; its log: " + daemonLog());
    QCOMPARE(tell("-activate"), 0);

    XServer x(display);
    QVERIFY(x.isValid());
    // Tarvelin's window inside one of the daemon's own windows.
    xcb_window_t saverWindow = XCB_NONE;
    xcb_window_t view = XCB_NONE;
    const auto findView = [&] {
        for (const xcb_window_t top : x.children(x.root())) {
            if (!x.isViewable(top) || !x.text(top, "WM_CLASS").contains("XScreenSaver"))
                continue;
            for (const xcb_window_t child : x.children(top)) {
                if (x.text(child, "WM_CLASS").toLower().startsWith("tarvelin")) {
                    saverWindow = top;
                    view = child;
                    return true;
                }
            }
        }
        return false;
    };
    TRY_VERIFY_WITHIN(findView(), startBoundMs, "Tarvelin's view in xscreensaver's window; its log: " + daemonLog());
    const QSize saverSize = x.geometry(saverWindow).rect.size();
    TRY_COMPARE_WITHIN(x.geometry(view).rect, QRect(QPoint(0, 0), saverSize), startBoundMs,
                       "the view at the size of xscreensaver's window");
    // The snake through the user's filter: a picture of many colours, none of them blue.
    QString fault;
    TRY_VERIFY_WITHIN((fault = sceneFault(x.grab(saverWindow), 0xffff00)).isEmpty(), startBoundMs,
                      QStringLiteral("the scene in xscreensaver's window; ") + fault);
    const QImage shown = x.grab(saverWindow);
    shown.save(keptPicturePath(QStringLiteral("xscreensaver-daemon.png")));
    QVERIFY2(colourCount(shown) >= 1000, qPrintable(QStringLiteral("%1 colours").arg(colourCount(shown))));

    // The daemon ran the installed program, by its name, with --root.
    QVector<quint32> pid = x.cardinals(view, "_NET_WM_PID");
    QCOMPARE(pid.size(), 1);
    QCOMPARE(fileBytes(QStringLiteral("/proc/%1/comm").arg(pid.constFirst())).trimmed(), QByteArray("tarvelin"));
    QCOMPARE(fileBytes(QStringLiteral("/proc/%1/cmdline").arg(pid.constFirst())),
             QByteArray(m_entryCommand).replace(' ', '\0') + '\0');
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid.constFirst())).symLinkTarget(),
             QFileInfo(m_program).canonicalFilePath());

    // Cycling, the daemon stops the program and starts it anew (one program is selected), and
    // says how the old one ended: one that obeyed its SIGTERM "exited normally with SIGTERM";
    // one that ended with a status of its own, even 0, "exited abnormally".
    const QByteArray child = "child pid " + QByteArray::number(pid.constFirst()) + " (";
    const auto childLine = [&] {
        const QByteArray log = daemonLog();
        const int at = log.indexOf(child);
        return at < 0 ? QByteArray() : log.mid(at, log.indexOf('\n', at) - at);
    };
    QCOMPARE(tell("-cycle"), 0);
    TRY_VERIFY_WITHIN(!childLine().isEmpty(), stopBoundMs, "xscreensaver to log the end; its log: " + daemonLog());
    QVERIFY2(childLine().contains("exited normally with SIGTERM"), childLine().constData());
    TRY_VERIFY_WITHIN(findView() && x.cardinals(view, "_NET_WM_PID") != pid, startBoundMs,
                      "Tarvelin started anew; xscreensaver's log: " + daemonLog());
    pid = x.cardinals(view, "_NET_WM_PID");
    QCOMPARE(pid.size(), 1);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(tell("-deactivate"), 0);
    TRY_VERIFY_WITHIN(!processAlive(pid.constFirst()), stopBoundMs,
                      "Tarvelin to end; xscreensaver's log: " + daemonLog());
    const qint64 ended = clock.elapsed();
    QVERIFY2(!daemonLog().contains("did not die"), daemonLog().constData());
    QVERIFY2(!daemonLog().contains("exited abnormally"), daemonLog().constData());
    QVERIFY2(!daemonLog().contains("tarvelin:"), daemonLog().constData());
    qInfo("Tarvelin ended %lld ms after xscreensaver-command -deactivate was sent", ended);
}

QTEST_GUILESS_MAIN(TestXScreenSaver)
#include "tst_xscreensaver.moc"
