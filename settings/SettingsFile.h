#pragma once

#include <QHash>
#include <QString>

// The program's settings on disk: where the file lies, which keys it holds and what they
// are worth without a file. The file beside the program is the place of record wherever
// it can be written; where it cannot (a read-only folder or file), the file in the
// user's own configuration folder takes the settings, and is read first from then on.
// A program installed in a system folder has no file beside it, only the user's own.
// A file is written whole or not at all, under the same lock file the toolkit's settings
// use; a place whose file or lock file is anything but a regular file counts as one that
// cannot be written.
class SettingsFile
{
public:
    struct Setting
    {
        const char *key;
        // The text when no file is found; a file without the key gives a null text.
        const char *defaultText;
    };
    // Every setting the program keeps, one line each.
    static constexpr Setting settings[] = {
        {"Color", "#00ffff"},
    };

    // The file beside the program and the one in the user's configuration folder.
    SettingsFile();
    SettingsFile(const QString &besideProgram, const QString &perUser);

    // A file of the given name ("/Tarvelin.ini") beside the program, or an empty path when
    // the program lies in a system folder.
    static QString besideProgram(const char *fileName);

    // Empty when the program has no file beside it.
    QString besideProgramPath() const { return m_besideProgram; }
    QString perUserPath() const { return m_perUser; }

    // Reads the first file found of: the user's own, the one beside the program.
    void read();
    // Whether a file was read, or written since.
    bool found() const { return !m_readFrom.isEmpty(); }
    QString readFrom() const { return m_readFrom; }

    // The text of a setting of the table, as read or last stored.
    QString text(const char *key) const;
    // Stores a setting of the table, beside the program where that file can be written,
    // otherwise in the user's own. False when neither could be written; the files are then
    // as they were.
    bool store(const char *key, const QString &text);

private:
    static QByteArray fileContents(const QHash<QString, QString> &texts);
    static bool write(const QString &path, const QByteArray &contents);

    QString m_besideProgram;
    QString m_perUser;
    QString m_readFrom;
    // The settings of the table the file held, by key.
    QHash<QString, QString> m_texts;
};
