// System folders on Linux: the trees the file-system hierarchy keeps for installed software
// (read-only to the software in them), and the tree this build installs into.

#include "SystemFolder.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char *const systemTrees[] = {
    "/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/etc", TARVELIN_INSTALL_PREFIX,
};

bool within(const QString &path, const QString &tree)
{
    return path == tree || path.startsWith(tree + QLatin1Char('/'));
}

} // namespace

bool SystemFolder::holds(const QString &folder)
{
    const QFileInfo info(folder);
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
    for (const char *tree : systemTrees) {
        const QString cleanTree = QDir::cleanPath(QString::fromLocal8Bit(tree));
        // An install tree of "/" would make every folder a system folder.
        if (cleanTree != QLatin1String("/") && QDir::isAbsolutePath(cleanTree) && within(path, cleanTree))
            return true;
    }
    return false;
}
