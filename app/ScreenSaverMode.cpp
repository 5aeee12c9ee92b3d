/*
 * Turns the command line into the mode to run in and the choices for this run, and writes the help
 * and version texts. readCommandLine() lets the first argument choose between two forms: the
 * Windows one, where a single letter decides, and XScreenSaver's, where each argument is looked up
 * in one option table. Bad input does not stop the reading; what there is to tell about it is
 * gathered in the result's warnings. Argument lists begin with the program's name, so index 1 is
 * the first argument proper.
 */
#include "ScreenSaverMode.h"

#include "QtSettings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>


// Only the second character of the first argument counts, in either case: "/s", "-S" and "-saver"
// mean the saver, "/p" the preview, and "/c:1234" falls through to configuration.
ScreenSaverMode screenSaverMode(const QStringList &arguments)
{
    // Both sizes are checked before at() is used below, which needs an index in range. No
    // argument, or one of a single character, means configuration.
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
    // value() gives an empty string when nothing follows "/p", where at() would need the element
    // to exist.
    return arguments.value(2);
}

namespace {

// Several names may share a meaning ("help" and "h"). Ignored options are passed over silently,
// Toolkit ones with a warning.
enum class Meaning { Root, WindowId, JoinXScreenSaver, Help, Version, Filter, Speed, Fps, NoFps, Ignored, Toolkit };

struct Option
{
    const char *name;
    // When true, the next argument is consumed as the value whatever it looks like: in "--speed
    // --root" the word "--root" is the speed, and root is not set.
    bool takesValue;
    Meaning meaning;
};

// What XScreenSaver and its settings app pass, and what every XScreenSaver program is
// expected to take without failing, even where it changes nothing here.
constexpr Option options[] = {
    {"root", false, Meaning::Root},
    {"window-id", true, Meaning::WindowId},
    {"install-xscreensaver", false, Meaning::JoinXScreenSaver},
    {"help", false, Meaning::Help},
    {"h", false, Meaning::Help},
    {"version", false, Meaning::Version},
    {"filter", true, Meaning::Filter},
    {"speed", true, Meaning::Speed},
    {"fps", false, Meaning::Fps},
    {"no-fps", false, Meaning::NoFps},
    {"mono", false, Meaning::Ignored},
    {"install", false, Meaning::Ignored},
    {"noinstall", false, Meaning::Ignored},
    {"pair", false, Meaning::Ignored},
    {"visual", true, Meaning::Ignored},
    {"display", true, Meaning::Ignored},
    {"geometry", true, Meaning::Ignored},
    // The toolkit's own options. The toolkit never sees the command line (it would abort on
    // a platform plugin it cannot load), so these change nothing; they are named here so
    // that their values are not read as arguments of their own.
    {"platform", true, Meaning::Toolkit},
    {"platformpluginpath", true, Meaning::Toolkit},
    {"platformtheme", true, Meaning::Toolkit},
    {"plugin", true, Meaning::Toolkit},
    {"qmljsdebugger", true, Meaning::Toolkit},
    {"qwindowgeometry", true, Meaning::Toolkit},
    {"qwindowicon", true, Meaning::Toolkit},
    {"qwindowtitle", true, Meaning::Toolkit},
    {"icon", true, Meaning::Toolkit},
    {"title", true, Meaning::Toolkit},
    {"name", true, Meaning::Toolkit},
    {"session", true, Meaning::Toolkit},
    {"style", true, Meaning::Toolkit},
    {"stylesheet", true, Meaning::Toolkit},
    {"reverse", false, Meaning::Toolkit},
    {"widgetcount", false, Meaning::Toolkit},
    {"testability", false, Meaning::Toolkit},
    {"nograb", false, Meaning::Toolkit},
    {"dograb", false, Meaning::Toolkit},
};

// The option's name without its one or two dashes; empty for anything else.
QString optionName(const QString &argument)
{
    // Two dashes are tested first: "--root" starts with one dash as well and would otherwise come
    // out as "-root", which is not in the table.
    if (argument.startsWith(QLatin1String("--")))
        return argument.mid(2);
    if (argument.startsWith(QLatin1Char('-')))
        return argument.mid(1);
    return QString();
}

// The match is exact and minds case, so "-Root" is not found. The result points into the table and
// stays valid; null means an unknown option or no option at all.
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
    // The table wins over the letter: "-speed" is read as an option although its second character
    // is "s", while "-s" is not in the table and keeps the letter rule.
    return first.startsWith(QLatin1String("--")) || findOption(first);
}

QString tr(const char *text)
{
    return QCoreApplication::translate("CommandLine", text);
}

