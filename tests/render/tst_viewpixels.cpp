// The view drawn through a probe shader that paints each pixel with its own position,
// so a frame shows whether the rectangle and the size uniforms match the framebuffer.
#include "BoundedWait.h"
#include "LiveScene.h"
#include "ProgramFiles.h"
#include "QtSnake.h"
#include "QvFrameScaler.h"

#include <QScreen>
#include <QtTest>

class TestViewPixels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rectangleCoversEveryDevicePixel_data();
    void rectangleCoversEveryDevicePixel();
    void scaleFollowsFrameTime();
    void windowStretchesReducedFrames();
    void sceneSurvivesMoveToAnotherWindow();
};

namespace {

// Largest difference between the frame and the position gradient it should show when the
// scene was drawn at `drawn` pixels and stretched over the frame with linear filtering:
// each drawn pixel holds the gradient at its centre, so the stretched gradient is exact
// between the outermost centres and flat beyond them.
int worstPixelError(const QImage &frame, const QSize &drawn)
{
    const int width = frame.width();
    const int height = frame.height();
    const auto gradient = [](double position, int drawnPixels) {
        const double edge = 0.5 / drawnPixels;
        return qRound(255.0 * qBound(edge, position, 1.0 - edge));
    };
    int worst = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = frame.pixel(x, y);
            const int red = gradient((x + 0.5) / width, drawn.width());
            // Image rows run downwards, window coordinates upwards.
            const int green = gradient((height - y - 0.5) / height, drawn.height());
            worst = qMax(worst, qAbs(qRed(pixel) - red));
            worst = qMax(worst, qAbs(qGreen(pixel) - green));
            worst = qMax(worst, qAbs(qBlue(pixel) - 255));
        }
    }
    return worst;
}

int worstPixelError(const QImage &frame)
{
    return worstPixelError(frame, frame.size());
}

// A view whose frames take as long as the test says, that counts how often it is set up
// and which timers reach it.
class ProbeView : public QtSnake
{
public:
    explicit ProbeView(QWidget *parent = nullptr)
        : QtSnake(parent)
    {
        // The scaler reads the clock when a frame starts and when it is shown, so a clock
        // that moves on by frameMs at every reading makes each frame last exactly that.
        // No other program runs beside it, so slow frames are the view's own and it never
        // rests between them: a rest is measured on this clock too, and one begun while frames
        // took a second would last that many readings of the quick clock after.
        frameScaler()->setClock([this, now = 0.0]() mutable { return now += frameMs; }, [used = 0.0]() mutable {
            ProcessorTimes times;
            used += 1.0;
            times.machineBusyMs = used;
            times.ownMs = used;
            times.valid = true;
            return times;
        });
    }

    using QtSnake::frameScaler;
    using QtSnake::setStretchedByWindow;

    double frameMs = 1.0;
    int initializations = 0;
    int timerEvents = 0;
    QSet<int> timerIds;

protected:
    void initializeGL() override
    {
        ++initializations;
        QtSnake::initializeGL();
    }
    void timerEvent(QTimerEvent *event) override
    {
        ++timerEvents;
        timerIds.insert(event->timerId());
        QtSnake::timerEvent(event);
    }
};

// The same test runs again under QT_SCALE_FACTOR=2, where logical and device pixels part.
qreal expectedRatio()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
}

} // namespace

void TestViewPixels::initTestCase()
{
    QFile::remove(settingsFile());
}

void TestViewPixels::rectangleCoversEveryDevicePixel_data()
{
    QTest::addColumn<QSize>("firstSize");
    QTest::addColumn<QSize>("resizedTo");
    QTest::newRow("as shown") << QSize(80, 60) << QSize(80, 60);
    QTest::newRow("after a resize") << QSize(80, 60) << QSize(50, 70);
}

