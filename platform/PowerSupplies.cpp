/*
 * Decides from each supply's type and online attributes whether mains power is missing; the first
 * feeding supply found online settles it.
 */
#include "PowerSupplies.h"

#include <QDir>
#include <QFile>

namespace {

// A file that cannot be opened gives an empty array, which matches no type and never equals "1".
QByteArray attribute(const QDir &supply, const char *name)
{
    QFile file(supply.filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

} // namespace

bool PowerSupplies::onBattery(const QString &folder)
{
    bool hasMains = false;
    const QDir supplies(folder);
    // The entries are links to the devices' own folders.
    for (const QString &name : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir supply(supplies.filePath(name));
        const QByteArray type = attribute(supply, "type");
        const bool feeds = type == "Mains" || type.startsWith("USB");
        if (!feeds)
            continue;
        hasMains = hasMains || type == "Mains";
        if (attribute(supply, "online") == "1")
            return false;
    }
    // Reached with no feeder online: an offline Mains gives true, an offline USB charger alone
    // false.
    return hasMains;
}
