#include "SettingsFile.h"

#include "SystemFolder.h"
#include "WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

const char *const fileName = "/Tarvelin.ini";
// The user's folder has the product's name, whatever the executable is called: the
// installed program (tarvelin) and a copy called Tarvelin.scr or Tarvelin share it.
const char *const perUserFolder = "/Tarvelin";

const SettingsFile::Setting *find(const char *key)
{
    for (const SettingsFile::Setting &setting : SettingsFile::settings) {
        if (qstrcmp(setting.key, key) == 0)
            return &setting;
    }
    return nullptr;
}

bool isRegularFile(const QString &path)
{
    return WholeFile::isRegularFile(path);
}

bool isVacant(const QString &path)
{
    return WholeFile::isVacant(path);
}

// A place the file may be written to: nothing there yet, or a regular file.
bool isWritablePlace(const QString &path)
{
    return isVacant(path) || isRegularFile(path);
}

// Another copy of the program that is saving at this moment holds the lock for a few
// milliseconds; a lock much older than that was left by one that died, or is no lock at
// all, and a wait for it must end.
constexpr int staleLockMs = 2000;
constexpr int lockWaitMs = 3000;

// A value as the INI format reads it back: plain when it holds nothing the format treats
// specially, otherwise in quotes with quotes and backslashes escaped.
QByteArray iniValue(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    bool plain = !bytes.isEmpty() && bytes.front() != ' ' && bytes.back() != ' ';
    for (const char c : bytes)
        plain = plain && c >= 0x20 && c < 0x7f && !QByteArray("\\\";,=").contains(c);
    if (plain)
        return bytes;
    QByteArray quoted = "\"";
    for (const char c : bytes) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// Without a home (HOME unset or empty) the toolkit takes the root of the file system for it;
// a folder there is nobody's own.
bool inStandInHome(const QString &folder)
{
    return qEnvironmentVariableIsEmpty("HOME") && QDir::homePath() == QDir::rootPath()
        && QDir::cleanPath(folder).startsWith(QDir::rootPath() + QStringLiteral(".config/"));
}

// Empty when the system names no configuration folder of the user's; the file then has no
// second place.
QString perUserFile()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Only a relative XDG_CONFIG_HOME gives a relative folder, and the XDG rule is to
    // ignore such a value: it would put the file wherever the program was started from.
    if (!folder.isEmpty() && QDir::isRelativePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    if (folder.isEmpty())
        return QString();
    const QString path = QDir::cleanPath(folder + QLatin1String(perUserFolder) + QLatin1String(fileName));
    return inStandInHome(path) ? QString() : path;
}

bool samePlace(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

SettingsFile::SettingsFile()
    : SettingsFile(besideProgram(fileName), perUserFile())
{
}

QString SettingsFile::besideProgram(const char *fileName)
{
    const QString folder = QCoreApplication::applicationDirPath();
    return SystemFolder::holds(folder) ? QString() : folder + QLatin1String(fileName);
}

SettingsFile::SettingsFile(const QString &besideProgram, const QString &perUser)
    : m_besideProgram(besideProgram)
    , m_perUser(perUser)
{
}

void SettingsFile::read()
{
    m_readFrom.clear();
    m_texts.clear();
    // The user's own file exists only while the one beside the program could not be
    // written, so it holds the later choice.
    for (const QString &path : {m_perUser, m_besideProgram}) {
        if (path.isEmpty() || !isRegularFile(path) || !QFileInfo(path).isReadable())
            continue;
        const QSettings file(path, QSettings::IniFormat);
        for (const Setting &setting : settings) {
            const QVariant value = file.value(QLatin1String(setting.key));
            if (value.isValid())
                m_texts.insert(QLatin1String(setting.key), value.toString());
        }
        m_readFrom = path;
        return;
    }
}

QString SettingsFile::text(const char *key) const
{
    const Setting *setting = find(key);
    if (!setting)
        return QString();
    if (!found())
        return QLatin1String(setting->defaultText);
    return m_texts.value(QLatin1String(key));
}

bool SettingsFile::store(const char *key, const QString &text)
{
    if (!find(key))
        return false;

    QHash<QString, QString> texts = m_texts;
    texts.insert(QLatin1String(key), text);
    const QByteArray contents = fileContents(texts);

    QString place;
    if (write(m_besideProgram, contents))
        place = m_besideProgram;
    else if (!m_perUser.isEmpty() && write(m_perUser, contents))
        place = m_perUser;
    if (place.isEmpty())
        return false;

    // A file of the user's own left from an earlier save would hide this one from now on.
    if (samePlace(place, m_besideProgram) && !m_perUser.isEmpty() && !samePlace(m_perUser, m_besideProgram)
        && isRegularFile(m_perUser) && !QFile::remove(m_perUser))
        write(m_perUser, contents);

    m_texts = texts;
    m_readFrom = place;
    return true;
}

// The file holds the settings of the table and nothing else; one the program wrote reads
// back the same however the file it replaces was spelt, and whatever was wrong with it.
QByteArray SettingsFile::fileContents(const QHash<QString, QString> &texts)
{
    QByteArray contents = "[General]\n";
    for (const Setting &setting : settings) {
        const auto text = texts.constFind(QLatin1String(setting.key));
        if (text != texts.cend())
            contents += QByteArray(setting.key) + '=' + iniValue(*text) + '\n';
    }
    return contents;
}

// Writes the whole file, or leaves what was there as it was. Neither the file's place nor
// the lock file's beside it may be anything but a regular file or nothing, and the lock
// is waited for only so long: the program must end however the folder looks.
bool SettingsFile::write(const QString &path, const QByteArray &contents)
{
    // No place at all: the lock file would land in the working folder.
    if (path.isEmpty())
        return false;
    const QString lockPath = path + QStringLiteral(".lock");
    if (!isWritablePlace(path) || !isWritablePlace(lockPath))
        return false;
    // The user's own folder may not exist yet; one that cannot be made is no place.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // The same lock the toolkit's settings take, so two copies of the program saving at
    // once do not mix their files.
    QLockFile lock(lockPath);
    lock.setStaleLockTime(staleLockMs);
    if (!lock.tryLock(lockWaitMs))
        return false;
    return WholeFile::replace(path, contents);
}
