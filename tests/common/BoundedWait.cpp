/*
 * Bounds waits on other processes by wall-clock time: conditions are polled while events run, and
 * a process that overstays is killed. Callers pass unscaled bounds; scaledMs is applied where the
 * waiting happens and again where the message is made, so the figure reported is the time allowed.
 */
#include "BoundedWait.h"

#include <QDeadlineTimer>
#include <QFileInfo>

namespace {
constexpr int pollMs = 50;
}

int scaledMs(int boundMs)
{
    bool isNumber = false;
    const int scale = qEnvironmentVariableIntValue("TARVELIN_TIME_SCALE", &isNumber);
    // Unset, non-numeric or below 2 leaves the bound alone; a scale of 3 makes 10000 into 30000.
    return isNumber && scale > 1 ? boundMs * scale : boundMs;
}

bool waitUntil(const std::function<bool()> &condition, int boundMs)
{
    const QDeadlineTimer deadline(scaledMs(boundMs));
    for (;;) {
        // Tested before the deadline, so even a zero bound gets one check, and the last sleep is
        // followed by another.
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(int(qMin<qint64>(pollMs, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

QByteArray awaitedFailure(const QString &awaited, int boundMs)
{
    // The awaited text goes in last, so a %1 inside it is not taken for a placeholder.
    return QStringLiteral("gave up after %1 s waiting for: %2").arg(scaledMs(boundMs) / 1000.0).arg(awaited).toUtf8();
}

QByteArray awaitedFailure(const QByteArray &awaited, int boundMs)
{
    return awaitedFailure(QString::fromUtf8(awaited), boundMs);
}

QByteArray awaitedFailure(const char *awaited, int boundMs)
{
    return awaitedFailure(QString::fromUtf8(awaited), boundMs);
}

bool finishWithin(QProcess &process, int boundMs)
{
    // The state comes first because waitForFinished returns false for a process that has already
    // ended.
    if (process.state() == QProcess::NotRunning || process.waitForFinished(scaledMs(boundMs)))
        return true;
    process.kill();
    process.waitForFinished(bounds::toolMs);
    return false;
}

ProcessStopper::~ProcessStopper()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    finishWithin(m_process, bounds::toolMs);
}

QByteArray runWithin(const QString &program, const QStringList &arguments,
                     const QProcessEnvironment &environment, int boundMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!finishWithin(process, boundMs)) {
        qWarning("%s %s did not end within %g s; killed", qPrintable(QFileInfo(program).fileName()),
                 qPrintable(arguments.join(QLatin1Char(' '))), scaledMs(boundMs) / 1000.0);
    }
    // A killed run still returns what it had printed by then.
    return process.readAllStandardOutput();
}

bool endedBySignal(const QProcess &process, int signalNumber)
{
    // For a process that a signal ended, the toolkit gives the signal's number as its code.
    return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::CrashExit
        && process.exitCode() == signalNumber;
}
