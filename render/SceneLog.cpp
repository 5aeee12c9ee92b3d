#include "SceneLog.h"

#include "SettingsFile.h"
#include "WholeFile.h"

#include <QDir>
#include <QFileInfo>

QString SceneLog::path()
{
    return SettingsFile::besideProgram("/Tarvelin.log");
}

void SceneLog::write(const QString &path, const QByteArray &text)
{
    // An installed program has no log file: its standard error is its log (XScreenSaver
    // keeps its programs' in its own).
    if (path.isEmpty()) {
        qWarning("%s", text.constData());
        return;
    }
    const QFileInfo place(path);
    const bool plainFile = place.isFile() && !place.isSymLink();
    if ((plainFile || WholeFile::isVacant(path)) && WholeFile::replace(path, text))
        return;
    qWarning("%s could not be written; what it would hold follows.\n%s",
             qPrintable(QDir::toNativeSeparators(path)), text.constData());
}
