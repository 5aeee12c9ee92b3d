#include "ScreenSaverMode.h"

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
