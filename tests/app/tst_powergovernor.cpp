// The governor inside this process: real views on the X server, and a stand-in for the
// system's news of the display's power and the power source, which an X server without a
// monitor (Xvfb, Xorg's dummy driver) cannot give.
#include "PowerGovernor.h"
#include "PowerState.h"
#include "QtSnake.h"
#include "XServer.h"

#include <QtTest>

#include <functional>

namespace {

const QRect viewGeometry(20, 20, 48, 32);
constexpr int settleBoundMs = 5000;
// Long enough for a few ticks of the slowest rate the view ever repaints at.
constexpr int quietMs = 500;

class StandInPowerState : public PowerState
{
public:
    using PowerState::setDisplayOn;
    using PowerState::setOnBattery;
};

// Counts the repaint timer's ticks, whether or not a frame follows.
class CountingSnake : public QtSnake
{
public:
    int ticks = 0;

protected:
    void timerEvent(QTimerEvent *event) override
    {
        ++ticks;
        QtSnake::timerEvent(event);
    }
};

int ticksDuring(const CountingSnake &view, int milliseconds)
{
    const int before = view.ticks;
    QTest::qWait(milliseconds);
    return view.ticks - before;
}

// True once the view's timer has been silent for a while, within the bound.
bool fallsQuiet(const CountingSnake &view)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < settleBoundMs) {
        if (ticksDuring(view, quietMs) == 0)
            return true;
    }
    return false;
}

// What a case may touch to take the view out of sight and bring it back.
struct Stage
{
    XServer &x;
    CountingSnake &view;
    StandInPowerState &power;
    xcb_window_t cover = XCB_NONE;
};

struct Unseen
{
    std::function<void(Stage &)> hide;
    std::function<void(Stage &)> show;
};

} // namespace

Q_DECLARE_METATYPE(Unseen)

class TestPowerGovernor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restsWhileUnseen_data();
    void restsWhileUnseen();
    void drawsAtHalfRateOnBattery();
    void forgetsAViewThatGoes();

private:
    void showView(CountingSnake &view);

    QScopedPointer<XServer> m_x;
};

void TestPowerGovernor::initTestCase()
{
    m_x.reset(new XServer);
    QVERIFY2(m_x->isValid(), "no X server in DISPLAY");
}

void TestPowerGovernor::showView(CountingSnake &view)
{
    view.setWindowFlags(Qt::FramelessWindowHint);
    view.setGeometry(viewGeometry);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY_WITH_TIMEOUT(view.ticks > 2, settleBoundMs);
}

void TestPowerGovernor::restsWhileUnseen_data()
{
    QTest::addColumn<Unseen>("unseen");

    QTest::newRow("display off") << Unseen{
        [](Stage &stage) { stage.power.setDisplayOn(false); },
        [](Stage &stage) { stage.power.setDisplayOn(true); }};
    QTest::newRow("covered by another window") << Unseen{
        [](Stage &stage) {
            stage.cover = stage.x.newId();
            stage.x.createWindow(stage.cover, viewGeometry.adjusted(-5, -5, 5, 5), 0x808080);
        },
        [](Stage &stage) { stage.x.destroy(stage.cover); }};
    QTest::newRow("window hidden") << Unseen{
        [](Stage &stage) { stage.view.hide(); },
        [](Stage &stage) { stage.view.show(); }};
}

void TestPowerGovernor::restsWhileUnseen()
{
    QFETCH(Unseen, unseen);

    auto *power = new StandInPowerState;
    PowerGovernor governor(power);
    CountingSnake view;
    QSignalSpy frames(&view, &QOpenGLWidget::frameSwapped);
    governor.addView(&view);
    showView(view);
    if (QTest::currentTestFailed())
        return;

    Stage stage{*m_x, view, *power};
    unseen.hide(stage);
    QVERIFY2(fallsQuiet(view), "the repaint timer kept ticking while nobody could see the view");
    const int framesWhileUnseen = frames.count();
    QCOMPARE(ticksDuring(view, 2 * quietMs), 0);
    QCOMPARE(frames.count(), framesWhileUnseen);

    unseen.show(stage);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > framesWhileUnseen, settleBoundMs);
    QTRY_VERIFY_WITH_TIMEOUT(view.ticks > 2, settleBoundMs);
    const int ticks = view.ticks;
    QTRY_VERIFY_WITH_TIMEOUT(view.ticks > ticks + 2, settleBoundMs);
}

void TestPowerGovernor::drawsAtHalfRateOnBattery()
{
    auto *power = new StandInPowerState;
    PowerGovernor governor(power);
    CountingSnake view;
    governor.addView(&view);
    showView(view);
    if (QTest::currentTestFailed())
        return;

    // At most 20 ticks a second on battery; a busy machine may deliver fewer, never more.
    constexpr int measuredMs = 2000;
    const int mostOnBattery = measuredMs / PowerGovernor::batteryIntervalMs + 1;
    power->setOnBattery(true);
    const int onBattery = ticksDuring(view, measuredMs);
    QVERIFY2(onBattery <= mostOnBattery, qPrintable(QStringLiteral("%1 ticks in %2 ms on battery")
                                                         .arg(onBattery).arg(measuredMs)));
    QVERIFY(onBattery > 0);

    // Back on mains the usual rate returns: well above what battery allows.
    power->setOnBattery(false);
    const int onMains = ticksDuring(view, measuredMs);
    QVERIFY2(onMains > mostOnBattery + 10, qPrintable(QStringLiteral("%1 ticks in %2 ms on mains")
                                                         .arg(onMains).arg(measuredMs)));
}

// A saver's or a preview's view goes before the governor does; the governor lets go of it
// as it goes (a build with -fsanitize=undefined checks how) and governs the rest as before.
void TestPowerGovernor::forgetsAViewThatGoes()
{
    auto *power = new StandInPowerState;
    PowerGovernor governor(power);
    CountingSnake staying;
    governor.addView(&staying);
    showView(staying);
    {
        CountingSnake going;
        governor.addView(&going);
        showView(going);
        if (QTest::currentTestFailed())
            return;
    }
    power->setDisplayOn(false);
    QVERIFY2(fallsQuiet(staying), "the view left kept drawing with the display off");
    power->setDisplayOn(true);
    const int ticks = staying.ticks;
    QTRY_VERIFY_WITH_TIMEOUT(staying.ticks > ticks + 2, settleBoundMs);
}

QTEST_MAIN(TestPowerGovernor)
#include "tst_powergovernor.moc"
