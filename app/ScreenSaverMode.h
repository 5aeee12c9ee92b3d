#pragma once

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
    // One line for each thing that was not understood and was ignored.
    QStringList warnings;
};

// `xscreensaverWindow` is the environment's XSCREENSAVER_WINDOW, the window XScreenSaver
// made for --root to draw in (empty when unset).
CommandLine readCommandLine(const QStringList &arguments, const QString &xscreensaverWindow);

// A window id as XScreenSaver writes one (0x hexadecimal) or as decimal, turned into the
// decimal text of the Windows form; empty when it is neither.
QString decimalWindowId(const QString &text);

// The arguments the toolkit gets: all but a window geometry or visual, which XScreenSaver's
// programs accept and ignore but the toolkit would apply to our windows. The pointers are
// argv's own, ending with a null one as argv does.
std::vector<char *> toolkitArguments(int argc, char **argv);

// argv as text, the way the toolkit reads it, for a look before the toolkit starts.
QStringList argumentList(int argc, char **argv);
