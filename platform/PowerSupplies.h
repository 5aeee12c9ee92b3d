#pragma once

#include <QString>

// The Linux kernel's list of power supplies (/sys/class/power_supply): one folder per supply,
// with its "type" (Mains, Battery, USB, UPS, ...) and, for the ones that feed the machine,
// whether it is "online". The same list that desktop power managers read.
namespace PowerSupplies {

// True when the machine has a mains adapter and neither it nor a USB charger is online: a
// laptop that has been unplugged. A machine without a mains adapter (a desktop, whose only
// batteries are those of a wireless mouse or keyboard) never runs on battery.
bool onBattery(const QString &folder = QStringLiteral("/sys/class/power_supply"));

} // namespace PowerSupplies
