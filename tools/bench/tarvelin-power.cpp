// What the saver costs the rest of the machine, measured on the real program from outside:
// how much of their speed two busy programs keep while the saver runs beside them (runs
// alone and with the saver alternate), the processor time the saver and the preview spend
// while nobody can see them, how soon their picture is back once it can be seen, and how
// soon a click takes the saver off the screen and ends it, beside busy programs or not.
#include "BenchFigures.h"

#include <QBackingStore>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>

#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

const int boundMs = 30000;

// One busy program as the figures describe it: zeros hashed as fast as one core allows.
const char busyCommand[] =
    "{ timeout -s INT %1 dd if=/dev/zero bs=1M 2>&3 | sha256sum >/dev/null; } 3>&1";

// The same work, kept up until the process (timeout, which takes its whole group along) is
// told to stop.
const char busyForever[] = "dd if=/dev/zero bs=1M 2>/dev/null | sha256sum >/dev/null";

void wait(int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// User and system time of every thread of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1.0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Gigabytes that two busy programs hash in the given seconds, together.
double busyWork(int seconds)
{
    QProcess workers[2];
    for (QProcess &worker : workers)
        worker.start(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromLatin1(busyCommand).arg(seconds)});
    static const QRegularExpression copied(QStringLiteral("^(\\d+) bytes"), QRegularExpression::MultilineOption);
    double bytes = 0.0;
    for (QProcess &worker : workers) {
        worker.waitForFinished(seconds * 1000 + boundMs);
        bytes += copied.match(QString::fromLatin1(worker.readAll())).captured(1).toDouble();
    }
    return bytes / 1e9;
}

class Program
{
public:
    Program(const QString &program, const QStringList &arguments)
    {
        m_process.start(program, arguments);
        m_process.waitForStarted();
    }
    ~Program()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    qint64 pid() const { return m_process.processId(); }
    bool waitForExit(int milliseconds) { return m_process.waitForFinished(milliseconds); }

    // The share of one core the program uses over the given time.
    double coreShare(int milliseconds) const
    {
        const double before = cpuSeconds(pid());
        QElapsedTimer clock;
        clock.start();
        wait(milliseconds);
        return (cpuSeconds(pid()) - before) / (double(clock.elapsed()) / 1000.0);
    }

private:
    QProcess m_process;
};

bool looksLikeAPicture(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 8; y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() >= 8;
}

QImage screenArea(const QRect &area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// Milliseconds until the area shows a picture, or -1.
double untilPicture(const QRect &area)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < boundMs) {
        if (looksLikeAPicture(screenArea(area)))
            return elapsedMs(clock);
        QCoreApplication::processEvents();
    }
    return -1.0;
}

// A plain grey window with no window manager's say in where it goes.
class Plain : public QRasterWindow
{
public:
    explicit Plain(const QRect &geometry)
    {
        setFlags(Qt::Window | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::gray); }
};

struct Rest
{
    double seenShare = -1.0;
    double unseenShare = -1.0;
    double backMs = -1.0;
};

// The saver under a window that covers the whole screen, then uncovered.
Rest saverCovered(const QString &program, int seconds)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect middle(screen.center() - QPoint(50, 50), QSize(100, 100));
    Program saver(program, {QStringLiteral("/s")});
    untilPicture(middle);
    wait(3000);
    Rest rest;
    rest.seenShare = saver.coreShare(seconds * 1000);
    {
        Plain cover(screen);
        cover.show();
        wait(1000);
        rest.unseenShare = saver.coreShare(seconds * 1000);
        cover.hide();
        QGuiApplication::sync();
    }
    rest.backMs = untilPicture(middle);
    return rest;
}

