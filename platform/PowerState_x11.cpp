// Power on Linux: on X11 the display's power through the server's DPMS extension, where it has
// one, and the power source from the kernel's list of power supplies. Servers without a
// monitor to power (Xvfb, Xorg's dummy driver) lack the extension, and their display counts
// as always on.

#include "PowerState.h"

#include "PowerSupplies.h"

#include <QBasicTimer>
#include <QGuiApplication>
#include <QTimerEvent>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace {

// While the display is on, a late notice that it went off costs only a little drawing; once
// it is off, the picture must be back as soon as someone wakes the display.
constexpr int pollWhileOnMs = 1000;
constexpr int pollWhileOffMs = 100;
// Unplugging a laptop needs no quick answer; the kernel sends no news of it to a program
// that does not listen on its device events, so the list is read now and then.
constexpr int powerSourcePollMs = 10000;

// Reads the power source now and then; nothing tells of a change.
class LinuxPowerState : public PowerState
{
    Q_OBJECT

public:
    explicit LinuxPowerState(QObject *parent)
        : PowerState(parent)
    {
        readPowerSource();
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() == m_powerSource.timerId())
            readPowerSource();
        else
            PowerState::timerEvent(event);
    }

private:
    void readPowerSource()
    {
        setOnBattery(PowerSupplies::onBattery());
        m_powerSource.start(powerSourcePollMs, this);
    }

    QBasicTimer m_powerSource;
};

// DPMS says what it did last, not what will happen: the server tells no one, so it is asked.
class DpmsPowerState : public LinuxPowerState
{
    Q_OBJECT

public:
    // Takes over the connection, which has the extension.
    DpmsPowerState(Display *display, QObject *parent)
        : LinuxPowerState(parent)
        , m_display(display)
    {
        poll();
    }

    ~DpmsPowerState() override { XCloseDisplay(m_display); }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() == m_poll.timerId())
            poll();
        else
            LinuxPowerState::timerEvent(event);
    }

private:
    void poll()
    {
        CARD16 level = DPMSModeOn;
        BOOL enabled = False;
        // With DPMS disabled the server never powers the display down.
        const bool on = !DPMSInfo(m_display, &level, &enabled) || !enabled || level == DPMSModeOn;
        setDisplayOn(on);
        m_poll.start(on ? pollWhileOnMs : pollWhileOffMs, this);
    }

    Display *m_display;
    QBasicTimer m_poll;
};

} // namespace

PowerState *PowerState::forThisSystem(QObject *parent)
{
    // Wayland tells programs nothing of the outputs' power; the compositor stops asking a
    // surface for frames while its output is off, which WindowSight watches.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return new LinuxPowerState(parent);
    // A connection of our own: the toolkit's belongs to the toolkit.
    Display *display = XOpenDisplay(nullptr);
    int eventBase = 0;
    int errorBase = 0;
    if (display && DPMSQueryExtension(display, &eventBase, &errorBase) && DPMSCapable(display))
        return new DpmsPowerState(display, parent);
    if (display)
        XCloseDisplay(display);
    return new LinuxPowerState(parent);
}

#include "PowerState_x11.moc"
