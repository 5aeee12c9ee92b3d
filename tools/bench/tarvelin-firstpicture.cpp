// How soon the real program shows a picture, as a user meets it: the saver (`/s`), the preview
// in a host window of our own (`/p`) and the settings dialog's live preview. From the moment
// the program's window is mapped, the view's area is copied from the screen about every 20 ms
// until it shows a picture (neither the desktop nor black) and until that picture moves: the
// live scene, which the still picture stands in for while the driver builds the scene's code.
// Each kind is started with an empty cache folder (the drivers' and the toolkit's shader caches
// live there) and once more with the cache the first start left, quiet and beside busy programs,
// and its memory and threads are read after it has run a while. Prints a table of medians.
#include "BenchFigures.h"
#include "BusyPrograms.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

// After the toolkit's headers: Xlib's macros (None, Bool, Status) would break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <poll.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int captureIntervalMs = 20;
// Beside busy programs in software a start takes seconds; these only keep a hang from
// stopping the whole run.
constexpr int mapBoundMs = 60000;
constexpr int pictureBoundMs = 60000;
constexpr int endBoundMs = 10000;
// The still does not change at all; the live scene changes with every frame, and beside busy
// programs a frame may take most of a second. Two more changes within this time after a first
// one tell the live scene from a still that is drawn once more.
constexpr int liveConfirmMs = 3000;
constexpr int changesThatConfirm = 2;

// A colour no view ever fills its area with, so that the desktop is known where it shows.
constexpr quint32 desktopColour = 0x4060a0;
const QSize hostSize(320, 240);

enum class Mode { Saver, Preview, Dialog };
enum class Start { First, Second };
enum class Load { Quiet, Busy };

const char *nameOf(Mode mode)
{
    switch (mode) {
    case Mode::Saver:
        return "saver";
    case Mode::Preview:
        return "preview";
    case Mode::Dialog:
        return "dialog";
    }
    return "";
}

const char *nameOf(Start start) { return start == Start::First ? "first" : "second"; }
const char *nameOf(Load load) { return load == Load::Quiet ? "quiet" : "busy"; }

// What a copy of the view's area shows.
enum class Look { Desktop, Black, Plain, Picture };

const char *nameOf(Look look)
{
    switch (look) {
    case Look::Desktop:
        return "desktop";
    case Look::Black:
        return "black";
    case Look::Plain:
        return "plain";
    case Look::Picture:
        return "picture";
    }
    return "";
}

// ---- The X server ------------------------------------------------------------------------

Display *display = nullptr;
bool xFailed = false;

// Windows may go between an event and a question about them; that is no reason to stop.
int rememberXError(Display *, XErrorEvent *)
{
    xFailed = true;
    return 0;
}

Window rootWindow() { return DefaultRootWindow(display); }

QSize screenSize()
{
    return QSize(DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display)));
}

void setDesktopColour()
{
    XSetWindowBackground(display, rootWindow(), desktopColour);
    XClearWindow(display, rootWindow());
    XSync(display, False);
}

void restoreDesktop()
{
    XSetWindowBackgroundPixmap(display, rootWindow(), None);
    XClearWindow(display, rootWindow());
    XSync(display, False);
}

// The captures read pixels as 0xRRGGBB words.
bool displayIsTrueColour()
{
    const Visual *visual = DefaultVisual(display, DefaultScreen(display));
    return DefaultDepth(display, DefaultScreen(display)) >= 24 && visual->red_mask == 0xff0000
        && visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
}

QRect placeOnScreen(Window window)
{
    XWindowAttributes attributes;
    Window child;
    int x = 0, y = 0;
    xFailed = false;
    if (!XGetWindowAttributes(display, window, &attributes)
        || !XTranslateCoordinates(display, window, rootWindow(), 0, 0, &x, &y, &child) || xFailed)
        return QRect();
    return QRect(x, y, attributes.width, attributes.height).intersected(QRect(QPoint(0, 0), screenSize()));
}

long windowPid(Window window)
{
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, left;
    unsigned char *data = nullptr;
    long pid = -1;
    xFailed = false;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left, &data)
            == Success
        && !xFailed && data && count == 1 && format == 32)
        pid = *reinterpret_cast<const long *>(data);
    if (data)
        XFree(data);
    return pid;
}

// A plain window of our own for the preview to live in, as a host makes one. Its background
// is the desktop's colour, so that wherever the host shows through, it counts as desktop.
class HostWindow
{
public:
    HostWindow()
    {
        const QSize screen = screenSize();
        const QPoint place((screen.width() - hostSize.width()) / 2, (screen.height() - hostSize.height()) / 2);
        m_window = XCreateSimpleWindow(display, rootWindow(), place.x(), place.y(), hostSize.width(),
                                       hostSize.height(), 0, 0, desktopColour);
        XSelectInput(display, m_window, SubstructureNotifyMask);
        XMapWindow(display, m_window);
        XSync(display, False);
    }
    ~HostWindow()
    {
        XDestroyWindow(display, m_window);
        XSync(display, False);
    }
    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;

    Window id() const { return m_window; }

private:
    Window m_window;
};

// Copies one area of the screen, through shared memory where the server offers it: at 50
// copies a second of a whole screen the server's time for them is not negligible.
class AreaCopier
{
public:
    explicit AreaCopier(const QRect &area)
        : m_area(area)
    {
        if (XShmQueryExtension(display))
            attachSharedImage();
    }
    ~AreaCopier()
    {
        if (!m_image)
            return;
        XShmDetach(display, &m_segment);
        XSync(display, False);
        XDestroyImage(m_image);
        shmdt(m_segment.shmaddr);
    }
    AreaCopier(const AreaCopier &) = delete;
    AreaCopier &operator=(const AreaCopier &) = delete;

