#include "WholeFile.h"

#include "FileOwner.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

// The permission bits as the file has them. The "user" flags say what this process may
// do, which for an administrator is everything: copying them would make a read-only file
// writable for its owner.
QFileDevice::Permissions modeOf(const QFileInfo &file)
{
    return file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

} // namespace

bool WholeFile::replace(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    // Unbuffered, so a write that finds the disk full fails here and is seen: the toolkit
    // does not report a buffer that could not be flushed when the file is committed, and
    // would then put an empty file in place of the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QFileInfo old(path);
    if (old.exists()) {
        file.setPermissions(modeOf(old));
        FileOwner::copy(old, file.handle());
    }
    // A short write is no error to the file engine: a full disk may take part of the bytes.
    if (file.write(bytes) != bytes.size())
        file.cancelWriting();
    return file.commit();
}

bool WholeFile::isRegularFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

bool WholeFile::isVacant(const QString &path)
{
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
}
