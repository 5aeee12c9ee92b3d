#pragma once

#include "SettingsFile.h"

#include <QColor>
#include <QStringList>

// The colour filter as the settings file keeps it, for every kind of view that draws
// through it.
class ColorSetting
{
public:
    // Reads the file. Without one this is the default; an absent key or a bad name gives an
    // invalid colour, which draws black.
    QColor read();
    // Writing drops a file's comments and respells its colour (red becomes #ff0000), so a
    // file is rewritten only for another colour. An invalid colour is written as #000000.
    // False when the colour could be written to none of its places.
    bool store(const QColor &color);
    // Where the colour is kept: beside the program, then the user's own file.
    QStringList places() const;

private:
    SettingsFile m_file;
};
