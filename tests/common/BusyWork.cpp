/*
 * Starts shell loops under nice as child processes, ends them with the object and reads their
 * processor time from /proc. The constructor waits for each start, so process ids are there by the
 * time usedMs() asks for them.
 */
#include "BusyWork.h"

#include "BoundedWait.h"

#include <QFile>
#include <QThread>

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

BusyWork::BusyWork(int nice, int programs)
{
    if (programs <= 0)
        programs = QThread::idealThreadCount();
    // nice(1) adds to the caller's value.
    errno = 0;
    const int own = ::getpriority(PRIO_PROCESS, 0);
    // With the caller at 5 and 19 wanted, nice gets 14. Since -1 is also a valid priority, only
    // errno, cleared beforehand, tells a failed call.
    const int adjustment = errno == 0 ? nice - own : nice;
    for (int i = 0; i < programs; ++i) {
        auto program = std::make_unique<QProcess>();
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        // nice runs the shell in its own process, so the id is the shell's.
        program->start(QStringLiteral("nice"), {QStringLiteral("-n"), QString::number(adjustment), QStringLiteral("sh"),
                                                QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        program->waitForStarted(bounds::toolMs);
        m_programs.push_back(std::move(program));
    }
}

BusyWork::~BusyWork()
{
    for (const auto &program : m_programs) {
        // The loop has no end of its own; the wait lets the process go before its QProcess is
        // destroyed.
        program->kill();
        program->waitForFinished(bounds::toolMs);
    }
}

bool BusyWork::isRunning() const
{
    for (const auto &program : m_programs) {
        if (program->state() != QProcess::Running)
            return false;
    }
    // An empty list counts as not running.
    return !m_programs.empty();
}

double BusyWork::usedMs() const
{
    const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    double used = 0.0;
    for (const auto &program : m_programs) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(program->processId()));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ..." with user and system time the 14th and 15th fields.
        const QByteArray line = stat.readAll();
        // The name may itself hold spaces or brackets, so the split begins after the last one.
        // State, the 3rd field, becomes index 0, which puts the 14th and 15th at 11 and 12.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            used += (fields.at(11).toDouble() + fields.at(12).toDouble()) * msPerTick;
    }
    return used;
}
