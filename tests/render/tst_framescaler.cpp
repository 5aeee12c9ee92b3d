// The frame scaler's decision, driven by frame costs the test dictates: a model of
// hardware whose frames cost a fixed part plus a part that grows with the drawn area.
#include "BoundedWait.h"
#include "BusyWork.h"
#include "QvFrameScaler.h"

#include <QFile>
#include <QtTest>

#include <cmath>
#include <unistd.h>

namespace {

struct Hardware
{
    double fixedMs = 0.0;
    // What the drawn area costs at the window's full size.
    double fullAreaMs = 0.0;
    // Frames alternate between this much above and below the model, as on a busy machine.
    double jitter = 0.0;

    double frameMs(double scale, int frame) const
    {
        const double variation = frame % 2 ? 1.0 + jitter : 1.0 - jitter;
        return (fixedMs + fullAreaMs * scale * scale) * variation;
    }
};

struct Run
{
    double smallestStep = 1.0;
    double largestStep = 1.0;
    // Frames since the scale last changed.
    int steadyFrames = 0;
};

Run runFrames(QvFrameScaler &scaler, const Hardware &hardware, int frames)
{
    Run run;
    for (int frame = 0; frame < frames; ++frame) {
        const double before = scaler.scale();
        scaler.frameTook(hardware.frameMs(before, frame));
        const double step = scaler.scale() / before;
        run.smallestStep = qMin(run.smallestStep, step);
        run.largestStep = qMax(run.largestStep, step);
        run.steadyFrames = step == 1.0 ? run.steadyFrames + 1 : 0;
    }
    return run;
}

const QSize window(1280, 720);

} // namespace

Q_DECLARE_METATYPE(Hardware)

class TestFrameScaler : public QObject
{
    Q_OBJECT

private slots:
    void settlesWhereFramesFitTheBudget_data();
    void settlesWhereFramesFitTheBudget();
    void fallsWhenSlowAndReturnsWhenFast();
    void oneLateFrameChangesNothing();
    void restsOnlyToGiveOthersTheProcessor_data();
    void restsOnlyToGiveOthersTheProcessor();
    void restEndsWhenTheMachineFreesUp();
    void readsThisMachinesProcessorTimes();
    void workThatGivesWayIsNotOthers_data();
    void workThatGivesWayIsNotOthers();
};

void TestFrameScaler::settlesWhereFramesFitTheBudget_data()
{
    QTest::addColumn<Hardware>("hardware");
    QTest::addColumn<QString>("settlesAt");

    QTest::newRow("fast") << Hardware{1.0, 5.0, 0.0} << "full";
    QTest::newRow("fast and busy") << Hardware{1.0, 10.0, 0.1} << "full";
    QTest::newRow("software renderer") << Hardware{3.0, 300.0, 0.0} << "between";
    QTest::newRow("busy software renderer") << Hardware{3.0, 300.0, 0.1} << "between";
    QTest::newRow("large fixed cost") << Hardware{12.0, 100.0, 0.0} << "between";
    QTest::newRow("hopeless") << Hardware{30.0, 1000.0, 0.0} << "floor";
}

// From its low start the scale rises in small steps to where frames fit, then holds.
void TestFrameScaler::settlesWhereFramesFitTheBudget()
{
    QFETCH(Hardware, hardware);
    QFETCH(QString, settlesAt);

    QvFrameScaler scaler(nullptr);
    QCOMPARE(scaler.scale(), QvFrameScaler::floorScale);
    const Run run = runFrames(scaler, hardware, 300);

    QVERIFY2(run.steadyFrames >= 100, "the scale keeps moving");
    // Smooth: from one frame to the next the drawn area grows by at most half and shrinks
    // to no less than a quarter.
    QVERIFY(run.largestStep * run.largestStep <= 1.5);
    QVERIFY(run.smallestStep * run.smallestStep >= 0.25);
    const double settled = scaler.scale();
    if (settlesAt == QLatin1String("full")) {
        QCOMPARE(settled, 1.0);
        QCOMPARE(scaler.renderSize(window), window);
    } else if (settlesAt == QLatin1String("floor")) {
        QCOMPARE(settled, QvFrameScaler::floorScale);
    } else {
        // Within the budget, and not so far below it that the picture is needlessly coarse.
        const double settledMs = hardware.frameMs(settled, 0);
        QVERIFY2(settled > QvFrameScaler::floorScale && settled < 1.0, qPrintable(QString::number(settled)));
        QVERIFY2(settledMs <= QvFrameScaler::budgetMs * (1.0 + hardware.jitter), qPrintable(QString::number(settledMs)));
        QVERIFY2(settledMs >= QvFrameScaler::roomMs * (1.0 - hardware.jitter), qPrintable(QString::number(settledMs)));
    }
}

