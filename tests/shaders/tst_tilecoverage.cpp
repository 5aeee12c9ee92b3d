// The tiles' coverage that spares the march of rays that cannot meet the snake: it changes
// no pixel of a frame at any moment, and it leaves the background out.
#include "DirectDraw.h"
#include "FrameDifference.h"
#include "ProgramFiles.h"
#include "SnakeFrame.h"

#include <QtTest>

#include <cmath>

class TestTileCoverage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tileCoverageChangesNoPixel_data();
    void tileCoverageChangesNoPixel();
    void tileCoverageHoldsOverAWholeBodyWave_data();
    void tileCoverageHoldsOverAWholeBodyWave();
    void tileCoverageLeavesTheBackgroundOut();

private:
    // Built once: the program's build costs more than a small frame.
    QScopedPointer<DirectDraw> m_direct;
};

namespace {

QImage frame(const QSize &size, float iTime)
{
    return renderSnakeFrame(size, iTime, QColor::fromRgbF(1.0, 1.0, 1.0)).convertToFormat(QImage::Format_ARGB32);
}

} // namespace

void TestTileCoverage::initTestCase()
{
    m_direct.reset(new DirectDraw);
    QVERIFY(m_direct->built());
}

void TestTileCoverage::cleanupTestCase()
{
    m_direct.reset();
}

void TestTileCoverage::tileCoverageChangesNoPixel_data()
{
    QTest::addColumn<float>("iTime");
    QTest::addColumn<QSize>("size");
    // Frames of every shape the view draws, a part tile at the edges included, with the
    // camera near and far and the tongue in and out.
    QTest::newRow("start, 16:9") << 0.0f << QSize(320, 180);
    QTest::newRow("tongue out, odd size") << 1.0f << QSize(203, 117);
    QTest::newRow("head turned, tall") << 5.23f << QSize(150, 240);
    QTest::newRow("camera close") << 23.6f << QSize(320, 180);
    QTest::newRow("camera far, wide") << 39.0f << QSize(400, 120);
    QTest::newRow("late") << 311.9f << QSize(256, 144);
}

// The view marches only the rays of tiles whose coverage says they may meet the snake; every
// other ray must have been a miss, so the frame is the one that marches every pixel.
void TestTileCoverage::tileCoverageChangesNoPixel()
{
    QFETCH(float, iTime);
    QFETCH(QSize, size);

    QVERIFY(m_direct->built());
    const QImage everyPixel = m_direct->draw(size, iTime, 0);
    const QImage covered = frame(size, iTime);
    const FrameDifference difference = compareFrames(covered, everyPixel, 0);
    if (difference.largest != 0)
        difference.picture.save(keptPicturePath(QStringLiteral("coverage-%1.png").arg(double(iTime))));
    QVERIFY2(difference.largest == 0, qPrintable(QStringLiteral("%1 pixels differ, by up to %2")
                                                     .arg(difference.pixelsOverTolerance)
                                                     .arg(difference.largest)));
}

void TestTileCoverage::tileCoverageHoldsOverAWholeBodyWave_data()
{
    QTest::addColumn<float>("iTime");
    QTest::addColumn<QSize>("size");
    // The body's wave repeats every 2 pi / 0.3 of animation time; the coverage's bound on the
    // distance must hold at every phase of it, where the wave carries the body furthest from
    // the straight tube that the cheap distance is measured against.
    const double period = 2.0 * M_PI / 0.3;
    const int instants = 24;
    for (const QSize &size : {QSize(320, 180), QSize(203, 117), QSize(150, 240)}) {
        for (int i = 0; i < instants; ++i) {
            const float iTime = float(100.0 + period * i / instants);
            QTest::addRow("%dx%d at %.2f", size.width(), size.height(), double(iTime)) << iTime << size;
        }
    }
}

// The same check as above, at every phase of the body's wave.
void TestTileCoverage::tileCoverageHoldsOverAWholeBodyWave()
{
    tileCoverageChangesNoPixel();
}

// The coverage pays only if it leaves the tiles out where the snake is not.
void TestTileCoverage::tileCoverageLeavesTheBackgroundOut()
{
    QVERIFY(m_direct->built());
    const QImage coverage = m_direct->draw(QSize(640, 360), 5.23f, 1);
    QCOMPARE(coverage.size(), QSize(80, 45));
    int marched = 0;
    for (int y = 0; y < coverage.height(); ++y) {
        for (int x = 0; x < coverage.width(); ++x)
            marched += qRed(coverage.pixel(x, y)) > 128 ? 1 : 0;
    }
    // At this moment the snake fills about a quarter of the frame.
    const double fraction = double(marched) / (coverage.width() * coverage.height());
    QVERIFY2(fraction > 0.1 && fraction < 0.5, qPrintable(QString::number(fraction)));
}

QTEST_MAIN(TestTileCoverage)
#include "tst_tilecoverage.moc"
