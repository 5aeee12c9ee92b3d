// The user's XScreenSaver list: the entry added to ~/.xscreensaver's "programs:" resource
// with every other line kept, found when it is there already, and refused with a reason
// where the file cannot be read as XScreenSaver reads it or cannot be replaced.

#include "FileSizeLimit.h"
#include "XScreenSaverList.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

// Tests list editing at three levels: the text alone, the file on disk, and the lookups that find
// the user's file and build the command. Rows of old and new bytes go straight through withEntry,
// which touches no file. The file tests then run add in a temporary folder and read back the
// bytes, mode, inode and folder contents. The expected texts are built from shared constants, so a
// change to the entry's spelling reaches both groups. Tests that change process state, such as
// HOME or the file-size limit, keep the change close around the call they check.
Q_DECLARE_METATYPE(XScreenSaverList::Outcome)

namespace {

const QByteArray command = "tarvelin --root";
// The entry as XScreenSaver's own files spell one, on a line of its own.
const QByteArray entry = "  GL:\t\t\t\ttarvelin --root\t\t\t\t    \\n";
// What a text without a list gains at its end. It is built from entry, so it must stay below it:
// constants in one file are initialised in order. The "\\n" that closes entry is a backslash and
// an n, XScreenSaver's separator, so the real newline is added here.
const QByteArray newList = "programs:\t\t\t\t\t\t\t      \\\n" + entry + "\n";

// Puts a small stub script at the path, creating the folders above it first. False means that a
// folder, the file or its permissions could not be made, so callers wrap it in QVERIFY.
bool makeExecutable(const QString &path)
{
    QFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly))
        return false;
    file.write("#!/bin/sh\n");
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Follows links, and returns 0 when stat fails. Two failed calls would therefore compare equal,
// which is why a caller checks for 0 before relying on the number.
ino_t inodeOf(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

} // namespace

// Qt Test runs the private slots as tests, and takes the rows for a slot from the one with the
// same name plus "_data". The two names must be changed together.
class TestXScreenSaverList : public QObject
{
    Q_OBJECT

private slots:
    void entryAdded_data();
    void entryAdded();
    void alreadyListed_data();
    void alreadyListed();
    void unreadableList_data();
    void unreadableList();
    void fileCreatedOnceAndKept();
    void linkedFileKeepsItsLink();
    void replacedWholeOrNotAtAll_data();
    void replacedWholeOrNotAtAll();
    void notAFile_data();
    void notAFile();
    void homeFolder_data();
    void homeFolder();
    void commandNamesTheProgram_data();
    void commandNamesTheProgram();
};