    // The area as it is now; a null image when it cannot be read. Valid until the next copy.
    QImage copy()
    {
        if (m_image) {
            if (!XShmGetImage(display, rootWindow(), m_image, m_area.x(), m_area.y(), AllPlanes))
                return QImage();
            return QImage(reinterpret_cast<const uchar *>(m_image->data), m_area.width(), m_area.height(),
                          m_image->bytes_per_line, QImage::Format_RGB32);
        }
        return copyWithoutSharedMemory();
    }

private:
    void attachSharedImage()
    {
        XImage *image = XShmCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                                        DefaultDepth(display, DefaultScreen(display)), ZPixmap, nullptr, &m_segment,
                                        m_area.width(), m_area.height());
        if (!image)
            return;
        m_segment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
        void *memory = m_segment.shmid < 0 ? reinterpret_cast<void *>(-1) : shmat(m_segment.shmid, nullptr, 0);
        if (memory == reinterpret_cast<void *>(-1)) {
            if (m_segment.shmid >= 0)
                shmctl(m_segment.shmid, IPC_RMID, nullptr);
            XDestroyImage(image);
            return;
        }
        m_segment.shmaddr = image->data = static_cast<char *>(memory);
        m_segment.readOnly = False;
        xFailed = false;
        XShmAttach(display, &m_segment);
        XSync(display, False);
        // Marked for removal at once: the segment goes with us however the run ends.
        shmctl(m_segment.shmid, IPC_RMID, nullptr);
        if (xFailed || image->bits_per_pixel != 32) {
            XDestroyImage(image);
            shmdt(m_segment.shmaddr);
            return;
        }
        m_image = image;
    }

    QImage copyWithoutSharedMemory()
    {
        XImage *image = XGetImage(display, rootWindow(), m_area.x(), m_area.y(), m_area.width(), m_area.height(),
                                  AllPlanes, ZPixmap);
        if (!image)
            return QImage();
        m_fallback = QImage(m_area.size(), QImage::Format_RGB32);
        for (int y = 0; y < m_area.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_fallback.scanLine(y));
            for (int x = 0; x < m_area.width(); ++x)
                line[x] = QRgb(XGetPixel(image, x, y));
        }
        XDestroyImage(image);
        return m_fallback;
    }

    QRect m_area;
    XImage *m_image = nullptr;
    XShmSegmentInfo m_segment{};
    QImage m_fallback;
};

// ---- Looking at a copy -------------------------------------------------------------------

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

bool isBlack(QRgb pixel) { return qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16; }

// A grid of pixels of the area, some 40000 of them, enough to judge a whole screen by.
std::vector<QRgb> samplesOf(const QImage &image, const QRect &area)
{
    const int step = std::max(1, int(std::sqrt(double(area.width()) * area.height() / 40000.0)));
    std::vector<QRgb> samples;
    samples.reserve(size_t(area.width() / step + 1) * size_t(area.height() / step + 1));
    for (int y = area.top(); y <= area.bottom(); y += step) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); x += step)
            samples.push_back(line[x] & 0xffffff);
    }
    return samples;
}

struct Judgement
{
    Look look = Look::Desktop;
    double blackShare = 0.0;
};

// Desktop where most of the area shows it; black where nearly all of it is: the scene itself
// is dark, and at some moments more than half of its pixels are all but black. Plain where
// nearly all of it is one colour, as a window the toolkit has not drawn yet; a picture otherwise.
Judgement judge(const std::vector<QRgb> &samples)
{
    if (samples.empty())
        return {};
    const QRgb middle = samples[samples.size() / 2];
    size_t desktop = 0, black = 0, likeMiddle = 0;
    for (const QRgb pixel : samples) {
        desktop += near(pixel, desktopColour, 8);
        black += isBlack(pixel);
        likeMiddle += near(pixel, middle, 6);
    }
    const double n = double(samples.size());
    Judgement judgement;
    judgement.blackShare = black / n;
    if (desktop / n > 0.5)
        judgement.look = Look::Desktop;
    else if (black / n >= 0.9)
        judgement.look = Look::Black;
    else if (likeMiddle / n >= 0.9)
        judgement.look = Look::Plain;
    else
        judgement.look = Look::Picture;
    return judgement;
}

// More than one pixel in 200 by more than a trace: copies of a picture that stays are the same
// to the bit, and even the cross-fade's first frame moves more than that.
bool changed(const std::vector<QRgb> &before, const std::vector<QRgb> &now)
{
    if (before.size() != now.size())
        return true;
    size_t differing = 0;
    for (size_t i = 0; i < now.size(); ++i)
        differing += !near(before[i], now[i], 3);
    return differing * 200 > now.size();
}

// ---- The dialog's preview ----------------------------------------------------------------

// Before the toolkit's first drawing the dialog's window shows what was there, or black.
bool dialogDrawn(const QImage &dialog)
{
    const QRgb corner = dialog.pixel(2, 2) & 0xffffff;
    return !near(corner, desktopColour, 8) && !isBlack(corner);
}

// Where the counts reach the threshold longest in a row: its start and length.
std::pair<int, int> longestRunAtLeast(const std::vector<int> &counts, int threshold)
{
    int bestStart = 0, bestLength = 0, start = 0;
    for (int i = 0; i <= int(counts.size()); ++i) {
        if (i < int(counts.size()) && counts[size_t(i)] >= threshold)
            continue;
        if (i - start > bestLength) {
            bestStart = start;
            bestLength = i - start;
        }
        start = i + 1;
    }
    return {bestStart, bestLength};
}

