/*
 * Makes one attempt to enter this program in the user's XScreenSaver list and turns the outcome
 * into a message and an exit status. The list's file is found first, then the command to add is
 * made from the program's own path and XScreenSaver's search folders. Being listed already counts
 * as success, so running it again still returns 0.
 */
#include "JoinXScreenSaver.h"

#include "XScreenSaverList.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("JoinXScreenSaver", text);
}

void say(std::FILE *stream, const QString &text)
{
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

// Where XScreenSaver looks for a program named in its list: its own folder of programs,
// then the PATH it was started with, which is the user's.
QStringList xscreensaverSearchFolders()
{
    QStringList folders{QStringLiteral(TARVELIN_XSCREENSAVER_DIR)};
    folders += qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    return folders;
}

} // namespace

int joinXScreenSaver()
{
    const QString program = QCoreApplication::applicationName();
    QString problem;
    const QString path = XScreenSaverList::userFile(&problem);
    XScreenSaverList list(path);
    // Without a path add() is not called, and the attempt counts as failed.
    const XScreenSaverList::Outcome outcome = path.isEmpty()
        ? XScreenSaverList::Outcome::Failed
        : list.add(XScreenSaverList::commandFor(QCoreApplication::applicationFilePath(), xscreensaverSearchFolders()));
    switch (outcome) {
    case XScreenSaverList::Outcome::Added:
        say(stdout, tr("Tarvelin is now in XScreenSaver's list in %1: choose it in xscreensaver-settings.").arg(path));
        return 0;
    case XScreenSaverList::Outcome::AlreadyListed:
        say(stdout, tr("Tarvelin is in XScreenSaver's list in %1 already; nothing changed.").arg(path));
        return 0;
    case XScreenSaverList::Outcome::Failed:
        break;
    }
    // A reason given by userFile() comes first; the list is asked for its own only when there was
    // none.
    if (problem.isEmpty())
        problem = list.problem();
    say(stderr, tr("%1: Tarvelin could not be added to XScreenSaver's list: %2").arg(program, problem));
    return notJoinedExitCode;
}
