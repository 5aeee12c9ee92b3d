// How quickly the real program goes when it is asked to: the saver on SIGTERM (as
// XScreenSaver stops it when the user is back), the preview on SIGTERM, and the preview when
// its host window goes (as the Windows settings and XScreenSaver's settings app close it).
// Each is measured from outside, from the request to the process's end, on a quiet machine
// and beside busy programs at normal priority, and printed as a table of medians.
#include "BenchFigures.h"
#include "BusyPrograms.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The program has drawn for a while before it is asked to go, as a user meets it.
constexpr int drawingMs = 2000;
constexpr int boundMs = 30000;

enum class Ending { SaverSignal, PreviewSignal, PreviewHostGone };

const char *nameOf(Ending ending)
{
    switch (ending) {
    case Ending::SaverSignal:
        return "saver, SIGTERM";
    case Ending::PreviewSignal:
        return "preview, SIGTERM";
    case Ending::PreviewHostGone:
        return "preview, host gone";
    }
    return "";
}

void wait(int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
}

// Beside busy programs the program takes seconds to start: it is asked to go only once it
// has reported a second of frames drawn.
bool waitUntilDrawing(QProcess &process)
{
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < boundMs && process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        said += process.readAllStandardError();
        if (said.contains("frames/s"))
            return true;
    }
    return false;
}

// A plain window of the X server's, as a host makes one: what happens to it is what the X
// server does, with nothing of a toolkit's in between.
class HostWindow
{
public:
    HostWindow()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 320, 240, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~HostWindow() { xcb_disconnect(m_connection); }

    xcb_window_t id() const { return m_window; }
    void destroy()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_window;
};

// Milliseconds from the request to the end, or -1 when it did not end within the bound.
double measure(const QString &program, Ending ending)
{
    HostWindow host;
    QStringList arguments{QStringLiteral("/s")};
    if (ending != Ending::SaverSignal)
        arguments = QStringList{QStringLiteral("--window-id"), QString::number(host.id())};
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvelin.frames.debug=true"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForStarted(boundMs) || !waitUntilDrawing(process))
        return -1.0;
    wait(drawingMs);
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    if (ending == Ending::PreviewHostGone) {
        host.destroy();
    } else {
        ::kill(pid_t(process.processId()), SIGTERM);
    }
    if (!process.waitForFinished(boundMs)) {
        process.kill();
        process.waitForFinished();
        return -1.0;
    }
    return elapsedMs(sinceRequest);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures how quickly Tarvelin goes when asked to."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each kind."),
                                        QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption programOption(QStringLiteral("program"), QStringLiteral("The program to run."),
                                           QStringLiteral("PATH"),
                                           QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvelin"));
    parser.addOptions({runsOption, programOption});
    parser.process(application);
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const QString program = parser.value(programOption);
    const int cores = std::max(1, QThread::idealThreadCount());

    std::printf("display %s; medians of %d runs, ms from the request to the end (slowest in brackets)\n\n",
                qgetenv("DISPLAY").constData(), runs);
    std::printf("| ending              | quiet         | beside %d busy programs |\n", cores);
    std::printf("|---------------------|---------------|------------------------|\n");
    bool allEnded = true;
    for (const Ending ending : {Ending::SaverSignal, Ending::PreviewSignal, Ending::PreviewHostGone}) {
        QVector<double> quiet, busy;
        // Quiet and busy take turns, so that both meet the same state of the machine.
        for (int i = 0; i < runs; ++i) {
            quiet << measure(program, ending);
            const BusyPrograms others(cores);
            busy << measure(program, ending);
        }
        allEnded = allEnded && !quiet.contains(-1.0) && !busy.contains(-1.0);
        std::printf("| %-19s | %5.0f (%5.0f) | %10.0f (%5.0f)     |\n", nameOf(ending), median(quiet),
                    *std::max_element(quiet.cbegin(), quiet.cend()), median(busy),
                    *std::max_element(busy.cbegin(), busy.cend()));
        std::fflush(stdout);
    }
    return allEnded ? 0 : 1;
}
