#pragma once

#include <QColor>
#include <QStringList>

#include <vector>

// What the screen-saver host asked for on the command line.
enum class ScreenSaverMode {
    Saver,
    Preview,
    Configuration,
};

// The letter after the switch character of the first argument decides; the switch
// character itself is not examined and nothing is ever rejected.
ScreenSaverMode screenSaverMode(const QStringList &arguments);

// The host window's handle text that goes with preview mode, or an empty text.
QString previewHandleText(const QStringList &arguments);

// The command line in either of the forms hosts use: Windows' (/s, /p HANDLE, /c), whose
// letter rule above stays as it is, or XScreenSaver's options (--root, --window-id ID and
// the options every XScreenSaver program accepts, with one dash or two).
struct CommandLine
{
    ScreenSaverMode mode = ScreenSaverMode::Configuration;
    // Preview mode's host window, as the decimal text /p takes.
    QString handleText;
    // --install-xscreensaver: add the program to the user's XScreenSaver list, and nothing else.
    bool joinXScreenSaver = false;
    // --help or --version: print it and end, with no window and no display.
    bool help = false;
    bool version = false;
    // For this run of the saver or the preview only, never stored: the colour filter
    // (--filter; invalid when not given, and the settings file's colour is shown), the pace
    // of the animation (--speed, 1 for the usual one) and the frame-rate overlay (--fps).
    QColor filter;
    double speed = 1.0;
    bool showFrameRate = false;
    // One line for each thing that was not understood and was ignored.
    QStringList warnings;
};

// The bounds of --speed; a value outside is taken as the nearer bound.
constexpr double slowestSpeed = 0.25;
constexpr double fastestSpeed = 4.0;

// The colour filters --filter knows by name, beside #rrggbb: in the order XScreenSaver's
// settings app offers them.
struct NamedFilter
{
    const char *name;
    const char *color;
};
extern const NamedFilter namedFilters[7];
// The filter --filter TEXT names; invalid when it names none.
QColor filterNamed(const QString &text);

// What --help prints, and what --version prints.
QString usageText(const QString &program);
QString versionText(const QString &program);

// `xscreensaverWindow` is the environment's XSCREENSAVER_WINDOW, the window XScreenSaver
// made for --root to draw in (empty when unset).
CommandLine readCommandLine(const QStringList &arguments, const QString &xscreensaverWindow);

// A window id as XScreenSaver writes one (0x hexadecimal) or as decimal, turned into the
// decimal text of the Windows form; empty when it is neither.
QString decimalWindowId(const QString &text);

// The arguments the toolkit gets: the program's name alone. The toolkit reads options of its
// own (-platform, -style, -geometry, ...) and aborts on a platform plugin it cannot load;
// XScreenSaver's -geometry and -visual would reach our windows. The pointer is argv's own
// (or a name of ours when argv has none), followed by a null one as in argv.
std::vector<char *> toolkitArguments(int argc, char **argv);

// argv as text, the way the toolkit reads it, for a look before the toolkit starts.
QStringList argumentList(int argc, char **argv);
