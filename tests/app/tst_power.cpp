// How much of the machine the real program takes: its priority and the processor time it
// spends while nobody can see it, both read from /proc, with windows the test makes,
// hides and covers on the X server.
#include "BoundedWait.h"
#include "ProgramFiles.h"
#include "XServer.h"

#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Start-up, the shader build and a first frame on a busy machine with software OpenGL.
constexpr int startBoundMs = bounds::programMs;
// Time for the program to notice and come to rest, and for it to draw again.
constexpr int settleBoundMs = 15000;
// The processor time of a resting program is read over this long.
constexpr int restWindowMs = 2000;
// A program at rest uses next to nothing; a drawing one, even this small, takes a good
// share of a core in software.
constexpr double mostCoreAtRest = 0.05;

const QRect hostGeometry(100, 80, 160, 120);
constexpr quint32 hostBackground = 0x0000ff;
constexpr int backgroundNice = 10;

enum class Mode { Saver, Preview, Settings };
enum class Hiding { HostUnmapped, HostsFrameUnmapped, Covered };

struct Thread
{
    qint64 id = 0;
    QByteArray name;
    int nice = 0;
};

// Fields after the name in /proc/PID/stat and /proc/PID/task/TID/stat; the name, in
// parentheses, may hold spaces.
QList<QByteArray> statFields(const QString &path, QByteArray *name = nullptr)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const int open = line.indexOf('(');
    const int close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return {};
    if (name)
        *name = line.mid(open + 1, close - open - 1);
    return line.mid(close + 2).split(' ');
}

QList<Thread> threadsOf(qint64 pid)
{
    QList<Thread> threads;
    const QString folder = QStringLiteral("/proc/%1/task").arg(pid);
    // In the order of their ids: the main thread, whose id is the process's, comes first.
    QStringList tasks = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(tasks.begin(), tasks.end(), [](const QString &a, const QString &b) { return a.toLongLong() < b.toLongLong(); });
    for (const QString &task : qAsConst(tasks)) {
        Thread thread;
        thread.id = task.toLongLong();
        // Field 19 of the whole line, the nice value, is the 17th after the name.
        const QList<QByteArray> fields = statFields(folder + QLatin1Char('/') + task + QStringLiteral("/stat"),
                                                    &thread.name);
        if (fields.size() > 16) {
            thread.nice = fields.at(16).toInt();
            threads.append(thread);
        }
    }
    return threads;
}

// User and system time of every thread of the process, in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    const QList<QByteArray> fields = statFields(QStringLiteral("/proc/%1/stat").arg(pid));
    // utime and stime, fields 14 and 15 of the whole line.
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

// The share of one core the process used over the given time.
double coreShareOver(qint64 pid, int milliseconds)
{
    const qint64 before = cpuTicks(pid);
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(milliseconds);
    const qint64 ticks = cpuTicks(pid) - before;
    return double(ticks) / double(::sysconf(_SC_CLK_TCK)) / (double(clock.elapsed()) / 1000.0);
}

int ownNice()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

// True when the image shows more than one colour: a picture, not a bare window.
bool showsAPicture(const QImage &image)
{
    if (image.isNull())
        return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

void xdotool(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

} // namespace

Q_DECLARE_METATYPE(Mode)
Q_DECLARE_METATYPE(Hiding)

class TestPower : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void drawsBelowNormalPriority_data();
    void drawsBelowNormalPriority();
    void restsWhileUnseen_data();
    void restsWhileUnseen();

private:
    void start(QProcess &process, const QStringList &arguments);
    // Waits for the program's picture in the host, or in a window of its own, and tells
    // which window shows it.
    void waitForPicture(QProcess &process, xcb_window_t host, xcb_window_t *shown);

    QTemporaryDir m_folder;
    QString m_program;
    QScopedPointer<XServer> m_x;
};

void TestPower::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_program = copyProgramInto(m_folder.path());
    QVERIFY(!m_program.isEmpty());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is not installed (tools/install-deps.sh test)");
    m_x.reset(new XServer);
    QVERIFY2(m_x->isValid(), "no X server in DISPLAY");
}

void TestPower::start(QProcess &process, const QStringList &arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(m_program, arguments);
    QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
}

void TestPower::waitForPicture(QProcess &process, xcb_window_t host, xcb_window_t *shown)
{
    XServer &x = *m_x;
    *shown = host;
    if (host != XCB_NONE) {
        QTRY_COMPARE_WITH_TIMEOUT(x.children(host).size(), 1, scaledMs(startBoundMs));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!x.topLevelWindowsOf(process.processId(), XServer::ViewableOnly).isEmpty(),
                                 scaledMs(startBoundMs));
        *shown = x.topLevelWindowsOf(process.processId(), XServer::ViewableOnly).constFirst();
    }
    QTRY_VERIFY_WITH_TIMEOUT(showsAPicture(x.grab(*shown)), scaledMs(startBoundMs));
}

void TestPower::drawsBelowNormalPriority_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("lowered");

    QTest::newRow("saver") << Mode::Saver << true;
    QTest::newRow("preview") << Mode::Preview << true;
    // Someone is using the dialog.
    QTest::newRow("settings") << Mode::Settings << false;
}

