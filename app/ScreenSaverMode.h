#pragma once

#include <QStringList>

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
