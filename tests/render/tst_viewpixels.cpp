// The view drawn through a probe shader that paints each pixel with its own position,
// so a frame shows whether the rectangle and the size uniforms match the framebuffer.
#include "ProgramFiles.h"
#include "QtSnake.h"

#include <QtTest>

class TestViewPixels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rectangleCoversEveryDevicePixel_data();
    void rectangleCoversEveryDevicePixel();
    void sceneSurvivesMoveToAnotherWindow();
};

namespace {

// Largest difference between the frame and the position gradient it should show.
int worstPixelError(const QImage &frame)
{
    const int width = frame.width();
    const int height = frame.height();
    int worst = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = frame.pixel(x, y);
            const int red = qRound(255.0 * (x + 0.5) / width);
            // Image rows run downwards, window coordinates upwards.
            const int green = qRound(255.0 * (height - y - 0.5) / height);
            worst = qMax(worst, qAbs(qRed(pixel) - red));
            worst = qMax(worst, qAbs(qGreen(pixel) - green));
            worst = qMax(worst, qAbs(qBlue(pixel) - 255));
        }
    }
    return worst;
}

// Counts how often it is set up and which timers reach it.
class ProbeView : public QtSnake
{
public:
    using QtSnake::QtSnake;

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

    QtSnake view;
    view.resize(firstSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The same test runs again under QT_SCALE_FACTOR=2, where logical and device pixels part.
    const qreal expectedRatio = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
        ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
    QCOMPARE(view.devicePixelRatioF(), expectedRatio);

    view.resize(resizedTo);
    QTRY_COMPARE(view.grabFramebuffer().size(), resizedTo * expectedRatio);
    const QImage frame = view.grabFramebuffer();
    QVERIFY2(worstPixelError(frame) <= 2, "the frame does not match the position gradient");
}

// A view moved into another window loses its context and must build everything anew in
// the next one, without a second repaint timer.
void TestViewPixels::sceneSurvivesMoveToAnotherWindow()
{
    QWidget second;
    QWidget first;
    auto *view = new ProbeView(&first);
    view->resize(80, 60);
    first.resize(view->size());
    first.show();
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    QVERIFY2(worstPixelError(view->grabFramebuffer()) <= 2, "the first window does not show the scene");
    QCOMPARE(view->initializations, 1);

    second.resize(view->size());
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    view->setParent(&second);
    view->show();
    QTRY_COMPARE(view->initializations, 2);
    QVERIFY2(worstPixelError(view->grabFramebuffer()) <= 2, "the second window does not show the scene");

    // Two timers of 25 ms would both have fired within a few intervals.
    view->timerIds.clear();
    view->timerEvents = 0;
    QTRY_VERIFY(view->timerEvents >= 8);
    QCOMPARE(view->timerIds.size(), 1);
}

QTEST_MAIN(TestViewPixels)
#include "tst_viewpixels.moc"