// The preview in a host window that is unmapped, then mapped again.
Rest previewUnmapped(const QString &program, int seconds)
{
    const QRect area(100, 100, 320, 240);
    Plain host(area);
    host.show();
    wait(500);
    Program preview(program, {QStringLiteral("/p"), QString::number(host.winId())});
    const QRect middle(area.center() - QPoint(40, 40), QSize(80, 80));
    untilPicture(middle);
    wait(3000);
    Rest rest;
    rest.seenShare = preview.coreShare(seconds * 1000);
    host.hide();
    wait(1000);
    rest.unseenShare = preview.coreShare(seconds * 1000);
    host.show();
    QGuiApplication::sync();
    rest.backMs = untilPicture(middle);
    return rest;
}

// Two busy programs for as long as the object lives.
class BusyPrograms
{
public:
    BusyPrograms()
    {
        for (QProcess &worker : m_workers) {
            worker.start(QStringLiteral("timeout"), {QStringLiteral("-s"), QStringLiteral("INT"), QStringLiteral("1h"),
                                                     QStringLiteral("sh"), QStringLiteral("-c"),
                                                     QString::fromLatin1(busyForever)});
            worker.waitForStarted();
        }
    }
    ~BusyPrograms()
    {
        for (QProcess &worker : m_workers) {
            worker.terminate();
            worker.waitForFinished(10000);
        }
    }

private:
    QProcess m_workers[2];
};

// The viewable windows on the root that the process made, by their _NET_WM_PID.
QVector<Window> windowsOf(Display *display, qint64 pid)
{
    QVector<Window> windows;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return windows;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char *value = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &value) == Success && value) {
            if (format == 32 && items == 1 && qint64(*reinterpret_cast<unsigned long *>(value)) == pid)
                windows << children[i];
            XFree(value);
        }
    }
    XFree(children);
    return windows;
}

struct Answer
{
    double goneMs = -1.0;
    double exitMs = -1.0;
};