void TestPower::drawsBelowNormalPriority()
{
    QFETCH(Mode, mode);
    QFETCH(bool, lowered);
    if (lowered && ownNice() >= backgroundNice)
        QSKIP("the test itself runs at nice 10 or lower, so a lowered program would look the same");

    XServer &x = *m_x;
    xcb_window_t host = XCB_NONE;
    QStringList arguments;
    switch (mode) {
    case Mode::Saver:
        arguments << QStringLiteral("/s");
        break;
    case Mode::Preview:
        host = x.newId();
        x.createWindow(host, hostGeometry, hostBackground);
        arguments << QStringLiteral("/p") << QString::number(host);
        break;
    case Mode::Settings:
        arguments << QStringLiteral("/c");
        break;
    }
    QProcess process;
    const ProcessStopper stopper(process);
    start(process, arguments);
    if (QTest::currentTestFailed())
        return;
    // A picture on the screen: the graphics driver and its threads are all there by now.
    xcb_window_t shown = XCB_NONE;
    waitForPicture(process, host, &shown);
    if (QTest::currentTestFailed())
        return;

    // The program inherits the test's nice value and never raises its own priority. Some
    // threads of the graphics driver go lower by themselves (its disk cache runs at 19).
    const int expected = lowered ? qMax(ownNice(), backgroundNice) : ownNice();
    const QList<Thread> threads = threadsOf(process.processId());
    QVERIFY(!threads.isEmpty());
    QCOMPARE(threads.constFirst().id, process.processId());
    QStringList wrong;
    for (const Thread &thread : threads) {
        const bool draws = thread.id == process.processId() || thread.name.startsWith("llvmpipe");
        if (lowered ? thread.nice < expected : draws && thread.nice != expected)
            wrong << QStringLiteral("%1 at %2").arg(QString::fromLocal8Bit(thread.name)).arg(thread.nice);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("expected threads at nice %1, but %2")
                                             .arg(expected).arg(wrong.join(QStringLiteral(", ")))));
    if (host != XCB_NONE)
        x.destroy(host);
}

void TestPower::restsWhileUnseen_data()
{
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Hiding>("hiding");

    QTest::newRow("preview, host unmapped") << Mode::Preview << Hiding::HostUnmapped;
    // As a window manager minimises a window: the frame around the host goes, the host
    // itself stays mapped.
    QTest::newRow("preview, host's frame unmapped") << Mode::Preview << Hiding::HostsFrameUnmapped;
    QTest::newRow("saver, covered by another window") << Mode::Saver << Hiding::Covered;
}

void TestPower::restsWhileUnseen()
{
    QFETCH(Mode, mode);
    QFETCH(Hiding, hiding);

    XServer &x = *m_x;
    xcb_window_t host = XCB_NONE;
    xcb_window_t frame = XCB_NONE;
    QStringList arguments = {QStringLiteral("/s")};
    if (mode == Mode::Preview) {
        host = x.newId();
        x.createWindow(host, hostGeometry, hostBackground);
        if (hiding == Hiding::HostsFrameUnmapped) {
            frame = x.newId();
            x.createWindow(frame, hostGeometry.adjusted(-10, -30, 10, 10), 0x808080);
            xdotool({QStringLiteral("windowreparent"), QString::number(host), QString::number(frame)});
        }
        arguments = QStringList{QStringLiteral("/p"), QString::number(host)};
    }
    QProcess process;
    const ProcessStopper stopper(process);
    start(process, arguments);
    if (QTest::currentTestFailed())
        return;
    xcb_window_t shown = XCB_NONE;
    waitForPicture(process, host, &shown);
    if (QTest::currentTestFailed())
        return;
    const qint64 pid = process.processId();

    xcb_window_t cover = XCB_NONE;
    switch (hiding) {
    case Hiding::HostUnmapped:
        xdotool({QStringLiteral("windowunmap"), QString::number(host)});
        break;
    case Hiding::HostsFrameUnmapped:
        xdotool({QStringLiteral("windowunmap"), QString::number(frame)});
        break;
    case Hiding::Covered:
        cover = x.newId();
        x.createWindow(cover, x.geometry(shown).rect, 0x808080);
        break;
    }

    // At rest within the bound; the share is read over windows that follow one another.
    QElapsedTimer waited;
    waited.start();
    double share = 1.0;
    while (waited.elapsed() < scaledMs(settleBoundMs) && (share = coreShareOver(pid, restWindowMs)) > mostCoreAtRest) {
    }
    QVERIFY2(share <= mostCoreAtRest,
             qPrintable(QStringLiteral("still using %1% of a core while nobody can see it").arg(share * 100.0)));
    QCOMPARE(process.state(), QProcess::Running);

    switch (hiding) {
    case Hiding::HostUnmapped:
        xdotool({QStringLiteral("windowmap"), QString::number(host)});
        break;
    case Hiding::HostsFrameUnmapped:
        xdotool({QStringLiteral("windowmap"), QString::number(frame)});
        break;
    case Hiding::Covered:
        x.destroy(cover);
        break;
    }
    // Drawing again: the picture moves.
    QTRY_VERIFY_WITH_TIMEOUT(showsAPicture(x.grab(shown)), scaledMs(settleBoundMs));
    const QImage first = x.grab(shown);
    QTRY_VERIFY_WITH_TIMEOUT(x.grab(shown) != first, scaledMs(settleBoundMs));

    if (frame != XCB_NONE)
        x.destroy(frame);
    else if (host != XCB_NONE)
        x.destroy(host);
}

QTEST_GUILESS_MAIN(TestPower)
#include "tst_power.moc"