QString toolkitOptionWarning(const QString &argument)
{
    return tr("\"%1\" is an option of the Qt toolkit, which Tarvelin does not take; ignored "
              "(Qt's environment variables, such as QT_QPA_PLATFORM, still apply)")
        .arg(argument);
}

// The Windows form reads its first arguments only and ignores the rest, but the toolkit's
// options there would once have changed the program, so their absence is told.
QStringList toolkitOptionWarnings(const QStringList &arguments)
{
    QStringList warnings;
    // Starts after the mode word, which cannot be a known option here, or isXScreenSaverForm()
    // would have claimed it. Values are not skipped, only passed over as unknown: "/s -style
    // fusion" gives one warning, for "-style".
    for (int i = 2; i < arguments.size(); ++i) {
        const Option *option = findOption(arguments.at(i));
        if (option && option->meaning == Meaning::Toolkit)
            warnings << toolkitOptionWarning(arguments.at(i));
    }
    return warnings;
}

// Gives a pace within slowestSpeed and fastestSpeed, or 1 for text that is no positive number;
// either correction adds a warning.
double speedFrom(const QString &value, QStringList *warnings)
{
    bool ok = false;
    const double speed = value.toDouble(&ok);
    // Written as a negation so that NaN, which compares false with everything, is turned away
    // along with zero and negative numbers.
    if (!ok || !(speed > 0.0)) {
        *warnings << tr("\"%1\" is no speed; the usual pace is shown").arg(value);
        return 1.0;
    }
    const double bounded = qBound(slowestSpeed, speed, fastestSpeed);
    // The exact comparison is sound: qBound() returns a speed within the range unchanged, so a
    // difference means it was cut.
    if (bounded != speed)
        *warnings << tr("speed %1 is outside %2 to %3; %4 is shown").arg(value).arg(slowestSpeed).arg(fastestSpeed).arg(bounded);
    return bounded;
}

} // namespace

// The names must be in lower case, because filterNamed() lowers its input before comparing. Their
// order here is the order the help text lists them in.
const NamedFilter namedFilters[7] = {
    {"white", "#ffffff"}, {"cyan", "#00ffff"}, {"green", "#00ff00"}, {"yellow", "#ffff00"},
    {"amber", "#ffbf00"}, {"red", "#ff0000"}, {"magenta", "#ff00ff"},
};

// Trims and lowers the text first, so " Amber " finds "amber" and "#FFBF00" passes a pattern that
// lists only a to f. An invalid colour is the answer for anything else.
QColor filterNamed(const QString &text)
{
    const QString name = text.trimmed().toLower();
    for (const NamedFilter &filter : namedFilters) {
        if (name == QLatin1String(filter.name))
            return QColor(QLatin1String(filter.color));
    }
    // #rrggbb, as the settings file keeps it.
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-f]{6}$"));
    // The pattern keeps out what QColor would accept by itself, such as "blue" or the short
    // "#fff".
    return hex.match(name).hasMatch() ? QColor(name) : QColor();
}

// Brings a window id to the decimal form PreviewHost reads: "0x1F" becomes "31" and " 42 " becomes
// "42". Text that is no such number, "-5" included, gives an empty string.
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
    // The size is tested first, so at(1) is not reached without an argument.
    if (arguments.size() < 2 || !isXScreenSaverForm(arguments.at(1))) {
        line.mode = screenSaverMode(arguments);
        if (line.mode == ScreenSaverMode::Preview)
            line.handleText = previewHandleText(arguments);
        // This form reads no further options: "/s --speed 2" leaves the speed as it was, without a
        // warning.
        line.warnings = toolkitOptionWarnings(arguments);
        return line;
    }

    bool root = false;
    bool windowIdGiven = false;
    QString windowId;
    for (int i = 1; i < arguments.size(); ++i) {
        // The reference stays on the option after ++i below, so the messages name the option and
        // not its value.
        const QString &argument = arguments.at(i);
        const Option *option = findOption(argument);
        // Whether an unknown option takes a value cannot be told, so its value is looked up as
        // well: "--foo 5" gives two warnings.
        if (!option) {
            line.warnings << tr("unknown option \"%1\" ignored").arg(argument);
            continue;
        }
        QString value;
        if (option->takesValue) {
            // An option left without its value changes nothing: a trailing "--window-id" does not
            // ask for the preview.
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
            // Kept apart from the text, so that an empty id still asks for the preview instead of
            // passing for an option not given.
            windowIdGiven = true;
            windowId = value;
            break;
        case Meaning::JoinXScreenSaver:
            line.joinXScreenSaver = true;
            break;
        case Meaning::Help:
            line.help = true;
            break;
        case Meaning::Version:
            line.version = true;
            break;
        case Meaning::Filter:
            // The last filter given wins, even a bad one: "--filter red --filter blue" ends with
            // an invalid colour, not with red.
            line.filter = filterNamed(value);
            if (!line.filter.isValid())
                line.warnings << tr("\"%1\" names no colour filter; the one set in the settings is shown").arg(value);
            break;
        case Meaning::Speed:
            line.speed = speedFrom(value, &line.warnings);
            break;
        case Meaning::Fps:
            line.showFrameRate = true;
            break;
        case Meaning::NoFps:
            line.showFrameRate = false;
            break;
        case Meaning::Ignored:
            break;
        case Meaning::Toolkit:
            line.warnings << toolkitOptionWarning(argument);
            break;
        }
    }

    // A window id wins over root in whatever order they came. With neither, the mode stays as
    // CommandLine starts out.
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
        // Unlike a bad --window-id, a bad variable falls back to the whole screen. An unset one
        // does so without a warning.
        line.mode = id.isEmpty() ? ScreenSaverMode::Saver : ScreenSaverMode::Preview;
        line.handleText = id;
    }
    return line;
}

