#include "ShortTurns.h"

#include <cerrno>
#include <cstdint>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// The thread keeps the saver's low priority, but beside busy programs a thread of that
// priority that wakes may wait behind the saver's own drawing threads for a tenth of a
// second and more. Linux (6.12 on) lets a thread ask for short turns instead: it then runs
// soon after it wakes, and still gets no larger share of the processor. Older kernels take
// the request and ignore the length; other systems have no such call.
void ShortTurns::askForThisThread()
{
#ifdef SYS_sched_setattr
    // The kernel's struct sched_attr as first defined; it takes any later size as well.
    struct
    {
        std::uint32_t size;
        std::uint32_t policy;
        std::uint64_t flags;
        std::int32_t nice;
        std::uint32_t priority;
        std::uint64_t runtime;
        std::uint64_t deadline;
        std::uint64_t period;
    } attributes = {};
    constexpr std::uint64_t turnNs = 100000;
    const auto thread = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, thread);
    if (errno != 0)
        return;
    attributes.size = sizeof attributes;
    attributes.policy = SCHED_OTHER;
    // The same nice value: the call sets it too.
    attributes.nice = nice;
    attributes.runtime = turnNs;
    ::syscall(SYS_sched_setattr, 0, &attributes, 0);
#endif
}
