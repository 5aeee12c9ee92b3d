#include "ProcessorTimes.h"

#include <sys/resource.h>
#include <sys/times.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// The busy ticks from the first line of /proc/stat of the work that does not give way to us:
// the user time of programs at normal or raised priority, and system, irq and softirq time.
// The nice column, left out, holds the user time of every program at a nice value above 0.
// Those all give way to a view at 0, the settings dialog's. The saver runs at 10, and the
// column cannot tell a program at 5 or 10 from the idle-priority work at 19 of
// volunteer-computing clients and backups; but the scheduler already serves one at 5 three
// times as much as the saver, and one at 10 as much, so leaving them out costs them little,
// while counting them would let work at 19 slow the picture that the scheduler serves first.
// Idle and waiting for disks are not work; time stolen by other virtual machines is no
// program's here.
bool readBusyTicks(double &ticks)
{
    std::FILE *stat = std::fopen("/proc/stat", "r");
    if (!stat)
        return false;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    const int read = std::fscanf(stat, "cpu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle,
                                 &iowait, &irq, &softirq);
    std::fclose(stat);
    if (read != 7)
        return false;
    ticks = double(user + system + irq + softirq);
    return true;
}

// Whether our own user time goes into the nice column, and so is not among the ticks above.
bool runsNiced()
{
    // -1 is a valid nice value as well as the error return.
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    return errno == 0 && nice > 0;
}

} // namespace

ProcessorTimes ProcessorTimes::now()
{
    ProcessorTimes result;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    double busyTicks = 0.0;
    struct tms own {};
    if (ticksPerSecond <= 0 || cores <= 0 || !readBusyTicks(busyTicks) || ::times(&own) == clock_t(-1))
        return result;
    // Both in the same ticks, so that the two are counted alike.
    const double msPerTick = 1000.0 / double(ticksPerSecond);
    result.machineBusyMs = busyTicks * msPerTick;
    const clock_t ownTicks = runsNiced() ? own.tms_stime : own.tms_utime + own.tms_stime;
    result.ownMs = double(ownTicks) * msPerTick;
    result.cores = int(cores);
    result.valid = true;
    return result;
}
