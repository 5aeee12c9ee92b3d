#include "PowerGovernor.h"

#include "PowerState.h"
#include "QtSnake.h"
#include "WindowSight.h"

#include <QEvent>

PowerGovernor::PowerGovernor(QObject *parent)
    : PowerGovernor(PowerState::forThisSystem(), parent)
{
}

PowerGovernor::PowerGovernor(PowerState *power, QObject *parent)
    : QObject(parent)
    , m_power(power)
    , m_sight(new WindowSight(this))
{
    m_power->setParent(this);
    connect(m_power, &PowerState::changed, this, &PowerGovernor::apply);
    connect(m_sight, &WindowSight::seenChanged, this, &PowerGovernor::windowSeen);
}

PowerGovernor::~PowerGovernor() = default;

void PowerGovernor::addView(SceneView *view)
{
    QWidget *widget = view->widget();
    m_views.append({widget, view, 0, true});
    // The native window may come later, and may be made anew (a view that moves to another
    // screen or into a host); either way the toolkit says so, to the window that has it.
    widget->installEventFilter(this);
    if (widget->window() != widget)
        widget->window()->installEventFilter(this);
    connect(widget, &QObject::destroyed, this, [this](QObject *gone) {
        for (int i = 0; i < m_views.size(); ++i) {
            if (m_views.at(i).object == gone || m_views.at(i).object.isNull()) {
                m_sight->forget(m_views.at(i).window);
                m_views.removeAt(i--);
            }
        }
    });
    watchWindow(m_views.last());
    apply();
}

bool PowerGovernor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::WinIdChange) {
        for (Governed &governed : m_views) {
            SceneView *view = governed.view();
            if (view && (view->widget() == watched || view->widget()->window() == watched))
                watchWindow(governed);
        }
    }
    return QObject::eventFilter(watched, event);
}

void PowerGovernor::watchWindow(Governed &governed)
{
    // A view inside a dialog is drawn into the dialog's window: it is seen when that is.
    SceneView *view = governed.view();
    const WId window = view ? view->widget()->window()->internalWinId() : 0;
    if (window == governed.window)
        return;
    if (governed.window)
        m_sight->forget(governed.window);
    governed.window = window;
    governed.seen = true;
    if (window)
        m_sight->watch(window);
    apply();
}

void PowerGovernor::windowSeen(WId window, bool seen)
{
    for (Governed &governed : m_views) {
        if (governed.window == window)
            governed.seen = seen;
    }
    apply();
}

void PowerGovernor::apply()
{
    const int interval = m_power->onBattery() ? batteryIntervalMs : mainsIntervalMs;
    for (const Governed &governed : qAsConst(m_views)) {
        SceneView *view = governed.view();
        if (!view)
            continue;
        view->setRepaintInterval(interval);
        view->setDrawing(governed.seen && m_power->displayOn());
    }
}