// Each row gives a file's bytes and the exact bytes expected back, so a change to white space or
// to a line ending elsewhere in the file fails as well.
void TestXScreenSaverList::entryAdded_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("empty file") << QByteArray() << newList;
    QTest::newRow("settings without a list: appended")
        << QByteArray("mode:\t\tone\nselected:\t3\n") << QByteArray("mode:\t\tone\nselected:\t3\n") + newList;
    // The unfinished last line is ended first; otherwise "programs:" would run on from "mode: one"
    // and become part of its value.
    QTest::newRow("no newline at the end")
        << QByteArray("mode: one") << QByteArray("mode: one\n") + newList;
    QTest::newRow("a comment naming the program is no list")
        << QByteArray("# tarvelin --root\n") << QByteArray("# tarvelin --root\n") + newList;

    // xscreensaver-settings writes every entry with "\n" after it: the last line gains the
    // backslash that continues the list, and nothing else changes.
    const QByteArray head = "# XScreenSaver Preferences File\nmode:\t\trandom\n\n";
    // The first newline here ends the last entry's line in the old text and the new entry's line
    // in the expected one; the second is the blank line after the list.
    const QByteArray tail = "\n\npointerHysteresis:\t10\n";
    QTest::newRow("list as the settings app writes it")
        << head + "programs:\t\t\\\n\t\t  maze --root\t\t\\n\\\n  GL:\t\t  superquadrics --root\t\\n\\\n-\t\t  xflame --root\t\\n" + tail
        << head + "programs:\t\t\\\n\t\t  maze --root\t\t\\n\\\n  GL:\t\t  superquadrics --root\t\\n\\\n-\t\t  xflame --root\t\\n\\\n"
               + entry + tail;
    // An entry with no separator needs two things: " \\n" to end it, then a backslash and newline
    // to continue the list. "maze --root" thus becomes "maze --root \\n\\" with the new entry on
    // the next line.
    QTest::newRow("last entry without its \\n")
        << QByteArray("programs: maze --root\nmode: one\n")
        << QByteArray("programs: maze --root \\n\\\n") + entry + "\nmode: one\n";
    // The separator counts although spaces follow it, so no second one is added; the backslash
    // goes after those spaces, which are kept.
    QTest::newRow("white space after the last \\n")
        << QByteArray("programs: \\\n  qix --root \\n   \n")
        << QByteArray("programs: \\\n  qix --root \\n   \\\n") + entry + "\n";
    // The list's last line is only spaces, so the separator has to be looked for across the
    // continued line before it. The blank line stays and gains the backslash.
    QTest::newRow("last separator on the line before a blank one")
        << QByteArray("programs: \\\n  qix --root \\n\\\n   \nlock: False\n")
        << QByteArray("programs: \\\n  qix --root \\n\\\n   \\\n") + entry + "\nlock: False\n";
    // With no entry to end, the list gets only the continuing backslash; a separator here would
    // make an empty first entry.
    QTest::newRow("empty list") << QByteArray("programs:\nlock: False\n")
                                << QByteArray("programs:\\\n") + entry + "\nlock: False\n";
    // The old text ends without a newline, yet the result ends with one after the new entry.
    QTest::newRow("list at the end without a newline")
        << QByteArray("lock: False\nprograms:\\\n  qix --root \\n")
        << QByteArray("lock: False\nprograms:\\\n  qix --root \\n\\\n") + entry + "\n";
    QTest::newRow("list indented, white space before the colon")
        << QByteArray("  programs  :  qix --root \\n\n") << QByteArray("  programs  :  qix --root \\n\\\n") + entry + "\n";
    // The resource's name is what stands before the first colon, here textProgram, so "programs:"
    // inside a value does not start a list.
    QTest::newRow("another resource mentions programs")
        << QByteArray("textProgram: programs: x\n") << QByteArray("textProgram: programs: x\n") + newList;
    // Lines ending in CR LF: the list's last line must end in a plain newline to continue,
    // the new line takes the CR LF, and the other lines keep theirs.
    QTest::newRow("CR LF lines")
        << QByteArray("mode: one\r\nprograms: maze --root\r\nlock: False\r\n")
        << QByteArray("mode: one\r\nprograms: maze --root \\n\\\n") + entry + "\r\nlock: False\r\n";
}

// Checks the edit, then feeds its result back in: an entry that was written but not recognised
// would be added again on the next run.
void TestXScreenSaverList::entryAdded()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const XScreenSaverList::Edit edit = XScreenSaverList::withEntry(before, command);
    QVERIFY2(edit.outcome == XScreenSaverList::Outcome::Added, qPrintable(edit.problem));
    QCOMPARE(edit.text, after);
    // And once there, it is found.
    QCOMPARE(XScreenSaverList::withEntry(edit.text, command).outcome, XScreenSaverList::Outcome::AlreadyListed);
}

// Spellings that must count as the same program, so that no second entry is added beside one the
// user already has.
void TestXScreenSaverList::alreadyListed_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("as added") << QByteArray("programs: \\\n  GL: tarvelin --root \\n\n");
    // A leading "-" marks an entry the user switched off. It still counts as listed, so the user's
    // choice is not undone by a second, active entry.
    QTest::newRow("switched off") << QByteArray("programs: \\\n- GL: tarvelin --root \\n\n");
    QTest::newRow("switched off, without visual") << QByteArray("programs: maze --root \\n -tarvelin --root\n");
    // The match is on the program, not the whole command: capitals, a pretty name in quotes and
    // other arguments make no difference.
    QTest::newRow("the older hand-made line")
        << QByteArray("programs:\\\n  \"Tarvelin\"  Tarvelin /p $((XSCREENSAVER_WINDOW))    \\n\\\n\n");
    // Only the last part of the path is compared, and the entry is found between others, not just
    // at the start or end of the list.
    QTest::newRow("by its whole path, among others")
        << QByteArray("programs: maze --root \\n\\\n  /opt/x/Tarvelin --root \\n\\\n  qix --root \\n\n");
    QTest::newRow("visual and pretty name") << QByteArray("programs: default: \"Snake\" tarvelin --root\n");
}

void TestXScreenSaverList::alreadyListed()
{
    QFETCH(QByteArray, text);
    const XScreenSaverList::Edit edit = XScreenSaverList::withEntry(text, command);
    QCOMPARE(edit.outcome, XScreenSaverList::Outcome::AlreadyListed);
}

