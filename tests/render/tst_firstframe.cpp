// A live view's first picture: the still of the scene through the colour filter, shown before
// the driver has built the scene, which then fades in over it; and a pinned view, which
// shows the scene from its first frame.
#include "BoundedWait.h"
#include "ChannelPeaks.h"
#include "FrameDifference.h"
#include "FramesLog.h"
#include "LiveScene.h"
#include "QtSnake.h"
#include "StillOverlay.h"

#include <QtTest>

class TestFirstFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstFrameIsTheStillThroughTheFilter_data();
    void firstFrameIsTheStillThroughTheFilter();
    void newColourReachesTheStill();
    void sceneFadesInAndTheStillGoes();
    void pinnedViewShowsTheSceneAtOnce();

private:
    QTemporaryDir m_configHome;
};

namespace {

// Small, as every GL window of the tests.
const QSize viewSize(160, 90);


// The GPU stretches the still bilinearly and the toolkit's painter its own way: a pixel here
// and there differs by a few levels, never the picture.
bool looksLikeTheStill(const QImage &frame, const QColor &filter, QByteArray *why)
{
    StillOverlay still;
    still.setFilter(filter);
    const QImage expected = still.shownAt(frame.size());
    const FrameDifference difference = compareFrames(frame.convertToFormat(QImage::Format_RGB32), expected, 12);
    *why = QByteArray::number(difference.pixelsOverTolerance) + " of " + QByteArray::number(frame.width() * frame.height())
        + " pixels differ from the still by more than 12 levels";
    return difference.samePicture();
}

} // namespace

void TestFirstFrame::initTestCase()
{
    // No settings file of the machine's: every view starts from its default colour.
    QVERIFY(m_configHome.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvelin.ini"));
}

void TestFirstFrame::firstFrameIsTheStillThroughTheFilter_data()
{
    QTest::addColumn<QColor>("filter");
    QTest::newRow("cyan, the default") << QColor(Qt::cyan);
    QTest::newRow("orange") << QColor(0xff, 0x80, 0x00);
    QTest::newRow("white") << QColor(Qt::white);
}

void TestFirstFrame::firstFrameIsTheStillThroughTheFilter()
{
    QFETCH(QColor, filter);
    FramesLog log;
    QtSnake view;
    view.setColor(filter);
    view.resize(viewSize);
    view.show();
    // Drawn now, before the first frame on the screen has started the build.
    const QImage first = view.grabShownFrame();
    QCOMPARE(view.showing(), QtSnake::Showing::Still);
    QByteArray why;
    QVERIFY2(looksLikeTheStill(first, filter, &why), why.constData());
    // The filter multiplies every pixel: a channel it takes out is not there at all.
    const ChannelPeaks peaks = channelPeaks(first.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(peaks.red == 0, filter.red() == 0);
    QCOMPARE(peaks.blue == 0, filter.blue() == 0);
    QVERIFY2(log.indexOf(QStringLiteral("the copy shows the still picture at opacity 1.00")) >= 0,
             qPrintable(log.all()));
}

void TestFirstFrame::newColourReachesTheStill()
{
    QtSnake view;
    view.resize(viewSize);
    view.show();
    QVERIFY(view.grabShownFrame().size() == viewSize * view.windowPixelRatio());
    const QColor red(Qt::red);
    view.setColor(red);
    const QImage frame = view.grabShownFrame();
    QCOMPARE(view.showing(), QtSnake::Showing::Still);
    QByteArray why;
    QVERIFY2(looksLikeTheStill(frame, red, &why), why.constData());
    const ChannelPeaks peaks = channelPeaks(frame.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(peaks.green, 0);
    QCOMPARE(peaks.blue, 0);
}

void TestFirstFrame::sceneFadesInAndTheStillGoes()
{
    FramesLog log;
    QtSnake view;
    QSignalSpy shown(&view, &QtSnake::sceneShown);
    view.resize(viewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    WAIT_FOR_LIVE_SCENE(view);
    QCOMPARE(shown.count(), 1);
    const int live = log.indexOf(QStringLiteral("live scene shown, "));
    const int ended = log.indexOf(QStringLiteral("cross-fade ended, "));
    QVERIFY2(live >= 0 && ended > live, qPrintable(log.all()));

    const QImage frame = view.grabShownFrame();
    QByteArray why;
    QVERIFY2(!looksLikeTheStill(frame, view.color(), &why), "the still is still shown once the scene has faded in");
    QVERIFY2(log.indexOf(QStringLiteral("the copy shows the still picture")) < 0, qPrintable(log.all()));
}

void TestFirstFrame::pinnedViewShowsTheSceneAtOnce()
{
    QtSnake view;
    view.freezeTime(1.0f);
    QCOMPARE(view.showing(), QtSnake::Showing::Scene);
    view.resize(viewSize);
    view.show();
    const QImage first = view.grabShownFrame();
    QByteArray why;
    QVERIFY2(!looksLikeTheStill(first, view.color(), &why), "a pinned view showed the still");
}

QTEST_MAIN(TestFirstFrame)
#include "tst_firstframe.moc"
