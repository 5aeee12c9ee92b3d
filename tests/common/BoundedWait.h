#pragma once

// Waits on what lies outside the test (another process, a tool such as xclip or xdotool,
// a window, a file) that end after a bounded time of the wall clock, and fail with a message
// that says what was awaited. Qt's QTRY_ macros count their polling steps rather than the time
// that passes, so a condition that runs a tool stretches them many times over; and once they
// fail they wait twice as long again to say whether a longer bound would have done.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <functional>

namespace bounds {
// The bounds below are those of an ordinary build. A build that runs slower throughout (a
// sanitizer's) names a whole factor in TARVELIN_TIME_SCALE, and the waits here stretch every
// bound they are given by it.
// One run of a small tool (xclip, xdotool, xwininfo, import, xrandr).
constexpr int toolMs = 10000;
// A program's windows coming up, a frame drawn, or an answer to input. These take a second
// or two, but a software renderer on a machine shared with other work can take far longer
// over the first frame: at twenty seconds, a start was once missed at a load of eighteen.
constexpr int programMs = 30000;
} // namespace bounds

// A bound stretched by the build's time scale (TARVELIN_TIME_SCALE, 1 when unset).
int scaledMs(int boundMs);

// Polls the condition, handling events in between, until it holds or boundMs (scaled) of
// wall-clock time have passed; true when it held.
bool waitUntil(const std::function<bool()> &condition, int boundMs);

// "gave up after N s waiting for: what".
QByteArray awaitedFailure(const QString &awaited, int boundMs);
QByteArray awaitedFailure(const QByteArray &awaited, int boundMs);
QByteArray awaitedFailure(const char *awaited, int boundMs);

// Waits for a started process to end, within the bound; one that does not end is killed, so
// nothing is left behind and the QProcess's destructor waits for nothing.
bool finishWithin(QProcess &process, int boundMs);

// Whether the process ended by that signal, as a program that obeys it after cleaning up does.
bool endedBySignal(const QProcess &process, int signalNumber);

// Ends a started process when the test leaves its scope, passed or not: asked to terminate,
// and killed when it has not ended within the bound of a tool's run.
class ProcessStopper
{
public:
    explicit ProcessStopper(QProcess &process)
        : m_process(process)
    {
    }
    ~ProcessStopper();
    Q_DISABLE_COPY(ProcessStopper)

private:
    QProcess &m_process;
};

// Runs a program to its end, within the bound, and returns what it printed on standard output;
// a run that does not end in time is killed and reported as a warning.
QByteArray runWithin(const QString &program, const QStringList &arguments,
                     const QProcessEnvironment &environment, int boundMs = bounds::toolMs);

// QVERIFY2 / QCOMPARE for a condition outside the test that should hold within boundMs.
// `awaited` says what was awaited; it is evaluated only on failure, so it may describe the
// last thing seen.
#define TRY_VERIFY_WITHIN(expr, boundMs, awaited)                                                   \
    do {                                                                                           \
        if (!waitUntil([&]() -> bool { return bool(expr); }, (boundMs)))                          \
            QFAIL(awaitedFailure((awaited), (boundMs)).constData());                               \
    } while (false)

#define TRY_COMPARE_WITHIN(actual, expected, boundMs, awaited)                                     \
    do {                                                                                           \
        if (!waitUntil([&]() -> bool { return (actual) == (expected); }, (boundMs)))              \
            qWarning("%s", awaitedFailure((awaited), (boundMs)).constData());                      \
        QCOMPARE(actual, expected);                                                                \
    } while (false)
