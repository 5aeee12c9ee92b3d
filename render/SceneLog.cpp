#include "SceneLog.h"

#include "WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString SceneLog::path()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvelin.log");
}

void SceneLog::write(const QString &path, const QByteArray &text)
{
    const QFileInfo place(path);
    const bool plainFile = place.isFile() && !place.isSymLink();
    if ((plainFile || WholeFile::isVacant(path)) && WholeFile::replace(path, text))
        return;
    qWarning("%s could not be written; what it would hold follows.\n%s",
             qPrintable(QDir::toNativeSeparators(path)), text.constData());
}
