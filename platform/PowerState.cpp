/*
 * Holds the two power flags and emits changed() only when a setter alters one.
 */
#include "PowerState.h"

PowerState::PowerState(QObject *parent)
    : QObject(parent)
{
}

PowerState::~PowerState() = default;

bool PowerState::displayOn() const
{
    return m_displayOn;
}

bool PowerState::onBattery() const
{
    return m_onBattery;
}

void PowerState::setDisplayOn(bool on)
{
    if (on == m_displayOn)
        return;
    // Stored before the signal, so a slot that calls displayOn() sees the new value.
    m_displayOn = on;
    emit changed();
}

void PowerState::setOnBattery(bool onBattery)
{
    if (onBattery == m_onBattery)
        return;
    m_onBattery = onBattery;
    emit changed();
}
