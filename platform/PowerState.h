#pragma once

#include <QObject>

// What the system tells about power that matters to a screen saver: whether the display is
// on (nobody sees a picture drawn for a display that is off) and whether the machine runs on
// battery. Each platform has its own source of the news (PowerState_win.cpp,
// PowerState_x11.cpp); this base holds the state and says when it changes.
class PowerState : public QObject
{
    Q_OBJECT

public:
    explicit PowerState(QObject *parent = nullptr);
    ~PowerState() override;

    // The platform's own, or one that never changes where the system cannot tell.
    static PowerState *forThisSystem(QObject *parent = nullptr);

    // True until the system says otherwise: a display that cannot report its power is on.
    bool displayOn() const;
    bool onBattery() const;

signals:
    void changed();

protected:
    void setDisplayOn(bool on);
    void setOnBattery(bool onBattery);

private:
    bool m_displayOn = true;
    bool m_onBattery = false;
};
