#include "ScreenSaverMode.h"

#include <QCoreApplication>

#include <cstring>

ScreenSaverMode screenSaverMode(const QStringList &arguments)
{
    if (arguments.size() < 2 || arguments.at(1).size() < 2)
        return ScreenSaverMode::Configuration;

    const QChar letter = arguments.at(1).at(1).toLower();
    if (letter == QLatin1Char('s'))
        return ScreenSaverMode::Saver;
    if (letter == QLatin1Char('p'))
        return ScreenSaverMode::Preview;
    return ScreenSaverMode::Configuration;
}

QString previewHandleText(const QStringList &arguments)
{
    return arguments.value(2);
}

namespace {

enum class Meaning { Root, WindowId, JoinXScreenSaver, Ignored };

struct Option
{
    const char *name;
    bool takesValue;
    Meaning meaning;
};

// What XScreenSaver and its settings app pass, and what every XScreenSaver program is
// expected to take without failing, even where it changes nothing here.
constexpr Option options[] = {
    {"root", false, Meaning::Root},
    {"window-id", true, Meaning::WindowId},
    {"install-xscreensaver", false, Meaning::JoinXScreenSaver},
    {"fps", false, Meaning::Ignored},
    {"no-fps", false, Meaning::Ignored},
    {"mono", false, Meaning::Ignored},
    {"install", false, Meaning::Ignored},
    {"noinstall", false, Meaning::Ignored},
    {"pair", false, Meaning::Ignored},
    {"visual", true, Meaning::Ignored},
    {"display", true, Meaning::Ignored},
    {"geometry", true, Meaning::Ignored},
};

// The option's name without its one or two dashes; empty for anything else.
QString optionName(const QString &argument)
{
    if (argument.startsWith(QLatin1String("--")))
        return argument.mid(2);
    if (argument.startsWith(QLatin1Char('-')))
        return argument.mid(1);
    return QString();
}

const Option *findOption(const QString &argument)
{
    const QString name = optionName(argument);
    for (const Option &option : options) {
        if (!name.isEmpty() && name == QLatin1String(option.name))
            return &option;
    }
    return nullptr;
}

// XScreenSaver's options, or anything with two dashes, which the letter rule would only
// have read as configuration mode. One-dash words keep the letter rule (-s, -p 1234,
// -saver) unless they are one of XScreenSaver's options.
bool isXScreenSaverForm(const QString &first)
{
    return first.startsWith(QLatin1String("--")) || findOption(first);
}

QString tr(const char *text)
{
    return QCoreApplication::translate("CommandLine", text);
}

} // namespace

QString decimalWindowId(const QString &text)
{
    const QString id = text.trimmed();
    bool ok = false;
    qint64 number = -1;
    if (id.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        number = id.mid(2).toLongLong(&ok, 16);
    else
        number = id.toLongLong(&ok, 10);
    // The base-10 reading takes a sign, which no window id has.
    if (!ok || number < 0 || id.startsWith(QLatin1Char('+')))
        return QString();
    return QString::number(number);
}

CommandLine readCommandLine(const QStringList &arguments, const QString &xscreensaverWindow)
{
    CommandLine line;
    if (arguments.size() < 2 || !isXScreenSaverForm(arguments.at(1))) {
        line.mode = screenSaverMode(arguments);
        if (line.mode == ScreenSaverMode::Preview)
            line.handleText = previewHandleText(arguments);
        return line;
    }

    bool root = false;
    bool windowIdGiven = false;
    QString windowId;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const Option *option = findOption(argument);
        if (!option) {
            line.warnings << tr("unknown option \"%1\" ignored").arg(argument);
            continue;
        }
        QString value;
        if (option->takesValue) {
            if (i + 1 == arguments.size()) {
                line.warnings << tr("option \"%1\" needs a value; ignored").arg(argument);
                continue;
            }
            value = arguments.at(++i);
        }
        switch (option->meaning) {
        case Meaning::Root:
            root = true;
            break;
        case Meaning::WindowId:
            windowIdGiven = true;
            windowId = value;
            break;
        case Meaning::JoinXScreenSaver:
            line.joinXScreenSaver = true;
            break;
        case Meaning::Ignored:
            break;
        }
    }

    if (windowIdGiven) {
        // A window id that is no number names no window: the preview then ends unseen.
        line.mode = ScreenSaverMode::Preview;
        line.handleText = decimalWindowId(windowId);
        if (line.handleText.isEmpty())
            line.warnings << tr("\"%1\" is not a window id").arg(windowId);
    } else if (root) {
        // XScreenSaver's programs draw into the window it made for them, and on the whole
        // screen without one, as they do when run by hand.
        const QString id = decimalWindowId(xscreensaverWindow);
        if (id.isEmpty() && !xscreensaverWindow.trimmed().isEmpty())
            line.warnings << tr("XSCREENSAVER_WINDOW \"%1\" is not a window id; drawing on the whole screen")
                                 .arg(xscreensaverWindow);
        line.mode = id.isEmpty() ? ScreenSaverMode::Saver : ScreenSaverMode::Preview;
        line.handleText = id;
    }
    return line;
}

std::vector<char *> toolkitArguments(int argc, char **argv)
{
    std::vector<char *> kept;
    for (int i = 0; i < argc; ++i) {
        const char *argument = argv[i];
        const bool dropped = i > 0
            && (std::strcmp(argument, "-geometry") == 0 || std::strcmp(argument, "--geometry") == 0
                || std::strcmp(argument, "-visual") == 0 || std::strcmp(argument, "--visual") == 0);
        if (dropped) {
            ++i; // and its value
            continue;
        }
        kept.push_back(argv[i]);
    }
    kept.push_back(nullptr);
    return kept;
}

QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
