// Priority on Windows: the process's priority class, which every thread shares.

#include "ProcessPriority.h"

#include <windows.h>

void ProcessPriority::yieldToOtherWork()
{
    const HANDLE process = ::GetCurrentProcess();
    // A host that started us in the idle class meant it.
    if (::GetPriorityClass(process) == IDLE_PRIORITY_CLASS)
        return;
    ::SetPriorityClass(process, BELOW_NORMAL_PRIORITY_CLASS);
}
