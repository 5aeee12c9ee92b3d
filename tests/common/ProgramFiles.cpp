/*
 * Works out where the program's files lie, reads them, and makes copies of the program for tests
 * to run. A copy in its own folder has its settings and log beside it, so the same folder passed
 * to settingsFile() or shaderLogFile() finds that copy's files.
 */
#include "ProgramFiles.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QString besideProgram(const QString &programFolder, const QString &name)
{
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    return QDir(folder).filePath(name);
}

} // namespace

QString settingsFile(const QString &programFolder)
{
    return besideProgram(programFolder, QStringLiteral("Tarvelin.ini"));
}

QString shaderLogFile(const QString &programFolder)
{
    return besideProgram(programFolder, QStringLiteral("Tarvelin.log"));
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString storedColor(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QString();
    // Multiline lets ^ match at every line start, so a longer key that merely ends in Color isn't
    // taken. Without such a line the result is empty.
    const QRegularExpression line(QStringLiteral("^Color=(.*)$"), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(fileContents(path))).captured(1).trimmed();
}

QString keptPicturePath(QString name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name.replace(QLatin1Char(' '), QLatin1Char('-')));
}

QString copyProgramInto(const QString &folder, const QString &program)
{
    const QString copy = QDir(folder).filePath(QFileInfo(program).fileName());
    // QFile::copy() refuses to overwrite, so an older copy has to go first.
    QFile::remove(copy);
    return QFile::copy(program, copy) ? copy : QString();
}

QString ownProgram()
{
    // Runs once per test process; later calls get the same path, and a failed copy stays an empty
    // text.
    static const QString copy = [] {
        const QString folder = QDir(testenvironment::home()).filePath(QStringLiteral("program"));
        return QDir().mkpath(folder) ? copyProgramInto(folder) : QString();
    }();
    return copy;
}
