#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The user's list of XScreenSaver's programs: the "programs:" resource of ~/.xscreensaver,
// which names everything the daemon may run (it adds its own programs to it). The file is
// XScreenSaver's, so an entry is added with the least change a person would make by hand:
// every other line keeps its bytes, and the file is replaced whole, or not at all.
class XScreenSaverList
{
    Q_DECLARE_TR_FUNCTIONS(XScreenSaverList)

public:
    enum class Outcome { Added, AlreadyListed, Failed };

    // The list kept in the file at `path`, which need not exist yet.
    explicit XScreenSaverList(const QString &path);

    // ~/.xscreensaver as XScreenSaver finds it, from HOME; empty when HOME names no folder,
    // with the reason in `problem`.
    static QString userFile(QString *problem);

    // Adds the entry that runs `command` on a GL visual, unless an entry for the program
    // is there already, enabled or not.
    Outcome add(const QByteArray &command);
    // After a failed add: why, in words for the user.
    QString problem() const { return m_problem; }

    struct Edit
    {
        Outcome outcome = Outcome::Failed;
        // The file's new bytes, when the entry was added.
        QByteArray text;
        QString problem;
    };
    // The change to the file's bytes alone.
    static Edit withEntry(const QByteArray &text, const QByteArray &command);

    // Whether an entry of the list (one item between its \n separators) runs a program of
    // the given name, whatever its folder, capitals, visual or pretty name.
    static bool entryRuns(const QByteArray &entry, const QByteArray &programName);

    // What XScreenSaver is to run for the program at `programPath`: its bare name with
    // --root when the first program of that name in `searchFolders` is this one (XScreenSaver
    // looks in its own folder first, then on PATH), otherwise its whole path, quoted for sh.
    static QByteArray commandFor(const QString &programPath, const QStringList &searchFolders);

private:
    QString m_path;
    QString m_problem;
};
