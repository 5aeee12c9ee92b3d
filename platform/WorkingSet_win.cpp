// On Windows: the system's own trim of a working set, which moves every page the process
// holds to the standby list, from which the next use takes it back.

#include "WorkingSet.h"

#include <windows.h>

std::size_t WorkingSet::trim()
{
    ::SetProcessWorkingSetSize(::GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1));
    return 0;
}

// The system trims working sets itself when memory runs short; nothing is measured here.
std::size_t WorkingSet::trimIfGrownBy(std::size_t)
{
    return 0;
}

std::size_t WorkingSet::residentBytes()
{
    return 0;
}