// Lists that must be refused instead of guessed at. The problem column holds only the part of the
// message that names the lines, counted from 1.
void TestXScreenSaverList::unreadableList_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("problem");

    QTest::newRow("continued past the end") << QByteArray("programs:\\\n  maze --root \\n\\\n")
                                            << QStringLiteral("line 2 is continued");
    QTest::newRow("backslash at the very end") << QByteArray("lock: False\nprograms: maze \\")
                                               << QStringLiteral("line 2 is continued");
    QTest::newRow("listed twice") << QByteArray("programs: maze\nmode: one\nprograms: qix\n")
                                  << QStringLiteral("lines 1 and 3");
    // The backslash stands before the carriage return, not before the newline, so it does not
    // continue the line although it looks as if it did.
    QTest::newRow("backslash before CR LF") << QByteArray("programs:\\\r\n  maze --root \\n\r\n")
                                            << QStringLiteral("line 1 ends in a backslash before a carriage return");
}

// A refused edit must also hand back no text, so that a caller has nothing half-edited to write to
// the file.
void TestXScreenSaverList::unreadableList()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, problem);
    const XScreenSaverList::Edit edit = XScreenSaverList::withEntry(text, command);
    QCOMPARE(edit.outcome, XScreenSaverList::Outcome::Failed);
    QVERIFY2(edit.problem.contains(problem), qPrintable(edit.problem));
    QVERIFY(edit.text.isEmpty());
}

// Runs add three times on one path: with no file, with a file that lacks a list, and with the
// entry already there.
void TestXScreenSaverList::fileCreatedOnceAndKept()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString path = home.filePath(QStringLiteral(".xscreensaver"));

    XScreenSaverList list(path);
    QCOMPARE(list.add(command), XScreenSaverList::Outcome::Added);
    // QFile keeps the name, not the file, so each later open reads whatever stands at the path by
    // then, even after add has replaced it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    file.close();
    QCOMPARE(written, newList);

    // The file is the user's alone, as XScreenSaver keeps it; a new version keeps its mode.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    // Truncating keeps the file and its 0600 mode, so the mode checked after the next add is the
    // one set above.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("mode: one\n");
    file.close();
    QCOMPARE(list.add(command), XScreenSaverList::Outcome::Added);
    struct stat status = {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
    // The mask drops the file-type bits that st_mode also carries; without it the value would
    // never equal 0600.
    QCOMPARE(status.st_mode & 07777, mode_t(0600));

    // A second run changes nothing: not a byte, not the time stamp.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray once = file.readAll();
    file.close();
    const QDateTime modified = QFileInfo(path).lastModified();
    QCOMPARE(list.add(command), XScreenSaverList::Outcome::AlreadyListed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), once);
    // QFileInfo can cache what it read, so a new one is made here to get the time after the last
    // add.
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    // Nothing left beside it.
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral(".xscreensaver")});
}

// A ~/.xscreensaver kept elsewhere (with the user's other dotfiles) stays a link to it.
void TestXScreenSaverList::linkedFileKeepsItsLink()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The target lies in a folder of its own, so replacing the file has to work in the target's
    // folder and not beside the link.
    const QString target = home.filePath(QStringLiteral("dotfiles/xscreensaver"));
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("mode: one\n");
    file.close();
    const QString path = home.filePath(QStringLiteral(".xscreensaver"));
    QVERIFY(QFile::link(target, path));

    QCOMPARE(XScreenSaverList(path).add(command), XScreenSaverList::Outcome::Added);
    QVERIFY(QFileInfo(path).isSymLink());
    // Reads the target under its own name, which shows that the new text went into the linked file
    // and that the link was not simply pointed elsewhere.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "mode: one\n" + newList);
}

void TestXScreenSaverList::replacedWholeOrNotAtAll_data()
{
    QTest::addColumn<int>("roomLeft"); // bytes a write may take short of the new file; -1: no limit
    QTest::addColumn<bool>("added");

    // A value of 0 or more is used as the limit itself. 48 bytes end just inside the "programs:"
    // line, before the first byte that differs, so an in-place rewrite would lose the rest of the
    // file.
    QTest::newRow("write stops after the first bytes") << 48 << false;
    // 200 lies past the first changed byte but below the old file's length of at least 400, so an
    // in-place rewrite would be cut off or mix new bytes with old.
    QTest::newRow("write stops short of the old file's length") << 200 << false;
    // Values below -1 count back from the new text's end: the test adds 1, so -2 means one byte
    // less than the full length.
    QTest::newRow("write stops one byte short of the end") << -2 << false;
    QTest::newRow("nothing stops the write") << -1 << true;
}

