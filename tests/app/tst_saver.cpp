// Saver mode as the screen-saver host runs it: the real program on a display with two
// monitors, watched and driven from outside.
#include "BoundedWait.h"
#include "DesktopProbe.h"
#include "ProgramFiles.h"

#include <QtTest>

namespace {

const int startBoundMs = bounds::programMs;
// Input waits for the frame being drawn, which the view keeps short even in software.
const int exitBoundMs = bounds::programMs;

} // namespace

class TestSaver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void oneWindowPerScreenEndsOnClick_data();
    void oneWindowPerScreenEndsOnClick();
    void sCopiesTheFrameAndShiftEnds();
    void everyMoveOfABurstCounts();
    void motionInPlaceDoesNotEnd();

private:
    QList<QRect> windowGeometries() const;
    QPoint centreOfScreen(int index) const;

    QScopedPointer<DesktopProbe> m_desktop;
    QList<QRect> m_screens;
    QProcess m_saver;
};

void TestSaver::initTestCase()
{
    QVERIFY2(!DesktopProbe::dualDisplay().isEmpty(), DesktopProbe::dualDisplayMissing);
    m_desktop.reset(new DesktopProbe(DesktopProbe::dualDisplay()));
    m_screens = m_desktop->screens();
    QCOMPARE(m_screens.size(), 2);
    QFile::remove(settingsFile(QFileInfo(ownProgram()).absolutePath()));
}

void TestSaver::init()
{
    // Start away from both windows' first moves.
    m_desktop->moveTo(centreOfScreen(0));
    m_desktop->start(m_saver, {QStringLiteral("/s")});
    QVERIFY(m_saver.state() == QProcess::Running);
    TRY_COMPARE_WITHIN(m_desktop->visibleWindows(m_saver.processId()).size(), 2, startBoundMs,
                       "a saver window on each of the two monitors");
}

void TestSaver::cleanup()
{
    if (m_saver.state() != QProcess::NotRunning) {
        m_saver.kill();
        m_saver.waitForFinished();
    }
}

QList<QRect> TestSaver::windowGeometries() const
{
    QList<QRect> geometries;
    for (qulonglong window : m_desktop->visibleWindows(m_saver.processId()))
        geometries << m_desktop->geometry(window);
    std::sort(geometries.begin(), geometries.end(),
              [](const QRect &a, const QRect &b) { return a.x() < b.x(); });
    return geometries;
}

QPoint TestSaver::centreOfScreen(int index) const
{
    return m_screens.at(index).center();
}

void TestSaver::oneWindowPerScreenEndsOnClick_data()
{
    QTest::addColumn<int>("screen");
    QTest::newRow("click on the first monitor") << 0;
    QTest::newRow("click on the second monitor") << 1;
}

void TestSaver::oneWindowPerScreenEndsOnClick()
{
    QFETCH(int, screen);

    QCOMPARE(windowGeometries(), m_screens);
    m_desktop->moveTo(centreOfScreen(screen));
    QVERIFY2(m_desktop->pointerIsBlank(), "the pointer is visible over a saver window");

    m_desktop->click();
    QVERIFY2(waitForExit(m_saver, exitBoundMs), "a click did not end the saver");
    QCOMPARE(m_saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_saver.exitCode(), 0);
}

void TestSaver::sCopiesTheFrameAndShiftEnds()
{
    // Without a window manager keys go to the window under the pointer.
    m_desktop->clearClipboard();
    m_desktop->moveTo(centreOfScreen(1));
    m_desktop->key(QStringLiteral("s"));
    TRY_VERIFY_WITHIN(m_desktop->clipboardTargets().contains(QStringLiteral("image/png")), exitBoundMs,
                      "a PNG image on the clipboard after S");
    const QImage copied = QImage::fromData(m_desktop->clipboard(QStringLiteral("image/png")), "PNG");
    QCOMPARE(copied.size(), m_screens.at(1).size());
    QVERIFY(m_saver.state() == QProcess::Running);

    m_desktop->key(QStringLiteral("shift+s"));
    m_desktop->key(QStringLiteral("Shift_L"));
    QVERIFY2(waitForExit(m_saver, exitBoundMs), "Shift alone did not end the saver");
    QCOMPARE(m_saver.exitCode(), 0);
}

void TestSaver::everyMoveOfABurstCounts()
{
    // Twelve moves that arrive while a frame is drawn must end the saver as twelve moves
    // spread over time do; merged into one, they would be taken for a stray move.
    QList<QPoint> path;
    for (int step = 1; step <= 12; ++step)
        path << centreOfScreen(0) + QPoint(5 * step, 3 * step);
    m_desktop->moveAlong(path);
    QVERIFY2(waitForExit(m_saver, exitBoundMs), "a burst of twelve moves did not end the saver");
    QCOMPARE(m_saver.exitCode(), 0);
}

// A touchpad, or a mouse on an uneven desk, reports motion that leaves the pointer where it
// is; only moves that take it somewhere count.
void TestSaver::motionInPlaceDoesNotEnd()
{
    const QPoint still = centreOfScreen(0);
    m_desktop->moveAlong(QVector<QPoint>(40, still).toList());
    QStringList inPlace;
    for (int i = 0; i < 40; ++i)
        inPlace << QStringLiteral("mousemove_relative") << QStringLiteral("0") << QStringLiteral("0");
    m_desktop->run(QStringLiteral("xdotool"), inPlace);
    // The server has sent every one of them once it answers; the saver takes them in within
    // a frame or two.
    m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation")});
    QVERIFY2(!waitForExit(m_saver, 2000), "motion that left the pointer where it was ended the saver");

    QList<QPoint> path;
    for (int step = 1; step <= 12; ++step)
        path << still + QPoint(5 * step, 3 * step);
    m_desktop->moveAlong(path);
    QVERIFY2(waitForExit(m_saver, exitBoundMs), "twelve moves after the motion in place did not end the saver");
    QCOMPARE(m_saver.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSaver)
#include "tst_saver.moc"