// The dialog's preview is the largest part of the dialog that is not its plain background:
// the tallest band of rows that are mostly unlike the background, and within it the widest
// run of columns that are. Text, the colour swatch and frame lines are too thin or too
// narrow to be taken for it.
std::optional<QRect> dialogPreviewIn(const QImage &dialog)
{
    const QRgb background = dialog.pixel(2, 2) & 0xffffff;
    const int w = dialog.width(), h = dialog.height();
    auto unlike = [&](int x, int y) {
        return !near(reinterpret_cast<const QRgb *>(dialog.constScanLine(y))[x] & 0xffffff, background, 24);
    };
    std::vector<int> rowCounts(size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            rowCounts[size_t(y)] += unlike(x, y);
    }
    const auto [top, height] = longestRunAtLeast(rowCounts, w * 6 / 10);
    if (height < h / 5)
        return std::nullopt;
    std::vector<int> columnCounts(size_t(w), 0);
    for (int y = top; y < top + height; ++y) {
        for (int x = 0; x < w; ++x)
            columnCounts[size_t(x)] += unlike(x, y);
    }
    const auto [left, width] = longestRunAtLeast(columnCounts, height * 6 / 10);
    if (width < w / 3)
        return std::nullopt;
    // A little inside, off the widget's edge and any frame around it.
    return QRect(left, top, width, height).adjusted(3, 3, -3, -3);
}

// ---- The program -------------------------------------------------------------------------