// Gives the program's name and the closing null, so the argument count that goes with it is 1, not
// the vector's size. The vector owns none of the text, and Qt needs the array and its strings for
// as long as the application object lives.
std::vector<char *> toolkitArguments(int argc, char **argv)
{
    // Static because the returned vector still points to it after the call.
    static char fallbackName[] = "Tarvelin";
    return {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
}

// Keeps the program's name at index 0, where the functions above expect it, and decodes each
// argument from the local 8-bit encoding.
QStringList argumentList(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QString usageText(const QString &program)
{
    QStringList filters;
    // Taken from the table, so a filter added there shows up in the help as well.
    for (const NamedFilter &filter : namedFilters)
        filters << QLatin1String(filter.name);
    // The name and the filters fill %1 and %2 together; each later arg() fills the lowest marker
    // left, so the slowest speed must come before the fastest.
    return tr("Usage: %1 [MODE] [OPTION...]\n"
              "A snake among vines, drawn live with OpenGL: a screen saver.\n"
              "\n"
              "Modes, as the Windows screen-saver settings start it (the first argument):\n"
              "  /s                 the saver, full screen on every monitor\n"
              "  /p HANDLE          the preview, drawn inside the window HANDLE (decimal)\n"
              "  /c, or anything else\n"
              "                     the settings dialog, where the colour filter is chosen\n"
              "\n"
              "XScreenSaver's options (one dash or two):\n"
              "  --root             draw in the window XSCREENSAVER_WINDOW names, or on every\n"
              "                     monitor without it\n"
              "  --window-id ID     draw in the window ID (0x hexadecimal or decimal)\n"
              "  --display NAME     the X display to draw on\n"
              "  --filter NAME      the colour filter for this run, never stored:\n"
              "                     %2 or #rrggbb\n"
              "                     (without it, the one chosen in the settings dialog)\n"
              "  --speed X          the animation's pace, %3 to %4 times the usual one (1)\n"
              "  --fps, --no-fps    show the frame rate, the load and the render scale in the\n"
              "                     lower left corner, or not (the default)\n"
              "  --mono, --install, --noinstall, --pair, --visual V, --geometry G\n"
              "                     accepted; they change nothing\n"
              "\n"
              "Other options:\n"
              "  --install-xscreensaver\n"
              "                     add Tarvelin to your XScreenSaver list (~/.xscreensaver)\n"
              "  -h, --help         print this and end\n"
              "  --version          print the version and the build and end\n"
              "Qt's own options (-platform, -style, ...) are not taken; Qt's environment\n"
              "variables are.\n"
              "\n"
              "Exit status:\n"
              "  0  ended as asked: input, the host's window gone, OK or Escape in the dialog\n"
              "  1  no display to draw on\n"
              "  2  the settings dialog could not keep the colour you chose\n"
              "  3  --install-xscreensaver could not change your list\n"
              "Ended by SIGTERM, SIGINT, SIGHUP, SIGUSR1 or SIGUSR2, it cleans up (the dialog\n"
              "keeps the colour) and then ends by that signal.\n")
        .arg(program, filters.join(QLatin1String(", ")))
        .arg(slowestSpeed)
        .arg(fastestSpeed);
}

QString versionText(const QString &program)
{
    // QT_VERSION_STR is fixed when the program is built, while qVersion() asks the library it runs
    // with; the two may differ. All six texts go into one arg() call, so a percent sign in one is
    // not taken for a marker.
    return tr("%1 %2\nBuilt %3 with Qt %4 for %5; running on Qt %6.\n")
        .arg(program, QStringLiteral(TARVELIN_VERSION), QtSettings::buildDate().toString(Qt::ISODate),
             QStringLiteral(QT_VERSION_STR), QSysInfo::buildAbi(), QString::fromLatin1(qVersion()));
}
