#include "XScreenSaverList.h"

#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

namespace {

// One line of the file: where its bytes start, where its text ends (before "\n" or
// "\r\n") and where the next line starts.
struct Line
{
    int start = 0;
    int textEnd = 0;
    int end = 0;
};

QVector<Line> linesOf(const QByteArray &text)
{
    QVector<Line> lines;
    int start = 0;
    while (start < text.size()) {
        const int newline = text.indexOf('\n', start);
        Line line;
        line.start = start;
        line.end = newline < 0 ? text.size() : newline + 1;
        line.textEnd = newline < 0 ? text.size() : newline;
        if (line.textEnd > start && text.at(line.textEnd - 1) == '\r' && newline >= 0)
            --line.textEnd;
        lines.append(line);
        start = line.end;
    }
    return lines;
}

QByteArray textOf(const QByteArray &text, const Line &line)
{
    return text.mid(line.start, line.textEnd - line.start);
}

// XScreenSaver joins a line that ends in a backslash to the next, the backslash and the
// newline dropped; at the end of the file it waits for a next line that never comes.
bool continues(const QByteArray &text, const Line &line)
{
    const bool newlineOrEnd = line.textEnd == line.end - 1 || line.textEnd == line.end;
    return newlineOrEnd && line.textEnd > line.start && text.at(line.textEnd - 1) == '\\';
}

// A backslash before "\r\n" looks continued to a person, and is not to XScreenSaver.
bool looksContinued(const QByteArray &text, const Line &line)
{
    return line.textEnd == line.end - 2 && line.textEnd > line.start && text.at(line.textEnd - 1) == '\\';
}

// A resource as XScreenSaver reads it: its first line and the lines joined to it.
struct Resource
{
    int firstLine = 0;
    int lastLine = 0;
    QByteArray key;
    QByteArray value;
};

const char *const listKey = "programs";
const char *const entrySeparator = "\\n";

QByteArray entryLine(const QByteArray &command)
{
    return "  GL:\t\t\t\t" + command + "\t\t\t\t    \\n";
}

// The list's entries lie between its "\n" separators.
QList<QByteArray> entriesOf(const QByteArray &value)
{
    QList<QByteArray> entries;
    int start = 0;
    for (int at; (at = value.indexOf(entrySeparator, start)) >= 0; start = at + 2)
        entries.append(value.mid(start, at - start));
    entries.append(value.mid(start));
    return entries;
}

QByteArray baseName(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray firstWord(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    int end = 0;
    while (end < trimmed.size() && !QChar::isSpace(uchar(trimmed.at(end))))
        ++end;
    return trimmed.left(end);
}

// sh reads a word in single quotes as it stands; a quote inside ends and reopens them.
QByteArray shellWord(const QByteArray &word)
{
    bool plain = !word.isEmpty();
    for (const char c : word)
        plain = plain && (QChar::isLetterOrNumber(uchar(c)) || QByteArray("/._+-,:=@%").contains(c));
    if (plain)
        return word;
    QByteArray quoted = word;
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

} // namespace

XScreenSaverList::XScreenSaverList(const QString &path)
    : m_path(path)
{
}

QString XScreenSaverList::userFile(QString *problem)
{
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        *problem = tr("HOME is not set, so there is no ~/.xscreensaver");
        return QString();
    }
    if (QDir::isRelativePath(home)) {
        *problem = tr("HOME (%1) is not an absolute path").arg(home);
        return QString();
    }
    if (!QFileInfo(home).isDir()) {
        *problem = tr("the home folder %1 does not exist").arg(home);
        return QString();
    }
    return QDir(home).filePath(QStringLiteral(".xscreensaver"));
}

XScreenSaverList::Outcome XScreenSaverList::add(const QByteArray &command)
{
    m_problem.clear();
    QByteArray text;
    const bool exists = !WholeFile::isVacant(m_path);
    if (exists) {
        // A folder, a pipe or a link to nowhere is no settings file.
        if (!WholeFile::isRegularFile(m_path)) {
            m_problem = tr("%1 is not an ordinary file").arg(m_path);
            return Outcome::Failed;
        }
        QFile existing(m_path);
        if (!existing.open(QIODevice::ReadOnly)) {
            m_problem = tr("%1 cannot be read: %2").arg(m_path, existing.errorString());
            return Outcome::Failed;
        }
        text = existing.readAll();
    }

    const Edit edit = withEntry(text, command);
    if (edit.outcome == Outcome::Failed)
        m_problem = m_path + QLatin1String(": ") + edit.problem;
    if (edit.outcome != Outcome::Added)
        return edit.outcome;
    // Replacing the file would work in a folder of the user's, but a file made read-only was
    // meant to stay as it is.
    if (exists && !QFileInfo(m_path).isWritable()) {
        m_problem = tr("%1 is read-only").arg(m_path);
        return Outcome::Failed;
    }
    if (!WholeFile::replace(m_path, edit.text)) {
        m_problem = tr("%1 could not be written").arg(m_path);
        return Outcome::Failed;
    }
    return Outcome::Added;
}

XScreenSaverList::Edit XScreenSaverList::withEntry(const QByteArray &text, const QByteArray &command)
{
    Edit edit;
    const QVector<Line> lines = linesOf(text);

    QVector<Resource> lists;
    for (int i = 0; i < lines.size(); ++i) {
        Resource resource;
        resource.firstLine = i;
        QByteArray joined = textOf(text, lines.at(i));
        while (continues(text, lines.at(i))) {
            joined.chop(1);
            if (i + 1 == lines.size()) {
                edit.problem = tr("line %1 is continued, but the file ends there").arg(i + 1);
                return edit;
            }
            joined += textOf(text, lines.at(++i));
        }
        if (looksContinued(text, lines.at(i))) {
            edit.problem = tr("line %1 ends in a backslash before a carriage return, which XScreenSaver "
                              "does not read as a continued line")
                               .arg(i + 1);
            return edit;
        }
        resource.lastLine = i;
        const QByteArray trimmed = joined.trimmed();
        if (trimmed.isEmpty() || QByteArray("#!;").contains(trimmed.at(0)))
            continue;
        const int colon = trimmed.indexOf(':');
        if (colon < 0)
            continue;
        resource.key = trimmed.left(colon).trimmed();
        resource.value = trimmed.mid(colon + 1).trimmed();
        if (resource.key == listKey)
            lists.append(resource);
    }
    if (lists.size() > 1) {
        edit.problem = tr("the programs are listed more than once (lines %1 and %2)")
                           .arg(lists.at(0).firstLine + 1)
                           .arg(lists.at(1).firstLine + 1);
        return edit;
    }

    const QByteArray programName = baseName(firstWord(command));
    if (!lists.isEmpty()) {
        for (const QByteArray &entry : entriesOf(lists.first().value)) {
            if (entryRuns(entry, programName)) {
                edit.outcome = Outcome::AlreadyListed;
                return edit;
            }
        }
    }

    edit.outcome = Outcome::Added;
    if (lists.isEmpty()) {
        // Appended, after whatever the file holds: XScreenSaver fills in its own defaults.
        edit.text = text;
        if (!edit.text.isEmpty() && !edit.text.endsWith('\n'))
            edit.text += '\n';
        edit.text += QByteArray(listKey) + ":\t\t\t\t\t\t\t      \\\n" + entryLine(command) + '\n';
        return edit;
    }

    // The entry goes last, so the positions of the others, which "selected:" counts, stay.
    const Resource &list = lists.first();
    const Line &last = lines.at(list.lastLine);
    const QByteArray lastText = textOf(text, last);
    const QByteArray terminator = last.end > last.textEnd ? text.mid(last.textEnd, last.end - last.textEnd)
                                                          : QByteArray("\n");
    const QByteArray joint = list.value.isEmpty() || list.value.endsWith(entrySeparator)
        ? QByteArray("\\")
        : QByteArray(" \\n\\");
    edit.text = text.left(last.start) + lastText + joint + '\n' + entryLine(command) + terminator
        + text.mid(last.end);
    return edit;
}

bool XScreenSaverList::entryRuns(const QByteArray &entry, const QByteArray &programName)
{
    QByteArray rest = entry.trimmed();
    // Switched off in the settings app, but still listed.
    if (rest.startsWith('-'))
        rest = rest.mid(1).trimmed();
    // A visual ("GL:", "default:") before the command.
    const QByteArray visual = firstWord(rest);
    if (visual.endsWith(':') && !visual.contains('"'))
        rest = rest.mid(visual.size()).trimmed();
    // A pretty name in quotes.
    if (rest.startsWith('"')) {
        const int closing = rest.indexOf('"', 1);
        rest = closing < 0 ? QByteArray() : rest.mid(closing + 1).trimmed();
    }
    const QByteArray program = baseName(firstWord(rest));
    return !program.isEmpty() && program.toLower() == programName.toLower();
}

QByteArray XScreenSaverList::commandFor(const QString &programPath, const QStringList &searchFolders)
{
    const QFileInfo program(programPath);
    const QString self = program.canonicalFilePath();
    for (const QString &folder : searchFolders) {
        if (folder.isEmpty())
            continue;
        const QFileInfo candidate(QDir(folder).filePath(program.fileName()));
        if (!candidate.isFile() || !candidate.isExecutable())
            continue;
        if (candidate.canonicalFilePath() == self)
            return shellWord(QFile::encodeName(program.fileName())) + " --root";
        break;
    }
    return shellWord(QFile::encodeName(program.absoluteFilePath())) + " --root";
}