void TestFrameScaler::fallsWhenSlowAndReturnsWhenFast()
{
    const Hardware fast{1.0, 5.0, 0.0};
    const Hardware slow{2.0, 400.0, 0.0};
    QvFrameScaler scaler(nullptr);
    runFrames(scaler, fast, 50);
    QCOMPARE(scaler.scale(), 1.0);

    // Something else takes the processor: a few frames later the scale has fallen...
    runFrames(scaler, slow, 5);
    QVERIFY(scaler.scale() < 0.5);
    // ...to where frames fit.
    runFrames(scaler, slow, 50);
    QVERIFY(slow.frameMs(scaler.scale(), 0) <= QvFrameScaler::budgetMs);
    const QSize reduced = scaler.renderSize(window);
    QVERIFY(reduced.width() < window.width() / 2);
    QVERIFY(qAbs(double(reduced.width()) / reduced.height() - 16.0 / 9.0) < 0.05);

    runFrames(scaler, fast, 50);
    QCOMPARE(scaler.scale(), 1.0);
    QCOMPARE(scaler.renderSize(window), window);
}

void TestFrameScaler::oneLateFrameChangesNothing()
{
    const Hardware hardware{2.0, 400.0, 0.0};
    QvFrameScaler scaler(nullptr);
    runFrames(scaler, hardware, 100);
    const double settled = scaler.scale();

    scaler.frameTook(1000.0);
    runFrames(scaler, hardware, 1);
    QCOMPARE(scaler.scale(), settled);
}

namespace {

// A machine of two cores whose processor time the test dictates: the view uses ownCores of
// them while it runs, other programs othersCores.
struct Machine
{
    double now = 0.0;
    double ownCores = 1.5;
    double othersCores = 0.0;
    double ownMs = 0.0;
    double othersMs = 0.0;

    void pass(double milliseconds)
    {
        now += milliseconds;
        ownMs += ownCores * milliseconds;
        othersMs += othersCores * milliseconds;
    }
    ProcessorTimes times() const
    {
        ProcessorTimes times;
        times.machineBusyMs = ownMs + othersMs;
        times.ownMs = ownMs;
        times.cores = 2;
        times.valid = true;
        return times;
    }
    void clock(QvFrameScaler &scaler, bool processorTimesKnown)
    {
        QvFrameScaler::ProcessorClock processor;
        if (processorTimesKnown)
            processor = [this] { return times(); };
        scaler.setClock([this] { return now; }, processor);
    }
    // Frames shown through the scaler's clock, each taking as long as the hardware says.
    void showFrames(QvFrameScaler &scaler, const Hardware &hardware, int frames)
    {
        for (int frame = 0; frame < frames; ++frame) {
            scaler.startFrame(window);
            pass(hardware.frameMs(scaler.scale(), frame));
            scaler.frameShown();
        }
    }
};

} // namespace

void TestFrameScaler::restsOnlyToGiveOthersTheProcessor_data()
{
    QTest::addColumn<Hardware>("hardware");
    QTest::addColumn<double>("othersCores");
    QTest::addColumn<bool>("processorTimesKnown");
    QTest::addColumn<bool>("rests");

    const Hardware overloaded{60.0, 1000.0, 0.0};
    QTest::newRow("too slow beside busy programs") << overloaded << 1.5 << true << true;
    QTest::newRow("too slow, nothing else running") << overloaded << 0.1 << true << false;
    QTest::newRow("too slow, processor times unknown") << overloaded << 0.0 << false << true;
    QTest::newRow("keeps up at the smallest scale") << Hardware{30.0, 200.0, 0.0} << 1.5 << true << false;
    QTest::newRow("software renderer") << Hardware{3.0, 300.0, 0.0} << 1.5 << true << false;
    QTest::newRow("fast") << Hardware{1.0, 5.0, 0.0} << 1.5 << true << false;
}

// A frame too slow even at the smallest scale waits for other programs only where they use
// the processor; on a machine that is merely slow a rest would halve the rate for nobody.
void TestFrameScaler::restsOnlyToGiveOthersTheProcessor()
{
    QFETCH(Hardware, hardware);
    QFETCH(double, othersCores);
    QFETCH(bool, processorTimesKnown);
    QFETCH(bool, rests);

    Machine machine;
    machine.othersCores = othersCores;
    QvFrameScaler scaler(nullptr);
    machine.clock(scaler, processorTimesKnown);
    machine.showFrames(scaler, hardware, 100);
    QCOMPARE(scaler.resting(), rests);
    if (!rests)
        return;
    // Right after a frame it rests about as long as the frame took, then draws again.
    const double frameMs = hardware.frameMs(QvFrameScaler::floorScale, 0);
    machine.pass(0.5 * frameMs);
    QVERIFY(scaler.resting());
    machine.pass(0.6 * frameMs);
    QVERIFY(!scaler.resting());
}