// A write that stops part-way, as at a file-size limit or a full disk, leaves the user's
// file byte for byte as it was and says so; one that completes puts a new file in its
// place (a new inode), never the old one rewritten in place.
void TestXScreenSaverList::replacedWholeOrNotAtAll()
{
    QFETCH(int, roomLeft);
    QFETCH(bool, added);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString path = home.filePath(QStringLiteral(".xscreensaver"));
    // The list near the top, as XScreenSaver's own settings app writes the file: the new
    // bytes differ from the old ones early on.
    QByteArray before = "# XScreenSaver Preferences File\nmode:\t\trandom\nprograms:\t\t\\\n\t\t  maze --root\t\t\\n\n";
    // Pads the file to at least 400 bytes so that the 200-byte row really stops short of it. The
    // number in each name keeps a resource from being set twice.
    for (int line = 0; before.size() < 400; ++line)
        before += "pointerHysteresis" + QByteArray::number(line) + ":\t10\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(before), qint64(before.size()));
    }
    // The same edit worked out in memory gives both the length the limit is based on and the bytes
    // expected in the file.
    const XScreenSaverList::Edit edit = XScreenSaverList::withEntry(before, command);
    QCOMPARE(edit.outcome, XScreenSaverList::Outcome::Added);
    QVERIFY(edit.text.size() > before.size());
    const ino_t inodeBefore = inodeOf(path);
    QVERIFY(inodeBefore != 0);

    XScreenSaverList list(path);
    XScreenSaverList::Outcome outcome;
    {
        // For a new text of 500 bytes, -2 gives 500 - 2 + 1 = 499, so only the last byte does not
        // fit. -1 has to be tested first, or it would become a limit of exactly 500.
        const rlim_t limit = roomLeft == -1 ? RLIM_INFINITY
            : roomLeft < 0                  ? rlim_t(edit.text.size() + roomLeft + 1)
                                            : rlim_t(roomLeft);
        // The guard lives only in this block, around add; the outcome is declared outside so that
        // it can be checked once the guard is gone.
        const FileSizeLimit fileSizeLimit(limit);
        QVERIFY(fileSizeLimit.isSet());
        outcome = list.add(command);
    }

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    if (added) {
        QCOMPARE(outcome, XScreenSaverList::Outcome::Added);
        QCOMPARE(after, edit.text);
        // The new file has to exist beside the old one before it takes its place, so the two
        // cannot share an inode number. The same number would mean the old file was written over.
        QVERIFY2(inodeOf(path) != inodeBefore, "the file was rewritten in place, not replaced");
    } else {
        QCOMPARE(outcome, XScreenSaverList::Outcome::Failed);
        QVERIFY2(list.problem().contains(path), qPrintable(list.problem()));
        QCOMPARE(after, before);
        QCOMPARE(inodeOf(path), inodeBefore);
    }
    // No half-written file left beside it.
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral(".xscreensaver")});
}

// The names in this column choose the branch in notAFile that builds the obstacle; a name it does
// not know falls through to "under a file".
void TestXScreenSaverList::notAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder") << QStringLiteral("folder");
    QTest::newRow("a named pipe") << QStringLiteral("pipe");
    // A missing file is created, but a link whose target is missing is refused, so the two cases
    // must be told apart.
    QTest::newRow("a link to nowhere") << QStringLiteral("dangling");
    QTest::newRow("in a folder that is a file") << QStringLiteral("under a file");
}

