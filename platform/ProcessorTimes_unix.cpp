#include "ProcessorTimes.h"

#include <sys/times.h>
#include <unistd.h>

#include <cstdio>

namespace {

// The machine's busy ticks from the first line of /proc/stat: user, nice, system, irq and
// softirq. Idle and waiting for disks are not work; time stolen by other virtual machines is
// no program's here.
bool readMachineBusyTicks(double &ticks)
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
    ticks = double(user + nice + system + irq + softirq);
    return true;
}

} // namespace

ProcessorTimes ProcessorTimes::now()
{
    ProcessorTimes result;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    double busyTicks = 0.0;
    struct tms own {};
    if (ticksPerSecond <= 0 || cores <= 0 || !readMachineBusyTicks(busyTicks) || ::times(&own) == clock_t(-1))
        return result;
    // Both in the same ticks, so that the two are counted alike.
    const double msPerTick = 1000.0 / double(ticksPerSecond);
    result.machineBusyMs = busyTicks * msPerTick;
    result.ownMs = double(own.tms_utime + own.tms_stime) * msPerTick;
    result.cores = int(cores);
    result.valid = true;
    return result;
}
