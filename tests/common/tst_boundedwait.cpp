// The waits on the world outside a test stretch with the build's time scale, so that a build
// that runs slower throughout (a sanitizer's) waits as long, relatively, as an ordinary one.
#include "BoundedWait.h"

#include <QtTest>

class TestBoundedWait : public QObject
{
    Q_OBJECT

private slots:
    void boundStretchesWithTheTimeScale();
};

// Run once without a scale and once with TARVELIN_TIME_SCALE=2 (tests/common/CMakeLists.txt).
void TestBoundedWait::boundStretchesWithTheTimeScale()
{
    const int scale = qEnvironmentVariableIsSet("TARVELIN_TIME_SCALE") ? qEnvironmentVariableIntValue("TARVELIN_TIME_SCALE") : 1;
    QCOMPARE(scaledMs(1000), 1000 * scale);

    // Something that comes half as late again as the bound: in time only for a scaled wait.
    constexpr int boundMs = 1000;
    QElapsedTimer clock;
    clock.start();
    const bool came = waitUntil([&] { return clock.elapsed() >= 3 * boundMs / 2; }, boundMs);
    QCOMPARE(came, scale >= 2);
    QVERIFY(awaitedFailure("it", boundMs).startsWith(QByteArray("gave up after ") + QByteArray::number(scale) + " s"));
}

QTEST_GUILESS_MAIN(TestBoundedWait)
#include "tst_boundedwait.moc"
