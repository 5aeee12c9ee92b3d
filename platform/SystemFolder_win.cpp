// System folders on Windows: none. A saver copied into C:\Windows\System32 finds that
// folder read-only for its users and keeps their settings in their own folders.

#include "SystemFolder.h"

bool SystemFolder::holds(const QString &)
{
    return false;
}
