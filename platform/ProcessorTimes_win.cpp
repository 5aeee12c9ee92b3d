/*
 * Takes a snapshot of the processor time used by the whole machine and by this process, both in
 * milliseconds; if either query fails, the default result goes back with valid still false.
 */
#include "ProcessorTimes.h"

#include <windows.h>

namespace {

double milliseconds(const FILETIME &time)
{
    // FILETIME holds a 64-bit count in two halves, joined here before dividing: 10,000,000 units
    // give 1000 ms.
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    // In units of 100 ns.
    return double(value.QuadPart) / 1e4;
}

} // namespace

ProcessorTimes ProcessorTimes::now()
{
    ProcessorTimes result;
    FILETIME idle, kernel, user;
    FILETIME created, exited, ownKernel, ownUser;
    if (!GetSystemTimes(&idle, &kernel, &user)
        || !GetProcessTimes(GetCurrentProcess(), &created, &exited, &ownKernel, &ownUser))
        return result;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // The system's kernel time includes its idle time.
    result.machineBusyMs = milliseconds(kernel) + milliseconds(user) - milliseconds(idle);
    result.ownMs = milliseconds(ownKernel) + milliseconds(ownUser);
    result.cores = int(system.dwNumberOfProcessors);
    result.valid = result.cores > 0;
    return result;
}