bool makePrivateFolder(const QString &path)
{
    return QDir().mkpath(path) && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A run's own folders: the program's copy (it keeps its settings and log beside itself), a
// home, settings and runtime folder, and the cache, which a second start takes from the first.
class RunFolder
{
public:
    RunFolder(const QString &path, const QString &program, const QString &cache)
        : m_path(path)
        , m_cache(cache)
    {
        m_ready = makePrivateFolder(path + QStringLiteral("/program")) && makePrivateFolder(home())
            && makePrivateFolder(path + QStringLiteral("/config"))
            && makePrivateFolder(path + QStringLiteral("/runtime"))
            && makePrivateFolder(cache) && QFile::copy(program, copiedProgram())
            && QFile::setPermissions(copiedProgram(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool isReady() const { return m_ready; }
    QString copiedProgram() const { return m_path + QStringLiteral("/program/Tarvelin"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_path + QStringLiteral("/config"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_cache);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_path + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvelin.frames.debug=true"));
        // The drivers' cache must be the run's own folder, and the program must meet X.
        for (const char *name : {"MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR", "MESA_SHADER_CACHE_DISABLE",
                                 "MESA_GLSL_CACHE_DISABLE", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        return environment;
    }

private:
    QString home() const { return m_path + QStringLiteral("/home"); }

    QString m_path;
    QString m_cache;
    bool m_ready = false;
};

struct ProcessFigures
{
    double residentMiB = -1.0;
    int threads = -1;
};

ProcessFigures statusOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    ProcessFigures status;
    if (!file.open(QIODevice::ReadOnly))
        return status;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0] == "VmRSS:")
            status.residentMiB = fields[1].toDouble() / 1024.0;
        else if (fields.size() >= 2 && fields[0] == "Threads:")
            status.threads = fields[1].toInt();
    }
    return status;
}

// How the program went: on SIGTERM it cleans up and then ends by the signal itself (or with
// status 0), as its hosts expect; anything else is worth a look.
QString howItEnded(const QProcess &process)
{
    if (process.exitStatus() == QProcess::NormalExit)
        return process.exitCode() == 0 ? QString() : QStringLiteral("status %1").arg(process.exitCode());
    // The toolkit gives the signal's number for the status of a process a signal ended.
    return process.exitCode() == SIGTERM ? QString() : QStringLiteral("signal %1").arg(process.exitCode());
}

// SIGTERM as a host ends it, and SIGKILL if it has not gone within the bound. An empty text
// when it ended cleanly on the signal, otherwise how it ended.
QString endProgram(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return QStringLiteral("gone before the end (%1)").arg(howItEnded(process));
    ::kill(pid_t(process.processId()), SIGTERM);
    if (process.waitForFinished(endBoundMs))
        return howItEnded(process);
    process.kill();
    process.waitForFinished(endBoundMs);
    return QStringLiteral("killed: still there %1 s after SIGTERM").arg(endBoundMs / 1000);
}

// What the program says of its own frames, in ms after its view was made; -1 where it says
// nothing (a program from before it did).
double saidMs(const QByteArray &log, const char *what)
{
    const QRegularExpression line(QStringLiteral("tarvelin\\.frames: %1, ([0-9.]+) ms after the view was made")
                                      .arg(QRegularExpression::escape(QString::fromLatin1(what))));
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(log));
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

// ---- One run -----------------------------------------------------------------------------

struct Result
{
    double startToMapMs = -1.0;
    double mapToPictureMs = -1.0;
    double mapToLiveSeenMs = -1.0;
    // The first change of the picture, which a pause of the scene may leave alone for a while.
    double mapToFirstChangeMs = -1.0;
    double liveSaidMs = -1.0;
    double fadeEndedSaidMs = -1.0;
    // When the program's lines arrived, on the map's clock: the program counts from its view's
    // making, which comes before the map.
    double liveLineAtMs = -1.0;
    double fadeLineAtMs = -1.0;
    int blackBefore = 0;
    int blackAfter = 0;
    int plainBefore = 0;
    int captures = 0;
    double darkestPicture = 0.0;
    ProcessFigures status;
    // Empty when it ended cleanly on SIGTERM.
    QString ending = QStringLiteral("not started");
    QRect area;
};

struct Setup
{
    Mode mode = Mode::Saver;
    int settleSeconds = 30;
    QString keepCapturesIn;
    QString captureName;
    bool verbose = false;
};

// The program's output as it comes, stamped with its arrival.
class ProgramLog
{
public:
    void add(const QByteArray &more, double ms)
    {
        if (more.isEmpty())
            return;
        m_text += more;
        stamp(m_liveAt, "live scene shown", ms);
        stamp(m_fadeAt, "cross-fade ended", ms);
    }
    const QByteArray &text() const { return m_text; }
    double liveAt() const { return m_liveAt; }
    double fadeAt() const { return m_fadeAt; }

private:
    void stamp(double &at, const char *what, double ms)
    {
        if (at < 0 && m_text.contains(what))
            at = ms;
    }

    QByteArray m_text;
    double m_liveAt = -1.0;
    double m_fadeAt = -1.0;
};

// A window mapped, and when that was heard of.
struct MapSeen
{
    XMapEvent event;
    double ms;
};

// The program while it runs, on the clock of its start: what it says, the windows the X server
// maps meanwhile, and its memory and threads once it has run the settle time, whatever the run
// is waiting for by then.
class RunningProgram
{
public:
    RunningProgram(const RunFolder &folder, const QStringList &arguments, int settleSeconds)
        : m_settleMs(settleSeconds * 1000LL)
    {
        m_process.setProcessEnvironment(folder.environment());
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_clock.start();
        m_process.start(folder.copiedProgram(), arguments);
        m_process.waitForStarted(endBoundMs);
    }
    ~RunningProgram()
    {
        if (isRunning())
            endProgram(m_process);
    }
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    double ms() const { return elapsedMs(m_clock); }
    const ProgramLog &log() const { return m_log; }
    const ProcessFigures &figures() const { return m_figures; }
    bool hasSettled() const { return m_figures.threads >= 0 || !isRunning(); }

    // Waits at most that long for an X event or the program's output, and takes both. Every
    // event is taken, so that one left in the queue cannot turn the next wait into a spin.
    void wait(double milliseconds)
    {
        if (XPending(display) == 0) {
            pollfd x{ConnectionNumber(display), POLLIN, 0};
            poll(&x, 1, std::max(0, int(milliseconds)));
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify)
                m_maps.push_back(MapSeen{event.xmap, ms()});
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        m_log.add(m_process.readAllStandardError(), ms());
        if (m_figures.threads < 0 && m_clock.elapsed() >= m_settleMs && isRunning())
            m_figures = statusOf(pid());
    }

    std::vector<MapSeen> takeMaps() { return std::exchange(m_maps, {}); }

    QString end()
    {
        const QString ending = endProgram(m_process);
        m_log.add(m_process.readAllStandardError(), ms());
        return ending;
    }

private:
    QProcess m_process;
    QElapsedTimer m_clock;
    qint64 m_settleMs;
    ProgramLog m_log;
    ProcessFigures m_figures;
    std::vector<MapSeen> m_maps;
};

// The program's window as the X server maps it: for the preview the view inside our host,
// otherwise a window of the program's on the desktop. The window and when it was mapped, or
// nothing after the bound.
std::optional<MapSeen> waitForMap(RunningProgram &program, Window host, bool verbose)
{
    while (program.ms() < mapBoundMs && program.isRunning()) {
        program.wait(captureIntervalMs);
        for (const MapSeen &map : program.takeMaps()) {
            if (verbose)
                std::fprintf(stderr, "  %.1f ms: mapped 0x%lx in 0x%lx, pid %ld\n", map.ms, map.event.window,
                             map.event.event, windowPid(map.event.window));
            const bool ours = host ? map.event.event == host
                                   : map.event.event == rootWindow() && windowPid(map.event.window) == program.pid();
            if (ours)
                return map;
        }
    }
    return std::nullopt;
}

// What the captures have shown so far, on the map's clock.
class Timeline
{
public:
    void add(double ms, const Judgement &judgement, bool changedSincePicture)
    {
        if (m_firstPicture < 0 && judgement.look == Look::Picture)
            m_firstPicture = ms;
        if (m_firstPicture < 0) {
            m_blackBefore += judgement.look == Look::Black;
            m_plainBefore += judgement.look == Look::Plain;
        } else {
            m_blackAfter += judgement.look == Look::Black;
            if (judgement.look == Look::Picture)
                m_darkestPicture = std::max(m_darkestPicture, judgement.blackShare);
            if (changedSincePicture)
                m_changes.push_back(ms);
        }
        m_last = ms;
    }

    double firstPicture() const { return m_firstPicture; }
    double firstChange() const { return m_changes.empty() ? -1.0 : m_changes.front(); }
    // The first change after which the picture keeps changing: the live scene, as seen.
    double liveScene() const
    {
        for (size_t i = 0; i < m_changes.size(); ++i) {
            int following = 0;
            for (size_t j = i + 1; j < m_changes.size() && m_changes[j] <= m_changes[i] + liveConfirmMs; ++j)
                ++following;
            if (following >= changesThatConfirm)
                return m_changes[i];
        }
        return -1.0;
    }
    // Seen long enough after the live scene's start to be sure, and to catch a black frame
    // at the hand-over from the still.
    bool isComplete() const
    {
        const double live = liveScene();
        return live >= 0 && m_last >= live + liveConfirmMs;
    }

    int blackBefore() const { return m_blackBefore; }
    int blackAfter() const { return m_blackAfter; }
    int plainBefore() const { return m_plainBefore; }
    double darkestPicture() const { return m_darkestPicture; }

private:
    double m_firstPicture = -1.0;
    std::vector<double> m_changes;
    double m_last = -1.0;
    int m_blackBefore = 0;
    int m_blackAfter = 0;
    int m_plainBefore = 0;
    double m_darkestPicture = 0.0;
};

// Keeps the captures worth a look: the last before the first picture and the first, black
// ones, the one before the first change and the first few changes, and the last. They are
// written once the captures are over: writing takes longer than a capture's interval.
class KeptCaptures
{
public:
    KeptCaptures(const QString &folder, const QString &name)
        : m_prefix(folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name)
    {
    }

    void consider(const QImage &image, double ms, Look look, bool changedSincePicture)
    {
        if (m_prefix.isEmpty())
            return;
        const bool firstPicture = look == Look::Picture && !m_pictureKept;
        const bool firstChange = changedSincePicture && m_changesKept == 0;
        if (firstPicture || firstChange)
            save(m_previous, m_previousMs, "before");
        if (firstPicture || (look == Look::Black && m_blackKept < 3))
            save(image, ms, nameOf(look));
        if (changedSincePicture && m_changesKept < 5)
            save(image, ms, "changed");
        m_pictureKept = m_pictureKept || firstPicture;
        m_changesKept += changedSincePicture;
        m_blackKept += look == Look::Black;
        m_previous = image.copy();
        m_previousMs = ms;
    }
    void write()
    {
        save(m_previous, m_previousMs, "last");
        for (const auto &[name, image] : m_kept)
            image.save(name);
        m_kept.clear();
    }

private:
    void save(const QImage &image, double ms, const char *what)
    {
        if (!image.isNull())
            m_kept.emplace_back(
                QStringLiteral("%1-%2ms-%3.png").arg(m_prefix).arg(ms, 0, 'f', 0).arg(QLatin1String(what)),
                image.copy());
    }

    QString m_prefix;
    std::vector<std::pair<QString, QImage>> m_kept;
    QImage m_previous;
    double m_previousMs = -1.0;
    bool m_pictureKept = false;
    int m_changesKept = 0;
    int m_blackKept = 0;
};

// Where in the copied area the view is: all of it, but for the dialog its preview, looked for
// anew in each copy in case the dialog is laid out once more. Until the dialog is drawn, all
// of it, so that the desktop or black it shows counts; a null area where the dialog is drawn
// and no preview can be told from its background.
class ViewArea
{
public:
    ViewArea(Mode mode, const QSize &copied)
        : m_mode(mode)
        , m_whole(QPoint(0, 0), copied)
    {
    }

    QRect in(const QImage &copy)
    {
        if (m_mode != Mode::Dialog || !dialogDrawn(copy))
            return m_whole;
        if (const std::optional<QRect> preview = dialogPreviewIn(copy))
            m_found = *preview;
        return m_found;
    }
    QRect found() const { return m_mode == Mode::Dialog ? m_found : m_whole; }

private:
    Mode m_mode;
    QRect m_whole;
    QRect m_found;
};

void captureUntilLive(RunningProgram &program, double mapMs, const QRect &copiedArea, const Setup &setup,
                      Timeline &timeline, Result &result)
{
    // A window gone again before its place could be read leaves nothing to copy.
    if (copiedArea.isEmpty())
        return;
    AreaCopier copier(copiedArea);
    ViewArea view(setup.mode, copiedArea.size());
    KeptCaptures kept(setup.keepCapturesIn, setup.captureName);
    std::vector<QRgb> previous;
    Look previousLook = Look::Desktop;
    QRect previousArea;
    double next = program.ms();
    while (program.ms() - mapMs < pictureBoundMs && !timeline.isComplete() && program.isRunning()) {
        program.wait(next - program.ms());
        if (program.ms() < next)
            continue;
        next += captureIntervalMs;
        const QImage copy = copier.copy();
        const double ms = program.ms() - mapMs;
        if (copy.isNull())
            continue;
        const QRect area = view.in(copy);
        const std::vector<QRgb> samples = area.isNull() ? std::vector<QRgb>() : samplesOf(copy, area);
        const Judgement judgement = area.isNull() ? Judgement{Look::Plain, 0.0} : judge(samples);
        // The same area twice: the dialog's preview found in a later copy is no change of picture.
        const bool pictureChanged = judgement.look == Look::Picture && previousLook == Look::Picture
            && area == previousArea && changed(previous, samples);
        timeline.add(ms, judgement, pictureChanged);
        kept.consider(copy, ms, judgement.look, pictureChanged);
        if (setup.verbose)
            std::fprintf(stderr, "  %7.1f ms: %s%s\n", ms, nameOf(judgement.look), pictureChanged ? ", changed" : "");
        ++result.captures;
        previous = samples;
        previousLook = judgement.look;
        previousArea = area;
        // A capture that came late leaves the next one its interval rather than racing after.
        next = std::max(next, program.ms());
    }
    kept.write();
    result.area = view.found().translated(copiedArea.topLeft());
}

// The rest of the settle time, taking what the program says meanwhile.
void settle(RunningProgram &program)
{
    while (!program.hasSettled())
        program.wait(100);
}

QStringList argumentsFor(Mode mode, Window host)
{
    switch (mode) {
    case Mode::Saver:
        return {QStringLiteral("/s")};
    case Mode::Preview:
        return {QStringLiteral("/p"), QString::number(host)};
    case Mode::Dialog:
        return {};
    }
    return {};
}

QRect copiedAreaFor(Mode mode, Window mapped, Window host)
{
    switch (mode) {
    case Mode::Saver:
        return QRect(QPoint(0, 0), screenSize());
    case Mode::Preview:
        return placeOnScreen(host);
    case Mode::Dialog:
        return placeOnScreen(mapped);
    }
    return QRect();
}

Result runOnce(const Setup &setup, const RunFolder &folder)
{
    Result result;
    std::unique_ptr<HostWindow> host;
    if (setup.mode == Mode::Preview)
        host = std::make_unique<HostWindow>();
    const Window hostId = host ? host->id() : 0;
    XSelectInput(display, rootWindow(), SubstructureNotifyMask);
    XSync(display, True);

    RunningProgram program(folder, argumentsFor(setup.mode, hostId), setup.settleSeconds);
    if (const std::optional<MapSeen> map = waitForMap(program, hostId, setup.verbose)) {
        const double mapMs = map->ms;
        result.startToMapMs = mapMs;
        Timeline timeline;
        captureUntilLive(program, mapMs, copiedAreaFor(setup.mode, map->event.window, hostId), setup, timeline,
                         result);
        result.mapToPictureMs = timeline.firstPicture();
        result.mapToLiveSeenMs = timeline.liveScene();
        result.mapToFirstChangeMs = timeline.firstChange();
        result.blackBefore = timeline.blackBefore();
        result.blackAfter = timeline.blackAfter();
        result.plainBefore = timeline.plainBefore();
        result.darkestPicture = timeline.darkestPicture();
        settle(program);
        result.status = program.figures();
        result.liveLineAtMs = program.log().liveAt() >= 0 ? program.log().liveAt() - mapMs : -1.0;
        result.fadeLineAtMs = program.log().fadeAt() >= 0 ? program.log().fadeAt() - mapMs : -1.0;
    }
    result.ending = program.end();
    result.liveSaidMs = saidMs(program.log().text(), "live scene shown");
    result.fadeEndedSaidMs = saidMs(program.log().text(), "cross-fade ended");
    if (setup.verbose)
        std::fprintf(stderr, "  the program said:\n%s\n", program.log().text().constData());
    XSelectInput(display, rootWindow(), NoEventMask);
    return result;
}

// ---- The whole run -----------------------------------------------------------------------

// Pins this process, and so everything it starts, to the first cores: the users' machines have
// two, and the software renderer starts a thread for each core it may use.
bool pinToCores(int cores)
{
    if (cores <= 0)
        return true;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core = 0; core < cores; ++core)
        CPU_SET(core, &set);
    return sched_setaffinity(0, sizeof(set), &set) == 0;
}

struct Row
{
    QString program;
    Mode mode;
    Start start;
    Load load;
    std::vector<Result> results;
};

template<typename Field>
QVector<double> valuesOf(const std::vector<Result> &results, Field field)
{
    QVector<double> values;
    for (const Result &result : results) {
        const double value = field(result);
        if (value >= 0)
            values << value;
    }
    return values;
}

// The median and range of the runs that measured it, and how many did where some did not.
QString figure(const QVector<double> &values, size_t runs, const char *format)
{
    if (values.isEmpty())
        return QStringLiteral("-");
    const auto [low, high] = std::minmax_element(values.cbegin(), values.cend());
    QString text = QString::asprintf(format, median(values));
    if (values.size() > 1)
        text += QStringLiteral(" (") + QString::asprintf(format, *low) + QLatin1Char('-')
            + QString::asprintf(format, *high) + QLatin1Char(')');
    if (size_t(values.size()) < runs)
        text += QStringLiteral(" [%1 of %2]").arg(values.size()).arg(runs);
    return text;
}

QString figure(const std::vector<Result> &results, double Result::*field, const char *format)
{
    return figure(valuesOf(results, [field](const Result &result) { return result.*field; }), results.size(), format);
}

QString counts(const std::vector<Result> &results, int Result::*field)
{
    QStringList parts;
    for (const Result &result : results)
        parts << QString::number(result.*field);
    return parts.join(QLatin1Char('/'));
}

QString residentFigure(const std::vector<Result> &results)
{
    return figure(valuesOf(results, [](const Result &result) { return result.status.residentMiB; }), results.size(),
                  "%.1f");
}

QString threadsFigure(const std::vector<Result> &results)
{
    return figure(valuesOf(results, [](const Result &result) { return double(result.status.threads); }),
                  results.size(), "%.0f");
}

// Plain text in columns as wide as their widest cell, with a rule under the heading.
void printColumns(const QVector<QStringList> &lines)
{
    QVector<int> widths;
    for (const QStringList &cells : lines) {
        widths.resize(std::max(int(widths.size()), int(cells.size())));
        for (int i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], int(cells[i].size()));
    }
    for (int line = 0; line < lines.size(); ++line) {
        QStringList padded;
        for (int i = 0; i < lines[line].size(); ++i)
            padded << lines[line][i].leftJustified(widths[i]);
        std::printf("| %s |\n", qPrintable(padded.join(QStringLiteral(" | "))));
        if (line == 0) {
            QStringList rule;
            for (const int width : widths)
                rule << QString(width + 2, QLatin1Char('-'));
            std::printf("|%s|\n", qPrintable(rule.join(QLatin1Char('|'))));
        }
    }
}

void printTable(const QString &program, const std::vector<Row> &rows, int settleSeconds)
{
    std::printf("\n%s\nms, median (range) of the runs. map: from the process's start; picture, live seen: from the "
                "map; said: the program's own count from its view's making; black: black captures before the "
                "first picture, and after it until the live scene was sure, run by run; RSS and threads %d s "
                "after the start\n\n",
                qPrintable(program), settleSeconds);
    QVector<QStringList> lines{{QStringLiteral("mode"), QStringLiteral("start"), QStringLiteral("load"),
                                QStringLiteral("start to map"), QStringLiteral("map to picture"),
                                QStringLiteral("live seen"), QStringLiteral("live said"),
                                QStringLiteral("fade ended said"), QStringLiteral("black"),
                                QStringLiteral("black after"), QStringLiteral("RSS MiB"), QStringLiteral("threads")}};
    for (const Row &row : rows) {
        if (row.program != program)
            continue;
        const auto &r = row.results;
        lines << QStringList{QLatin1String(nameOf(row.mode)),
                             QLatin1String(nameOf(row.start)),
                             QLatin1String(nameOf(row.load)),
                             figure(r, &Result::startToMapMs, "%.0f"),
                             figure(r, &Result::mapToPictureMs, "%.0f"),
                             figure(r, &Result::mapToLiveSeenMs, "%.0f"),
                             figure(r, &Result::liveSaidMs, "%.0f"),
                             figure(r, &Result::fadeEndedSaidMs, "%.0f"),
                             counts(r, &Result::blackBefore),
                             counts(r, &Result::blackAfter),
                             residentFigure(r),
                             threadsFigure(r)};
    }
    printColumns(lines);
}

void printRun(const QString &name, const Result &r)
{
    std::printf("%-40s map %6.0f  picture %6.0f  first change %6.0f  live seen %6.0f  said %6.0f (line at %6.0f)  "
                "fade said %6.0f (line at %6.0f)  black %d+%d  plain %d  captures %d  darkest picture %.0f%% black  "
                "RSS %.1f MiB  threads %d%s",
                qPrintable(name), r.startToMapMs, r.mapToPictureMs, r.mapToFirstChangeMs, r.mapToLiveSeenMs,
                r.liveSaidMs, r.liveLineAtMs,
                r.fadeEndedSaidMs, r.fadeLineAtMs, r.blackBefore, r.blackAfter, r.plainBefore, r.captures,
                100.0 * r.darkestPicture, r.status.residentMiB, r.status.threads,
                r.ending.isEmpty() ? "" : qPrintable(QStringLiteral("  ENDED BADLY: ") + r.ending));
    if (!r.area.isNull())
        std::printf("  view %dx%d at %d,%d", r.area.width(), r.area.height(), r.area.x(), r.area.y());
    std::printf("\n");
    std::fflush(stdout);
}

std::vector<Mode> modesFrom(const QString &text, bool *ok)
{
    std::vector<Mode> modes;
    *ok = true;
    for (const QString &name : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (name == QLatin1String("saver"))
            modes.push_back(Mode::Saver);
        else if (name == QLatin1String("preview"))
            modes.push_back(Mode::Preview);
        else if (name == QLatin1String("dialog"))
            modes.push_back(Mode::Dialog);
        else
            *ok = false;
    }
    *ok = *ok && !modes.empty();
    return modes;
}

Row &rowFor(std::vector<Row> &rows, const QString &program, Mode mode, Start start, Load load)
{
    for (Row &row : rows) {
        if (row.program == program && row.mode == mode && row.start == start && row.load == load)
            return row;
    }
    rows.push_back(Row{program, mode, start, load, {}});
    return rows.back();
}

struct Plan
{
    QStringList programs;
    std::vector<Mode> modes;
    std::vector<Load> loads;
    int runs = 3;
    int busyPrograms = 2;
    Setup setup;
};

// A program's name in the lines of the runs: its folder and the one above, such as build/bin.
QString shortName(const QString &program)
{
    return QFileInfo(program).absolutePath().section(QLatin1Char('/'), -2);
}

// A first start and a second one with the cache the first left, both of one load.
void runPair(const Plan &plan, int programIndex, Mode mode, Load load, int round, const QString &base,
             std::vector<Row> &rows)
{
    const QString &program = plan.programs.at(programIndex);
    const QString kind = QStringLiteral("%1-%2").arg(QLatin1String(nameOf(mode)), QLatin1String(nameOf(load)));
    const QString pair =
        QStringLiteral("%1/%2-%3-%4").arg(base).arg(programIndex).arg(kind).arg(round);
    const std::unique_ptr<BusyPrograms> busy(load == Load::Busy ? new BusyPrograms(plan.busyPrograms) : nullptr);
    for (const Start start : {Start::First, Start::Second}) {
        const RunFolder folder(pair + QLatin1Char('/') + QLatin1String(nameOf(start)), program,
                               pair + QStringLiteral("/cache"));
        const QString name = QStringLiteral("%1 %2 %3 %4 #%5")
                                 .arg(shortName(program), QLatin1String(nameOf(mode)), QLatin1String(nameOf(start)),
                                      QLatin1String(nameOf(load)))
                                 .arg(round + 1);
        Setup setup = plan.setup;
        setup.mode = mode;
        setup.captureName = QStringLiteral("%1-%2-%3-%4-%5")
                                .arg(programIndex)
                                .arg(QString(shortName(program)).replace(QLatin1Char('/'), QLatin1Char('-')), kind,
                                     QLatin1String(nameOf(start)))
                                .arg(round + 1);
        Result result;
        if (folder.isReady())
            result = runOnce(setup, folder);
        else
            std::fprintf(stderr, "could not make the run's folders under %s\n", qPrintable(pair));
        printRun(name, result);
        rowFor(rows, program, mode, start, load).results.push_back(result);
    }
    QDir(pair).removeRecursively();
}

bool everyRunShowedAPictureAndEndedCleanly(const std::vector<Row> &rows)
{
    for (const Row &row : rows) {
        for (const Result &result : row.results) {
            if (result.mapToPictureMs < 0 || !result.ending.isEmpty())
                return false;
        }
    }
    return true;
}

// The machine is shared: how busy it was tells how far to trust the figures.
QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

void printHowToRun()
{
    std::fprintf(stderr, "tarvelin-firstpicture needs an X display of its own (it colours the desktop), such as:\n"
                         "  taskset -c 0,1 xvfb-run -a -s \"-screen 0 1280x720x24 -dpi 96\" "
                         "build/bin/tarvelin-firstpicture\n"
                         "  DISPLAY=:N build/bin/tarvelin-firstpicture    # with Xvfb :N already running\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures how soon Tarvelin's saver, preview and settings dialog show a picture."));
    parser.addHelpOption();
    const QCommandLineOption programOption(
        QStringLiteral("program"),
        QStringLiteral("The program to measure; given twice, two builds are measured in turn."),
        QStringLiteral("PATH"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each kind."),
                                        QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Runs on a quiet machine."));
    const QCommandLineOption busyOption(QStringLiteral("busy"),
                                        QStringLiteral("Runs beside busy programs, one per core (both by default)."));
    const QCommandLineOption modesOption(QStringLiteral("modes"),
                                         QStringLiteral("Which of saver, preview and dialog to measure."),
                                         QStringLiteral("LIST"), QStringLiteral("saver,preview,dialog"));
    const QCommandLineOption settleOption(QStringLiteral("settle-seconds"),
                                          QStringLiteral("Seconds after its start when its memory is read."),
                                          QStringLiteral("S"), QStringLiteral("30"));
    const QCommandLineOption coresOption(QStringLiteral("cores"),
                                         QStringLiteral("Pins the run to the first N cores (0: as it is)."),
                                         QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption keepOption(QStringLiteral("keep-captures"),
                                        QStringLiteral("Keeps the telling captures as PNG files in DIR."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Prints every map and capture, and what the program "
                                                          "said, on standard error."));
    parser.addOptions({programOption, runsOption, quietOption, busyOption, modesOption, settleOption, coresOption,
                       keepOption, verboseOption});
    parser.process(application);

    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        printHowToRun();
        return 2;
    }
    Plan plan;
    plan.programs = parser.values(programOption);
    if (plan.programs.isEmpty())
        plan.programs << QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvelin");
    for (QString &program : plan.programs) {
        const QFileInfo file(program);
        if (!file.isFile() || !file.isExecutable()) {
            std::fprintf(stderr, "no program at %s\n", qPrintable(program));
            return 2;
        }
        program = file.absoluteFilePath();
    }
    bool modesOk = false;
    plan.modes = modesFrom(parser.value(modesOption), &modesOk);
    if (!modesOk) {
        std::fprintf(stderr, "--modes takes saver, preview and dialog, separated by commas\n");
        return 2;
    }
    if (parser.isSet(quietOption) || !parser.isSet(busyOption))
        plan.loads.push_back(Load::Quiet);
    if (parser.isSet(busyOption) || !parser.isSet(quietOption))
        plan.loads.push_back(Load::Busy);
    plan.runs = std::max(1, parser.value(runsOption).toInt());
    const int cores = std::max(0, parser.value(coresOption).toInt());
    plan.busyPrograms = cores > 0 ? cores : 2;
    plan.setup.settleSeconds = std::max(1, parser.value(settleOption).toInt());
    plan.setup.keepCapturesIn = parser.value(keepOption);
    plan.setup.verbose = parser.isSet(verboseOption);
    if (!plan.setup.keepCapturesIn.isEmpty())
        QDir().mkpath(plan.setup.keepCapturesIn);
    if (!pinToCores(cores)) {
        std::fprintf(stderr, "could not pin the run to %d cores\n", cores);
        return 2;
    }

    display = XOpenDisplay(nullptr);
    if (!display) {
        printHowToRun();
        return 2;
    }
    XSetErrorHandler(rememberXError);
    if (!displayIsTrueColour()) {
        std::fprintf(stderr, "the display must be of 24-bit colour, as Xvfb's -screen 0 1280x720x24\n");
        return 2;
    }
    setDesktopColour();
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/tarvelin-firstpicture-XXXXXX"));

    const QSize screen = screenSize();
    std::printf("display %s, %dx%d; %s; %d busy programs beside the busy runs; load average %s\n",
                qgetenv("DISPLAY").constData(), screen.width(), screen.height(),
                cores > 0 ? qPrintable(QStringLiteral("pinned to %1 cores").arg(cores)) : "not pinned",
                plan.busyPrograms, qPrintable(loadAverage()));
    std::vector<Row> rows;
    // Every kind of run meets the programs in turn, so that none has the quieter moments of a
    // shared machine to itself.
    for (int round = 0; round < plan.runs; ++round) {
        for (const Load load : plan.loads) {
            for (const Mode mode : plan.modes) {
                for (int program = 0; program < plan.programs.size(); ++program)
                    runPair(plan, program, mode, load, round, base.path(), rows);
            }
        }
    }
    std::printf("\nload average at the end %s\n", qPrintable(loadAverage()));
    for (const QString &program : plan.programs)
        printTable(program, rows, plan.setup.settleSeconds);
    restoreDesktop();
    XCloseDisplay(display);
    return everyRunShowedAPictureAndEndedCleanly(rows) ? 0 : 1;
}