void TestViewPixels::rectangleCoversEveryDevicePixel()
{
    QFETCH(QSize, firstSize);
    QFETCH(QSize, resizedTo);

    ProbeView view;
    view.resize(firstSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    WAIT_FOR_LIVE_SCENE(view);
    QCOMPARE(view.devicePixelRatioF(), expectedRatio());

    view.resize(resizedTo);
    QTRY_COMPARE_WITH_TIMEOUT(view.frameScaler()->scale(), 1.0, scaledMs(bounds::programMs));
    QTRY_COMPARE_WITH_TIMEOUT(view.grabFramebuffer().size(), resizedTo * expectedRatio(), scaledMs(bounds::programMs));
    const QImage frame = view.grabFramebuffer();
    QVERIFY2(worstPixelError(frame) <= 2, "the frame does not match the position gradient");
}

// Slow frames are drawn smaller and stretched over the whole window; fast ones at full size.
void TestViewPixels::scaleFollowsFrameTime()
{
    ProbeView view;
    view.resize(80, 60);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    WAIT_FOR_LIVE_SCENE(view);
    const QSize window = view.size() * expectedRatio();

    view.frameMs = 1000.0;
    QTRY_COMPARE_WITH_TIMEOUT(view.frameScaler()->scale(), QvFrameScaler::floorScale, scaledMs(bounds::programMs));
    const QSize drawn = view.frameScaler()->renderSize(window);
    QVERIFY(drawn.width() < window.width() / 4);
    // S copies this picture: the window's size, drawn coarse.
    QImage frame = view.grabFramebuffer();
    QCOMPARE(frame.size(), window);
    QVERIFY2(worstPixelError(frame, drawn) <= 2, "the stretched frame does not cover the window");

    view.frameMs = 1.0;
    QTRY_COMPARE_WITH_TIMEOUT(view.frameScaler()->scale(), 1.0, scaledMs(bounds::programMs));
    frame = view.grabFramebuffer();
    QVERIFY2(worstPixelError(frame) <= 2, "the frame is not drawn at full size again");
}

// A saver's view leaves the stretch to the window's composition: its framebuffer holds the
// reduced frame, the screen shows it over the whole window, and S copies what the screen shows.
void TestViewPixels::windowStretchesReducedFrames()
{
    ProbeView view;
    view.setStretchedByWindow(true);
    view.resize(80, 60);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QSize window = view.size() * expectedRatio();
    QCOMPARE(view.windowPixelRatio(), expectedRatio());

    view.frameMs = 1000.0;
    QTRY_COMPARE_WITH_TIMEOUT(view.frameScaler()->scale(), QvFrameScaler::floorScale, scaledMs(bounds::programMs));
    const QSize drawn = view.frameScaler()->renderSize(window);
    QTRY_COMPARE_WITH_TIMEOUT(view.grabFramebuffer().size(), drawn, scaledMs(bounds::programMs));
    const QImage copied = view.grabShownFrame().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(copied.size(), window);
    QVERIFY2(worstPixelError(copied, drawn) <= 2, "the copy is not the reduced frame stretched over the window");

    // Nothing else moves on the screen, so once the window has shown a frame of this size
    // the screen holds the same picture as the copy.
    const auto screenDiffers = [&]() {
        const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        if (shown.size() != copied.size())
            return 255;
        int worst = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                worst = qMax(worst, qAbs(qRed(shown.pixel(x, y)) - qRed(copied.pixel(x, y)))
                                        + qAbs(qGreen(shown.pixel(x, y)) - qGreen(copied.pixel(x, y))));
        return worst;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(screenDiffers() <= 2, "the screen does not show what S copies", scaledMs(bounds::programMs));

    // A pinned instant is drawn at full size at once; so is a frame that fits again.
    view.freezeTime(1.0f);
    QCOMPARE(view.grabFramebuffer().size(), window);
    QVERIFY2(worstPixelError(view.grabShownFrame()) <= 2, "a pinned frame is not drawn at full size");
}

// A view moved into another window loses its context and must build everything anew in
// the next one, without a second repaint timer.
void TestViewPixels::sceneSurvivesMoveToAnotherWindow()
{
    QWidget second;
    QWidget first;
    auto *view = new ProbeView(&first);
    // Drawn small, so that the offscreen frame has to come along too.
    view->frameMs = 1000.0;
    view->resize(80, 60);
    first.resize(view->size());
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    WAIT_FOR_LIVE_SCENE(*view);
    QTRY_COMPARE_WITH_TIMEOUT(view->frameScaler()->scale(), QvFrameScaler::floorScale, scaledMs(bounds::programMs));
    const QSize drawn = view->frameScaler()->renderSize(view->size() * expectedRatio());
    QVERIFY2(worstPixelError(view->grabFramebuffer(), drawn) <= 2, "the first window does not show the scene");
    QCOMPARE(view->initializations, 1);

    second.resize(view->size());
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    view->setParent(&second);
    view->show();
    QTRY_COMPARE_WITH_TIMEOUT(view->initializations, 2, scaledMs(bounds::programMs));
    QVERIFY2(worstPixelError(view->grabFramebuffer(), drawn) <= 2, "the second window does not show the scene");

    // Two timers of 25 ms would both have fired within a few intervals.
    view->timerIds.clear();
    view->timerEvents = 0;
    QTRY_VERIFY_WITH_TIMEOUT(view->timerEvents >= 8, scaledMs(bounds::programMs));
    QCOMPARE(view->timerIds.size(), 1);
}

QTEST_MAIN(TestViewPixels)
#include "tst_viewpixels.moc"
