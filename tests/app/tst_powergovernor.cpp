// The governor inside this process: real views on the X server, and a stand-in for the
// system's news of the display's power and the power source, which an X server without a
// monitor (Xvfb, Xorg's dummy driver) cannot give.
#include "BoundedWait.h"
#include "PowerGovernor.h"
#include "PowerState.h"
#include "QtSnake.h"
#include "QtSnakeStill.h"
#include "XServer.h"

#include <QScopeGuard>
#include <QtTest>

#include <functional>

namespace {

const QRect viewGeometry(20, 20, 48, 32);
constexpr int settleBoundMs = 15000;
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
    while (waited.elapsed() < scaledMs(settleBoundMs)) {
        if (ticksDuring(view, quietMs) == 0)
            return true;
    }
    return false;
}

// A view under a governor that has a stand-in for the display's power, its frames counted.
struct GovernedView
{
    StandInPowerState *power = new StandInPowerState;
    PowerGovernor governor{power};
    CountingSnake view;
    QSignalSpy frames{&view, &QOpenGLWidget::frameSwapped};

    GovernedView() { governor.addView(&view); }
};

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
    void drawsWhilePartlySeen_data();
    void drawsWhilePartlySeen();
    void drawsAtHalfRateOnBattery();
    void stillRestsWhileCovered();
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
    QTRY_VERIFY_WITH_TIMEOUT(view.ticks > 2, scaledMs(settleBoundMs));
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

    GovernedView governed;
    CountingSnake &view = governed.view;
    const QSignalSpy &frames = governed.frames;
    showView(view);
    if (QTest::currentTestFailed())
        return;

    Stage stage{*m_x, view, *governed.power};
    unseen.hide(stage);
    QVERIFY2(fallsQuiet(view), "the repaint timer kept ticking while nobody could see the view");
    const int framesWhileUnseen = frames.count();
    QCOMPARE(ticksDuring(view, 2 * quietMs), 0);
    QCOMPARE(frames.count(), framesWhileUnseen);

    unseen.show(stage);
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() > framesWhileUnseen, scaledMs(settleBoundMs));
    QTRY_VERIFY_WITH_TIMEOUT(view.ticks > 2, scaledMs(settleBoundMs));
    const int ticks = view.ticks;
    QTRY_VERIFY_WITH_TIMEOUT(view.ticks > ticks + 2, scaledMs(settleBoundMs));
}

void TestPowerGovernor::drawsWhilePartlySeen_data()
{
    QTest::addColumn<QRect>("cover");
    // A notification over one corner, and a window over all but a strip at one side.
    QTest::newRow("one corner covered") << QRect(viewGeometry.center(), viewGeometry.bottomRight() + QPoint(20, 20));
    QTest::newRow("all but a strip covered") << viewGeometry.adjusted(4, -5, 5, 5);
}

// A window that can still be seen in part keeps drawing.
void TestPowerGovernor::drawsWhilePartlySeen()
{
    QFETCH(QRect, cover);

    GovernedView governed;
    CountingSnake &view = governed.view;
    const QSignalSpy &frames = governed.frames;
    showView(view);
    if (QTest::currentTestFailed())
        return;

    const xcb_window_t window = m_x->newId();
    m_x->createWindow(window, cover, 0x808080);
    const auto uncover = qScopeGuard([&] { m_x->destroy(window); });
    // Time for the server's news of the cover to reach the governor, as a whole cover's does
    // in the case above.
    QTest::qWait(quietMs);
    const int framesBefore = frames.count();
    QVERIFY2(ticksDuring(view, 2 * quietMs) > 2, "the repaint timer stopped while part of the view could be seen");
    QVERIFY2(frames.count() > framesBefore, "no frame was drawn while part of the view could be seen");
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

// The still picture that stands in for the scene rests as the scene does.
void TestPowerGovernor::stillRestsWhileCovered()
{
    class CountingStill : public QtSnakeStill
    {
    public:
        CountingStill()
            : QtSnakeStill(QString(), nullptr)
        {
        }
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent *event) override
        {
            ++paints;
            QtSnakeStill::paintEvent(event);
        }
    };
    auto paintsDuring = [](const CountingStill &view, int milliseconds) {
        const int before = view.paints;
        QTest::qWait(milliseconds);
        return view.paints - before;
    };
    // Slow as a still is, a few of its frames.
    const int stillQuietMs = 4 * QtSnakeStill::defaultRepaintIntervalMs;

    PowerGovernor governor(new StandInPowerState);
    CountingStill view;
    governor.addView(&view);
    view.setWindowFlags(Qt::FramelessWindowHint);
    view.setGeometry(viewGeometry);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY2(waitUntil([&] { return paintsDuring(view, stillQuietMs) >= 2; }, settleBoundMs), "the still does not move");

    const xcb_window_t cover = m_x->newId();
    m_x->createWindow(cover, viewGeometry.adjusted(-5, -5, 5, 5), 0x808080);
    QVERIFY2(waitUntil([&] { return paintsDuring(view, stillQuietMs) == 0; }, settleBoundMs),
             "the still kept painting while nobody could see it");
    QCOMPARE(paintsDuring(view, 2 * stillQuietMs), 0);

    m_x->destroy(cover);
    QVERIFY2(waitUntil([&] { return paintsDuring(view, stillQuietMs) >= 2; }, settleBoundMs),
             "the still did not move again once uncovered");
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
    QTRY_VERIFY_WITH_TIMEOUT(staying.ticks > ticks + 2, scaledMs(settleBoundMs));
}

QTEST_MAIN(TestPowerGovernor)
#include "tst_powergovernor.moc"
