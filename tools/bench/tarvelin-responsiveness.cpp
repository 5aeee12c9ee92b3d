// How quickly the real saver answers: starts `Tarvelin /s` on the current X display several
// times and measures, from outside as a user meets it, when its first frame shows, at which
// scale and frame rate it settles, how long a click takes to end it, and how long sustained
// mouse movement takes. Prints a small table.
#include "BenchFigures.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {

const int boundMs = 30000;
// Input that has not ended the saver by then never will.
const int exitBoundMs = 10000;
// The saver ends on its twelfth mouse move; moves that arrive during one frame reach it
// as one, so a slow saver needs more than twelve.
const int sustainedMoves = 75;
const int moveIntervalMs = 40;

void xdotool(const QStringList &arguments)
{
    QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// What the saver reports about each of its windows once a second, by window size.
struct Report
{
    double scale = -1.0;
    double framesPerSecond = -1.0;
};

class Saver
{
public:
    explicit Saver(const QString &program)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvelin.frames.debug=true"));
        m_process.setProcessEnvironment(environment);
        m_process.start(program, {QStringLiteral("/s")});
        m_process.waitForStarted();
    }
    ~Saver()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool running() const { return m_process.state() == QProcess::Running; }
    bool waitForExit() { return m_process.waitForFinished(exitBoundMs); }

    QMap<QString, Report> reports()
    {
        m_log += m_process.readAllStandardError();
        static const QRegularExpression line(
            QStringLiteral("tarvelin\\.frames: scale ([0-9.]+): \\d+x\\d+ of (\\d+x\\d+), ([0-9.]+) frames/s"));
        QMap<QString, Report> latest;
        auto matches = line.globalMatch(QString::fromUtf8(m_log));
        while (matches.hasNext()) {
            const auto match = matches.next();
            latest[match.captured(2)] = Report{match.captured(1).toDouble(), match.captured(3).toDouble()};
        }
        return latest;
    }

private:
    QProcess m_process;
    QByteArray m_log;
};

// The middle of the first screen as it is now.
QImage middleOfScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area(screen->geometry().center() - QPoint(100, 50), QSize(200, 100));
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

bool looksLikeAPicture(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < 8; y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    }
    return colours.size() >= 8;
}

// Milliseconds from start until the saver's picture replaces the desktop, or -1.
double waitForFirstFrame(Saver &saver, const QElapsedTimer &sinceStart, const QImage &desktop)
{
    while (sinceStart.elapsed() < boundMs && saver.running()) {
        const QImage now = middleOfScreen();
        if (now != desktop && looksLikeAPicture(now))
            return elapsedMs(sinceStart);
        QThread::msleep(10);
    }
    return -1.0;
}

void settle(Saver &saver, int seconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < seconds * 1000 && saver.running()) {
        // The saver's reports arrive through the event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(100);
    }
}

struct Run
{
    double firstFrameMs = -1.0;
    QMap<QString, Report> reports;
    double exitMs = -1.0;
};

Run runOnce(const QString &program, int settleSeconds, bool sustainedMovement)
{
    const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
    xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y())});
    const QImage desktop = middleOfScreen();

    Run run;
    QElapsedTimer sinceStart;
    sinceStart.start();
    Saver saver(program);
    run.firstFrameMs = waitForFirstFrame(saver, sinceStart, desktop);
    settle(saver, settleSeconds);
    run.reports = saver.reports();

    QStringList input;
    if (sustainedMovement) {
        for (int i = 1; i <= sustainedMoves; ++i) {
            input << QStringLiteral("mousemove") << QString::number(middle.x() + 3 * i) << QString::number(middle.y())
                  << QStringLiteral("sleep") << QString::number(moveIntervalMs / 1000.0);
        }
    } else {
        input << QStringLiteral("click") << QStringLiteral("1");
    }
    QProcess sender;
    QElapsedTimer sinceInput;
    sinceInput.start();
    sender.start(QStringLiteral("xdotool"), input);
    if (saver.waitForExit())
        run.exitMs = elapsedMs(sinceInput);
    sender.waitForFinished(boundMs);
    return run;
}

QString describe(const QMap<QString, Report> &reports, double Report::*field, const char *format)
{
    QStringList parts;
    for (auto it = reports.cbegin(); it != reports.cend(); ++it)
        parts << QString::asprintf(format, (*it).*field);
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char('/'));
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures how quickly the Tarvelin saver answers."));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each kind."),
                                        QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption settleOption(QStringLiteral("settle"),
                                          QStringLiteral("Seconds the saver runs before it is ended."),
                                          QStringLiteral("S"), QStringLiteral("6"));
    const QCommandLineOption programOption(QStringLiteral("program"), QStringLiteral("The saver to run."),
                                           QStringLiteral("PATH"),
                                           QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvelin"));
    parser.addOptions({runsOption, settleOption, programOption});
    parser.process(application);
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const int settleSeconds = std::max(1, parser.value(settleOption).toInt());
    const QString program = parser.value(programOption);

    QStringList screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height());
    std::printf("display %s, %d monitor(s): %s\n\n", qgetenv("DISPLAY").constData(), int(screens.size()),
                qPrintable(screens.join(QStringLiteral(" + "))));

    std::printf("| run | first frame ms | settled scale | frames/s  | click to exit ms | moves to exit ms |\n");
    std::printf("|-----|----------------|---------------|-----------|------------------|------------------|\n");
    QVector<double> firstFrames, clicks, moves;
    for (int i = 0; i < runs; ++i) {
        // Clicks and moves take turns, so that both meet the same state of the machine.
        const Run clicked = runOnce(program, settleSeconds, false);
        const Run moved = runOnce(program, settleSeconds, true);
        for (const Run &run : {clicked, moved}) {
            if (run.firstFrameMs >= 0)
                firstFrames << run.firstFrameMs;
        }
        if (clicked.exitMs >= 0)
            clicks << clicked.exitMs;
        if (moved.exitMs >= 0)
            moves << moved.exitMs;
        std::printf("| %3d | %6.0f / %5.0f | %13s | %9s | %16.0f | %16.0f |\n", i + 1, clicked.firstFrameMs,
                    moved.firstFrameMs, qPrintable(describe(clicked.reports, &Report::scale, "%.3f")),
                    qPrintable(describe(clicked.reports, &Report::framesPerSecond, "%.1f")), clicked.exitMs,
                    moved.exitMs);
    }
    std::printf("\nmedians: first frame %.0f ms, click to exit %.0f ms, sustained moves (one every %d ms) "
                "to exit %.0f ms\n",
                median(firstFrames), median(clicks), moveIntervalMs, median(moves));
    return clicks.size() == runs && moves.size() == runs ? 0 : 1;
}
