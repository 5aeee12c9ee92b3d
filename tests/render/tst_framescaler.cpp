// The frame scaler's decision, driven by frame costs the test dictates: a model of
// hardware whose frames cost a fixed part plus a part that grows with the drawn area.
#include "QvFrameScaler.h"

#include <QtTest>

#include <cmath>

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
    void restsBetweenFramesOnlyWhenTheSmallestIsTooSlow();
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

// Frames shown through the scaler's own clock, each taking as long as the hardware says.
void TestFrameScaler::restsBetweenFramesOnlyWhenTheSmallestIsTooSlow()
{
    double now = 0.0;
    const auto showFrames = [&now](QvFrameScaler &scaler, const Hardware &hardware, int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            scaler.startFrame(window);
            now += hardware.frameMs(scaler.scale(), frame);
            scaler.frameShown();
        }
    };

    QvFrameScaler busy(nullptr);
    busy.setClock([&now] { return now; });
    const Hardware overloaded{60.0, 1000.0, 0.0};
    showFrames(busy, overloaded, 20);
    QCOMPARE(busy.scale(), QvFrameScaler::floorScale);
    // Right after a frame it rests about as long as the frame took, then draws again.
    QVERIFY(busy.resting());
    now += 0.5 * overloaded.frameMs(QvFrameScaler::floorScale, 0);
    QVERIFY(busy.resting());
    now += 0.6 * overloaded.frameMs(QvFrameScaler::floorScale, 0);
    QVERIFY(!busy.resting());

    // A machine that keeps up, even only at the smallest scale, never rests.
    for (const Hardware &hardware : {Hardware{1.0, 5.0, 0.0}, Hardware{3.0, 300.0, 0.0}, Hardware{30.0, 200.0, 0.0}}) {
        QvFrameScaler scaler(nullptr);
        scaler.setClock([&now] { return now; });
        showFrames(scaler, hardware, 100);
        QVERIFY(!scaler.resting());
    }

    // When the machine frees up again, the rest ends with the next frames.
    showFrames(busy, Hardware{1.0, 5.0, 0.0}, 5);
    QVERIFY(!busy.resting());
}

QTEST_GUILESS_MAIN(TestFrameScaler)
#include "tst_framescaler.moc"
