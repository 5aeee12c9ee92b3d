#include "SettingsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const char *const fileName = "/Tarvelin.ini";

const SettingsFile::Setting *find(const char *key)
{
    for (const SettingsFile::Setting &setting : SettingsFile::settings) {
        if (qstrcmp(setting.key, key) == 0)
            return &setting;
    }
    return nullptr;
}

// Only a regular file, or a link to one, holds settings: opening a named pipe waits for
// a writer that never comes, and saving over a link to a device node would replace the
// device with a file. Looking is enough to tell; nothing else is ever opened.
bool isRegularFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

// Nothing at all there, not even a dangling link that a new file would be made through.
bool isVacant(const QString &path)
{
    const QFileInfo info(path);
    return !info.exists() && !info.isSymLink();
}

// Empty when the system names no configuration folder; the file then has no second place.
QString perUserFile()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return folder.isEmpty() ? QString() : folder + QLatin1String(fileName);
}

bool samePlace(const QString &a, const QString &b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

SettingsFile::SettingsFile()
    : SettingsFile(QCoreApplication::applicationDirPath() + QLatin1String(fileName), perUserFile())
{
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

    QString place;
    if (isVacant(m_besideProgram) || isRegularFile(m_besideProgram)) {
        if (write(m_besideProgram, key, text))
            place = m_besideProgram;
    }
    if (place.isEmpty() && !m_perUser.isEmpty() && (isVacant(m_perUser) || isRegularFile(m_perUser))) {
        if (write(m_perUser, key, text))
            place = m_perUser;
    }
    if (place.isEmpty())
        return false;

    // A file of the user's own left from an earlier save would hide this one from now on.
    if (samePlace(place, m_besideProgram) && !m_perUser.isEmpty() && !samePlace(m_perUser, m_besideProgram)
        && isRegularFile(m_perUser) && !QFile::remove(m_perUser))
        write(m_perUser, key, text);

    m_texts.insert(QLatin1String(key), text);
    m_readFrom = place;
    return true;
}

// Writes the setting, and with it the others the file read held when this is another
// file, so that moving to a new place loses none of them.
bool SettingsFile::write(const QString &path, const char *key, const QString &text) const
{
    QSettings file(path, QSettings::IniFormat);
    if (found() && !samePlace(path, m_readFrom)) {
        for (auto kept = m_texts.cbegin(); kept != m_texts.cend(); ++kept)
            file.setValue(kept.key(), kept.value());
    }
    file.setValue(QLatin1String(key), text);
    // A folder that refuses the lock file or the new file, or a read-only file, shows here.
    file.sync();
    return file.status() == QSettings::NoError;
}