void TestXScreenSaverList::notAFile()
{
    QFETCH(QString, kind);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QString path = home.filePath(QStringLiteral(".xscreensaver"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("pipe")) {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(home.filePath(QStringLiteral("nowhere")), path));
    } else {
        QFile file(home.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The parent of this path is a regular file, so nothing can be created there; the path
        // changes so that the message check below looks for the right name.
        path = home.filePath(QStringLiteral("file/.xscreensaver"));
    }

    XScreenSaverList list(path);
    // A pipe is never opened: that would wait for a writer.
    QCOMPARE(list.add(command), XScreenSaverList::Outcome::Failed);
    QVERIFY2(list.problem().contains(path), qPrintable(list.problem()));
    // The refusal must leave the folder standing, not remove it to make room for a file.
    if (kind == QLatin1String("folder"))
        QVERIFY(QFileInfo(path).isDir());
}

void TestXScreenSaverList::homeFolder_data()
{
    // A null value, as in the "HOME unset" row, means the variable is removed, which is not the
    // same as setting it to an empty string.
    QTest::addColumn<QByteArray>("home"); // "%1" stands for an existing folder
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("problem");

    QTest::newRow("home folder") << QByteArray("%1") << true << QString();
    QTest::newRow("HOME unset") << QByteArray() << false << QStringLiteral("HOME is not set");
    QTest::newRow("HOME relative") << QByteArray("home") << false << QStringLiteral("not an absolute path");
    QTest::newRow("HOME missing") << QByteArray("%1/gone") << false << QStringLiteral("does not exist");
}

void TestXScreenSaverList::homeFolder()
{
    QFETCH(QByteArray, home);
    QFETCH(bool, found);
    QFETCH(QString, problem);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The saved value is written back before the first check on the result, because a failing
    // check returns from the function at once and would leave later tests with this row's HOME.
    const QByteArray saved = qgetenv("HOME");
    if (home.isNull())
        qunsetenv("HOME");
    else
        qputenv("HOME", QString::fromLatin1(home).replace(QLatin1String("%1"), folder.path()).toLocal8Bit());
    QString reason;
    const QString path = XScreenSaverList::userFile(&reason);
    qputenv("HOME", saved);

    QCOMPARE(!path.isEmpty(), found);
    if (found)
        QCOMPARE(path, folder.filePath(QStringLiteral(".xscreensaver")));
    else
        QVERIFY2(reason.contains(problem), qPrintable(reason));
}

// The bare name is expected only where a search through the folders in order meets this very
// program first; otherwise the command must carry the full path.
void TestXScreenSaverList::commandNamesTheProgram_data()
{
    QTest::addColumn<QString>("program");   // relative to the test's folder
    QTest::addColumn<QStringList>("others"); // other programs of the same name there
    QTest::addColumn<QStringList>("search"); // the folders XScreenSaver searches, in order
    QTest::addColumn<QByteArray>("expected"); // "%1" stands for the test's folder

    QTest::newRow("in XScreenSaver's own folder")
        << QStringLiteral("libexec/xscreensaver/tarvelin") << QStringList()
        << QStringList{QStringLiteral("libexec/xscreensaver"), QStringLiteral("bin")} << QByteArray("tarvelin --root");
    // The first search folder is never created in this row, so a missing folder has to be passed
    // over. The copy in "later" comes after the program and does not matter.
    QTest::newRow("first of its name on PATH")
        << QStringLiteral("bin/tarvelin") << QStringList{QStringLiteral("later/tarvelin")}
        << QStringList{QStringLiteral("libexec/xscreensaver"), QStringLiteral("bin"), QStringLiteral("later")}
        << QByteArray("tarvelin --root");
    // Here the bare name would start the copy in libexec/xscreensaver, which is searched first, so
    // the full path is needed.
    QTest::newRow("another of its name comes first")
        << QStringLiteral("bin/tarvelin") << QStringList{QStringLiteral("libexec/xscreensaver/tarvelin")}
        << QStringList{QStringLiteral("libexec/xscreensaver"), QStringLiteral("bin")}
        << QByteArray("%1/bin/tarvelin --root");
    QTest::newRow("not on the search path")
        << QStringLiteral("build/bin/Tarvelin") << QStringList() << QStringList{QStringLiteral("bin")}
        << QByteArray("%1/build/bin/Tarvelin --root");
    // Inside single quotes sh has no escape, so the quote is closed, written as \' and opened
    // again: it's becomes 'it'\''s'. The argument --root stays outside the quotes, or it would be
    // part of the program's name.
    QTest::newRow("a path with a space and a quote, quoted for sh")
        << QStringLiteral("my build/it's/Tarvelin") << QStringList() << QStringList()
        << QByteArray("'%1/my build/it'\\''s/Tarvelin' --root");
}

void TestXScreenSaverList::commandNamesTheProgram()
{
    QFETCH(QString, program);
    QFETCH(QStringList, others);
    QFETCH(QStringList, search);
    QFETCH(QByteArray, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(makeExecutable(folder.filePath(program)));
    // The others are made executable too, so that each could really be run in the program's place.
    for (const QString &other : qAsConst(others))
        QVERIFY(makeExecutable(folder.filePath(other)));
    QStringList folders;
    for (const QString &each : qAsConst(search))
        folders << folder.filePath(each);

    // The temporary folder's path is known only now, so "%1" is filled in here. The rows with an
    // unquoted path rely on that folder's own path needing no quotes.
    QCOMPARE(XScreenSaverList::commandFor(folder.filePath(program), folders),
             QString::fromLatin1(expected).replace(QLatin1String("%1"), folder.path()).toLocal8Bit());
}

// Runs the tests without creating an application object, so the tests here cannot rely on one or
// on its event loop. The moc file is included below because the Q_OBJECT class is defined in a
// source file, not a header.
QTEST_APPLESS_MAIN(TestXScreenSaverList)
#include "tst_xscreensaverlist.moc"