// The rest ends when the other programs stop, or when the frames fit again.
void TestFrameScaler::restEndsWhenTheMachineFreesUp()
{
    const Hardware overloaded{60.0, 1000.0, 0.0};
    Machine machine;
    machine.othersCores = 1.5;
    QvFrameScaler othersStop(nullptr);
    machine.clock(othersStop, true);
    machine.showFrames(othersStop, overloaded, 50);
    QVERIFY(othersStop.resting());
    machine.othersCores = 0.0;
    const int framesInStretch = int(QvFrameScaler::shareStretchMs / overloaded.frameMs(QvFrameScaler::floorScale, 0));
    machine.showFrames(othersStop, overloaded, 2 * framesInStretch + 2);
    QVERIFY(!othersStop.resting());

    machine.othersCores = 1.5;
    QvFrameScaler framesFit(nullptr);
    machine.clock(framesFit, true);
    machine.showFrames(framesFit, overloaded, 50);
    QVERIFY(framesFit.resting());
    machine.showFrames(framesFit, Hardware{1.0, 5.0, 0.0}, 5);
    QVERIFY(!framesFit.resting());
}

// The real counts: this process's own work shows in its time and in the machine's.
void TestFrameScaler::readsThisMachinesProcessorTimes()
{
    const ProcessorTimes before = ProcessorTimes::now();
    QVERIFY(before.valid);
    QVERIFY(before.cores >= 1);
    QVERIFY(before.ownMs >= 0.0 && before.machineBusyMs >= before.ownMs);

    // Work until the process has used 300 ms of processor time, for at most 20 s.
    QElapsedTimer elapsed;
    elapsed.start();
    volatile double sink = 0.0;
    ProcessorTimes after = before;
    while (after.ownMs - before.ownMs < 300.0 && elapsed.elapsed() < scaledMs(20000)) {
        for (int i = 0; i < 100000; ++i)
            sink = sink + std::sqrt(double(i));
        after = ProcessorTimes::now();
    }
    const double ownMs = after.ownMs - before.ownMs;
    QVERIFY2(ownMs >= 300.0, qPrintable(QString::number(ownMs)));
    // Counted in ticks of up to 10 ms, per core.
    const double machineMs = after.machineBusyMs - before.machineBusyMs;
    QVERIFY2(machineMs >= ownMs - 10.0 * after.cores, qPrintable(QStringLiteral("%1 < %2").arg(machineMs).arg(ownMs)));
}

namespace {

// What every kind of work on the machine has used so far, as the system counts it: user time
// at any priority, system, irq and softirq.
double allWorkMs()
{
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1.0;
    const QList<QByteArray> fields = stat.readLine().simplified().split(' ');
    if (fields.size() < 8 || fields.at(0) != "cpu")
        return -1.0;
    double ticks = 0.0;
    for (const int column : {1, 2, 3, 6, 7})
        ticks += fields.at(column).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

} // namespace

void TestFrameScaler::workThatGivesWayIsNotOthers_data()
{
    QTest::addColumn<int>("nice");
    QTest::addColumn<bool>("counted");
    // The priority of volunteer-computing clients and of many backups.
    QTest::newRow("busy programs at nice 19") << 19 << false;
    QTest::newRow("busy programs at nice 0, as a build") << 0 << true;
}

// Real busy programs beside the real counts: the time of programs at idle priority, which
// give way to the saver, is not other programs' time that the saver would rest for; the time
// of programs at normal priority is. The checks allow the system's ticks (up to 10 ms for
// each of the columns summed, at either end) and nothing else.
void TestFrameScaler::workThatGivesWayIsNotOthers()
{
    QFETCH(int, nice);
    QFETCH(bool, counted);
    constexpr double busyEnoughMs = 500.0;
    constexpr double tickSlackMs = 100.0;
    // Programs at nice 19 beside others at normal priority get a sliver of the processor:
    // beside four busy programs on two cores, a hundredth of a core.
    constexpr int busyEnoughBoundMs = 4 * bounds::programMs;

    const BusyWork work(nice);
    QVERIFY(work.isRunning());
    // Nested: the machine's count around ours, ours around the busy programs'.
    const double allBefore = allWorkMs();
    const ProcessorTimes before = ProcessorTimes::now();
    const double workBefore = work.usedMs();
    QVERIFY(allBefore >= 0.0 && before.valid);
    TRY_VERIFY_WITHIN(work.usedMs() - workBefore >= busyEnoughMs, busyEnoughBoundMs,
                      "the busy programs to use some processor time");
    const double workMs = work.usedMs() - workBefore;
    const ProcessorTimes after = ProcessorTimes::now();
    const double allMs = allWorkMs() - allBefore;

    const double othersMs = (after.machineBusyMs - before.machineBusyMs) - (after.ownMs - before.ownMs);
    const QByteArray figures = QStringLiteral("others %1 ms, the busy programs %2 ms, all work %3 ms")
                                   .arg(othersMs).arg(workMs).arg(allMs).toUtf8();
    if (counted)
        QVERIFY2(othersMs >= workMs - tickSlackMs, figures.constData());
    else
        QVERIFY2(othersMs <= allMs - workMs + tickSlackMs, figures.constData());
}

QTEST_GUILESS_MAIN(TestFrameScaler)
#include "tst_framescaler.moc"
