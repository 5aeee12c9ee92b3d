#include "FileOwner.h"

#include <QFileInfo>

#include <unistd.h>

void FileOwner::copy(const QFileInfo &from, int handle)
{
    if (handle < 0)
        return;
    // Only an administrator may give a file away; anyone else keeps the new file as their
    // own, which is what they could have written anyway.
    const int changed = ::fchown(handle, from.ownerId(), from.groupId());
    static_cast<void>(changed);
}
