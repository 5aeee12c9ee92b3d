#pragma once

#include <QByteArray>
#include <QString>

// Writes a file anew so that the old one stays whole until the new one is complete:
// the bytes go to a new file beside it, which replaces the old one only when every byte
// was written. The old file's mode and owner pass to the new one.
class WholeFile
{
public:
    // True when the new bytes are in place; on false the old file, if any, is untouched.
    static bool replace(const QString &path, const QByteArray &bytes);

    // Only a regular file, or a link to one, may be written through: opening a named pipe
    // waits for a reader that never comes, and saving over a link to a device node would
    // replace the device with a file. Looking is enough to tell; nothing is opened.
    static bool isRegularFile(const QString &path);
    // Nothing at all there, not even a dangling link that a new file would be made through.
    static bool isVacant(const QString &path);
};