// A click on the saver, timed from the moment the X server reports the press to everyone who
// asked (this program included) until it reports the saver's windows unmapped or destroyed,
// and until the process has ended.
Answer answerToClick(const QString &program)
{
    Answer answer;
    Display *display = XOpenDisplay(nullptr);
    int inputOpcode = 0;
    int firstEvent = 0;
    int firstError = 0;
    if (!display || !XQueryExtension(display, "XInputExtension", &inputOpcode, &firstEvent, &firstError))
        return answer;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask = {XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    Program saver(program, {QStringLiteral("/s")});
    untilPicture(QRect(screen.center() - QPoint(50, 50), QSize(100, 100)));
    wait(3000);
    const QVector<Window> windows = windowsOf(display, saver.pid());
    for (const Window window : windows)
        XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);

    QProcess clicker;
    clicker.start(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    QElapsedTimer bound;
    bound.start();
    QElapsedTimer sinceClick;
    pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    while (answer.goneMs < 0 && bound.elapsed() < boundMs && !windows.isEmpty()) {
        if (XPending(display) == 0) {
            ::poll(&connection, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie &cookie = event.xcookie;
        if (cookie.type == GenericEvent && cookie.extension == inputOpcode && cookie.evtype == XI_RawButtonPress) {
            if (!sinceClick.isValid())
                sinceClick.start();
        } else if ((event.type == UnmapNotify || event.type == DestroyNotify) && sinceClick.isValid()
                   && windows.contains(event.xany.window)) {
            answer.goneMs = elapsedMs(sinceClick);
        }
    }
    if (sinceClick.isValid() && saver.waitForExit(boundMs))
        answer.exitMs = elapsedMs(sinceClick);
    clicker.waitForFinished(boundMs);
    XCloseDisplay(display);
    return answer;
}

// Quiet runs and runs beside two busy programs take turns.
void measureClicks(const QString &program, int rounds)
{
    std::printf("A click on the saver, quiet and beside two busy programs, alternating:\n");
    QVector<double> quietGone, quietExit, busyGone, busyExit;
    for (int round = 0; round < rounds; ++round) {
        const Answer quiet = answerToClick(program);
        quietGone << quiet.goneMs;
        quietExit << quiet.exitMs;
        std::printf("  quiet         window gone %6.1f ms, exit %6.0f ms\n", quiet.goneMs, quiet.exitMs);
        std::fflush(stdout);
        Answer busy;
        {
            const BusyPrograms busyPrograms;
            wait(2000);
            busy = answerToClick(program);
        }
        busyGone << busy.goneMs;
        busyExit << busy.exitMs;
        std::printf("  beside busy   window gone %6.1f ms, exit %6.0f ms\n", busy.goneMs, busy.exitMs);
        std::fflush(stdout);
    }
    std::printf("Medians: click to window gone %.1f ms quiet, %.1f ms beside busy programs; click to exit "
                "%.0f ms quiet, %.0f ms beside busy programs\n",
                median(quietGone), median(busyGone), median(quietExit), median(busyExit));
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures what the Tarvelin saver costs other programs."));
    parser.addHelpOption();
    const QCommandLineOption roundsOption(QStringLiteral("rounds"),
                                          QStringLiteral("Pairs of busy runs, alone and beside the saver."),
                                          QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of each run."),
                                           QStringLiteral("S"), QStringLiteral("10"));
    const QCommandLineOption programOption(QStringLiteral("program"), QStringLiteral("The saver to run."),
                                           QStringLiteral("PATH"),
                                           QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvelin"));
    const QCommandLineOption clicksOption(QStringLiteral("clicks-only"),
                                          QStringLiteral("Only the answer to a click, in as many rounds."));
    parser.addOptions({roundsOption, secondsOption, programOption, clicksOption});
    parser.process(application);
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    const QString program = parser.value(programOption);
    if (parser.isSet(clicksOption)) {
        measureClicks(program, rounds);
        return 0;
    }

    const QSize screen = QGuiApplication::primaryScreen()->size();
    std::printf("Two busy programs for %d s, alone and beside the saver at %dx%d, alternating:\n", seconds,
                screen.width(), screen.height());
    QVector<double> alone;
    QVector<double> beside;
    QVector<double> saverShares;
    for (int round = 0; round < 2 * rounds; ++round) {
        // A, B, B, A, ...: neither gets the quieter moments of a busy machine to itself.
        if ((round % 4 == 0) || (round % 4 == 3)) {
            alone << busyWork(seconds);
            std::printf("  alone         %6.2f GB\n", alone.last());
        } else {
            Program saver(program, {QStringLiteral("/s")});
            const QRect middle(QPoint(screen.width() / 2 - 50, screen.height() / 2 - 50), QSize(100, 100));
            untilPicture(middle);
            const double before = cpuSeconds(saver.pid());
            beside << busyWork(seconds);
            saverShares << (cpuSeconds(saver.pid()) - before) / seconds;
            std::printf("  beside saver  %6.2f GB   (saver: %.1f%% of a core)\n", beside.last(),
                        100.0 * saverShares.last());
        }
        std::fflush(stdout);
    }
    std::printf("Median alone %.2f GB, beside the saver %.2f GB: %.1f%% of their speed kept; "
                "the saver took %.1f%% of a core\n\n",
                median(alone), median(beside), 100.0 * median(beside) / median(alone), 100.0 * median(saverShares));

    std::printf("Processor time over %d s (share of one core), seen and unseen:\n", seconds);
    const Rest covered = saverCovered(program, seconds);
    std::printf("  saver, covered:         seen %5.1f%%, unseen %4.1f%%, picture back %.0f ms after uncovering\n",
                100.0 * covered.seenShare, 100.0 * covered.unseenShare, covered.backMs);
    std::fflush(stdout);
    const Rest unmapped = previewUnmapped(program, seconds);
    std::printf("  preview, host unmapped: seen %5.1f%%, unseen %4.1f%%, picture back %.0f ms after mapping\n\n",
                100.0 * unmapped.seenShare, 100.0 * unmapped.unseenShare, unmapped.backMs);
    std::fflush(stdout);

    measureClicks(program, rounds);
    return 0;
}
