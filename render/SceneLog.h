#pragma once

#include <QByteArray>
#include <QString>

// Tarvelin.log beside the program: the one trace a scene that cannot be drawn leaves,
// since a screen-saver host throws away what a saver writes on standard error.
class SceneLog
{
public:
    // Empty for a program in a system folder, which keeps no files beside itself.
    static QString path();

    // Only a plain file of that name is replaced, never one a link points to, and nothing
    // else is ever opened: a named pipe would stop the program before its window shows.
    // Where the file cannot be written, the text goes to standard error.
    static void write(const QString &path, const QByteArray &text);
};
