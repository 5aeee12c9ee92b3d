// Priority on Linux and other Unix systems: a nice value.

#include "ProcessPriority.h"

#include <QDir>

#include <cerrno>
#include <sys/resource.h>

namespace {

// Below the normal 0 far enough that busy programs at 0 get about nine tenths of a
// processor they share with us, yet not the very bottom: the saver still animates.
constexpr int backgroundNice = 10;

int niceOf(id_t thread)
{
    // -1 is a valid nice value as well as the error return.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    return errno == 0 ? nice : backgroundNice;
}

void lower(id_t thread)
{
    if (niceOf(thread) < backgroundNice)
        ::setpriority(PRIO_PROCESS, thread, backgroundNice);
}

} // namespace

void ProcessPriority::yieldToOtherWork()
{
    // Linux keeps a nice value per thread and gives a new thread its creator's. The
    // calling thread goes first, so that whatever it starts from now on starts low.
    lower(0);
    // Then the threads already running, such as the toolkit's reader of window-system
    // events. Without /proc (other systems) the call above already covered the process.
    const QStringList threads = QDir(QStringLiteral("/proc/self/task"))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &thread : threads) {
        bool isNumber = false;
        const uint id = thread.toUInt(&isNumber);
        if (isNumber)
            lower(id);
    }
}
