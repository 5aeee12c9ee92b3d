// The still picture that stands in for the scene where OpenGL cannot draw it: how it
// wanders over the picture, the colour filter, the notice in its corner, and its rest.
#include "BoundedWait.h"
#include "ChannelPeaks.h"
#include "FrameDifference.h"
#include "QtSnakeStill.h"
#include "SceneFault.h"

#include <QPainter>
#include <QtTest>


namespace {

const QSize pictureSize(960, 540);
const QSize viewSize(320, 180);
constexpr int settleBoundMs = 15000;
// A few of the still's frames at its usual rate.
constexpr int quietMs = 1000;

int distinctColours(const QImage &image)
{
    return colourCount(image.convertToFormat(QImage::Format_RGB32));
}

// Pixels with more red than the cyan filter lets through: the notice's grey letters.
int reddishPixels(const QImage &image, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += qRed(image.pixel(x, y)) > 100;
    }
    return count;
}

// Counts paint events, whatever asked for them.
class CountingStill : public QtSnakeStill
{
public:
    using QtSnakeStill::QtSnakeStill;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        QtSnakeStill::paintEvent(event);
    }
};

int paintsDuring(const CountingStill &view, int milliseconds)
{
    const int before = view.paints;
    QTest::qWait(milliseconds);
    return view.paints - before;
}

// True once the view has painted nothing for a while, within the bound: a paint asked for
// just before it stopped may still come.
bool fallsQuiet(const CountingStill &view)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < scaledMs(settleBoundMs)) {
        if (paintsDuring(view, quietMs) == 0)
            return true;
    }
    return false;
}


// What a view of that size shows `seconds` after it was made, painted here as the view
// paints it: the part of the filtered picture that shownPart gives for that moment.
QImage framingAt(const QImage &filtered, const QSize &view, double seconds)
{
    QImage framed(view, QImage::Format_RGB32);
    QPainter painter(&framed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(view)), filtered, QtSnakeStill::shownPart(filtered.size(), view, seconds));
    return framed;
}

// A frame a view showed, and the span of the test's clock in which it was painted.
struct ShownFrame
{
    QImage image;
    double earliest = 0.0;
    double latest = 0.0;
};

ShownFrame shownNow(QtSnakeStill &view, const QElapsedTimer &sinceMade)
{
    ShownFrame shown;
    shown.earliest = sinceMade.elapsed() / 1000.0;
    shown.image = view.grabShownFrame().convertToFormat(QImage::Format_RGB32);
    shown.latest = sinceMade.elapsed() / 1000.0;
    return shown;
}

// How many pixels of the frame differ from the view's framing at the moment within the
// frame's span that it matches best.
int pixelsOffItsFraming(const ShownFrame &shown, const QColor &filter)
{
    // The view's clock started before the test's, while it filtered the picture: a moment
    // on an idle machine, longer on a busy one.
    constexpr double lead = 1.0;
    constexpr double step = 0.02;
    const QImage filtered = QtSnakeStill::filtered(QtSnakeStill::picture(), filter);
    int fewest = shown.image.width() * shown.image.height();
    for (double seconds = shown.earliest; seconds <= shown.latest + lead; seconds += step) {
        const QImage framed = framingAt(filtered, shown.image.size(), seconds);
        fewest = qMin(fewest, compareFrames(shown.image, framed, 8).pixelsOverTolerance);
    }
    return fewest;
}

// The notice's smallest letters, as a small view draws them.
QFont smallestNoticeFont()
{
    QFont font;
    font.setPixelSize(9);
    return font;
}

} // namespace

class TestQtSnakeStill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureIsTheScene();
    void shownPartKeepsTheViewsShapeInsideThePicture_data();
    void shownPartKeepsTheViewsShapeInsideThePicture();
    void wandersSlowlyButWanders();
    void filterMultipliesEachChannel_data();
    void filterMultipliesEachChannel();
    void showsThePictureThroughTheFilterWithItsNotice();
    void noticeIsWrappedNeverCut_data();
    void noticeIsWrappedNeverCut();
    void smallViewsShowTheReasonWithoutTheDriver_data();
    void smallViewsShowTheReasonWithoutTheDriver();
    void newColourShowsAtOnce();
    void restsWhileNotDrawing();
    void shownFrameWandersWithTime();

private:
    QTemporaryDir m_config;
};

void TestQtSnakeStill::initTestCase()
{
    // The views read the colour beside this executable and in the user's folder: neither
    // may be anyone's but this test's.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvelin.ini"));
}

void TestQtSnakeStill::pictureIsTheScene()
{
    const QImage picture = QtSnakeStill::picture();
    QCOMPARE(picture.size(), pictureSize);
    // A rendered frame of the scene, not a plain colour: thousands of shades.
    QVERIFY2(distinctColours(picture) > 5000, "the kept picture is no rendered scene");
    const ChannelPeaks peaks = channelPeaks(picture);
    QVERIFY(peaks.red > 128 && peaks.green > 128 && peaks.blue > 64);
}

void TestQtSnakeStill::shownPartKeepsTheViewsShapeInsideThePicture_data()
{
    QTest::addColumn<QSizeF>("view");
    QTest::addColumn<double>("seconds");

    const QList<QPair<const char *, QSizeF>> views = {
        {"full HD", QSizeF(1920, 1080)},
        {"4:3 preview", QSizeF(152, 112)},
        {"portrait monitor", QSizeF(1080, 1920)},
        {"wide strip", QSizeF(3840, 400)},
    };
    for (const auto &view : views) {
        for (const double seconds : {0.0, 17.3, 3600.0, 86400.5}) {
            QTest::addRow("%s at %g s", view.first, seconds) << view.second << seconds;
        }
    }
}

void TestQtSnakeStill::shownPartKeepsTheViewsShapeInsideThePicture()
{
    QFETCH(QSizeF, view);
    QFETCH(double, seconds);

    const QRectF part = QtSnakeStill::shownPart(pictureSize, view, seconds);
    const QRectF picture(QPointF(0, 0), QSizeF(pictureSize));
    QVERIFY2(picture.contains(part.adjusted(1e-6, 1e-6, -1e-6, -1e-6)),
             qPrintable(QStringLiteral("part %1,%2 %3x%4 leaves the picture")
                            .arg(part.x()).arg(part.y()).arg(part.width()).arg(part.height())));
    QVERIFY(qAbs(part.width() / part.height() - view.width() / view.height()) < 1e-6);
    // Enlarged a little, never so much that most of the scene is lost.
    const double fill = qMax(part.width() / picture.width(), part.height() / picture.height());
    QVERIFY2(fill > 0.8 && fill < 0.99, qPrintable(QStringLiteral("fills %1 of the picture").arg(fill)));
}

// Nothing jumps between two frames, and over minutes the picture moves well away from where
// it was, so that no edge stays on one spot of the screen.
void TestQtSnakeStill::wandersSlowlyButWanders()
{
    const QSizeF view(1920, 1080);
    const double frameSeconds = QtSnakeStill::defaultRepaintIntervalMs / 1000.0;
    QRectF previous = QtSnakeStill::shownPart(pictureSize, view, 0.0);
    QRectF reach = previous;
    double largestStep = 0.0;
    for (double seconds = frameSeconds; seconds < 600.0; seconds += frameSeconds) {
        const QRectF part = QtSnakeStill::shownPart(pictureSize, view, seconds);
        largestStep = qMax(largestStep, qMax(QLineF(part.topLeft(), previous.topLeft()).length(),
                                             QLineF(part.bottomRight(), previous.bottomRight()).length()));
        reach |= part;
        previous = part;
    }
    // At twice the picture's size on this screen, two pixels of the picture are four of the
    // screen in a fifth of a second.
    QVERIFY2(largestStep < 2.0, qPrintable(QStringLiteral("a step of %1 pixels").arg(largestStep)));
    const QRectF first = QtSnakeStill::shownPart(pictureSize, view, 0.0);
    QVERIFY2(reach.width() - first.width() > 60.0 && reach.height() - first.height() > 30.0,
             "the picture stays where it was");
}

void TestQtSnakeStill::filterMultipliesEachChannel_data()
{
    QTest::addColumn<QColor>("filter");
    QTest::newRow("white keeps the picture") << QColor(Qt::white);
    QTest::newRow("cyan takes out the red") << QColor(Qt::cyan);
    QTest::newRow("grey halves every channel") << QColor(128, 128, 128);
    QTest::newRow("a mix") << QColor(255, 64, 10);
    QTest::newRow("an invalid colour draws black") << QColor();
}

void TestQtSnakeStill::filterMultipliesEachChannel()
{
    QFETCH(QColor, filter);
    const QImage picture = QtSnakeStill::picture();
    const QImage seen = QtSnakeStill::filtered(picture, filter);
    QCOMPARE(seen.size(), picture.size());
    for (int y = 0; y < picture.height(); y += 37) {
        for (int x = 0; x < picture.width(); x += 41) {
            const QRgb kept = picture.pixel(x, y);
            const QRgb shown = seen.pixel(x, y);
            const int expected[3] = {qRound(qRed(kept) * filter.red() / 255.0),
                                     qRound(qGreen(kept) * filter.green() / 255.0),
                                     qRound(qBlue(kept) * filter.blue() / 255.0)};
            const int got[3] = {qRed(shown), qGreen(shown), qBlue(shown)};
            for (int channel = 0; channel < 3; ++channel) {
                if (qAbs(got[channel] - expected[channel]) > 1)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 channel %3: %4, expected %5")
                                         .arg(x).arg(y).arg(channel).arg(got[channel]).arg(expected[channel])));
            }
        }
    }
}

void TestQtSnakeStill::showsThePictureThroughTheFilterWithItsNotice()
{
    QtSnakeStill view(QStringLiteral("OpenGL 2.0 is not available here (Test 1.1): a still picture is shown"),
                      nullptr);
    QCOMPARE(view.color(), QColor(Qt::cyan));
    view.resize(viewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QImage shown = view.grabShownFrame().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), viewSize * view.windowPixelRatio());
    QVERIFY2(distinctColours(shown) > 1000, "the view shows no picture");
    // The cyan filter leaves no red in the picture; the notice's letters are grey, and
    // stand at the bottom left in the first minute.
    const int band = shown.height() / 4;
    const QRect bottomLeft(0, shown.height() - band, shown.width() / 2, band);
    const QRect top(0, 0, shown.width(), shown.height() - band);
    QVERIFY2(reddishPixels(shown, bottomLeft) > 30, "no notice at the bottom left");
    QCOMPARE(reddishPixels(shown, top), 0);

    view.setNotice(QString());
    QTRY_COMPARE_WITH_TIMEOUT(reddishPixels(view.grabShownFrame().convertToFormat(QImage::Format_RGB32), bottomLeft),
                              0, scaledMs(settleBoundMs));
}

void TestQtSnakeStill::noticeIsWrappedNeverCut_data()
{
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("room");

    const QString reason = QStringLiteral("OpenGL 2.0 is not available here (GDI Generic 1.1.0): a still picture is shown");
    QTest::newRow("the settings dialog's preview") << reason << 360;
    QTest::newRow("a small host") << reason << 140;
    QTest::newRow("a tiny host") << reason << 40;
    QTest::newRow("a full screen: one line") << reason << 1900;
    QTest::newRow("a word wider than the room")
        << QStringLiteral("renderer \"llvmpipe-LLVM-15.0.6-256-bits-of-vector-width\" lacks it") << 90;
    QTest::newRow("spaces in a row") << QStringLiteral("shaders   are   missing") << 60;
}

// Wherever the view is small, the notice goes on in more lines, each within the room, and
// says all it says.
void TestQtSnakeStill::noticeIsWrappedNeverCut()
{
    QFETCH(QString, notice);
    QFETCH(int, room);

    const QFontMetrics metrics(smallestNoticeFont());
    const QStringList lines = QtSnakeStill::noticeLines(notice, metrics, room);
    QVERIFY(!lines.isEmpty());
    for (const QString &line : lines) {
        QVERIFY2(metrics.horizontalAdvance(line) <= room || line.size() == 1, qPrintable(line));
        QVERIFY2(!line.contains(QChar(0x2026)), qPrintable(line));
    }
    QCOMPARE(lines.join(QString()).remove(QLatin1Char(' ')), QString(notice).remove(QLatin1Char(' ')));
    if (metrics.horizontalAdvance(notice) <= room)
        QCOMPARE(lines, QStringList{notice});
    else
        QVERIFY(lines.size() > 1);
}

void TestQtSnakeStill::smallViewsShowTheReasonWithoutTheDriver_data()
{
    QTest::addColumn<QString>("notice");
    QTest::addColumn<int>("room");
    QTest::addColumn<QString>("shown");

    const QString driver = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits) 1.1 Mesa 22.3.6");
    const QString full = QStringLiteral("OpenGL 2.0 is not available here (%1): a still picture is shown").arg(driver);
    const QString reason = QStringLiteral("OpenGL 2.0 is not available here: a still picture is shown");
    QTest::newRow("a full screen: all of it") << full << 1900 << full;
    QTest::newRow("the settings dialog's preview: all of it, in two lines") << full << 360 << full;
    QTest::newRow("a small host: the reason") << full << 180 << reason;
    QTest::newRow("a tiny host: the reason, in more lines") << full << 60 << reason;
    QTest::newRow("nothing in brackets") << reason << 60 << reason;
    QTest::newRow("brackets that do not close") << QStringLiteral("shaders (none here: a still picture is shown")
                                                << 60 << QStringLiteral("shaders (none here: a still picture is shown");
}

// Where the whole notice would cover much of a small view, the driver's name goes (the log
// keeps it), never the reason.
void TestQtSnakeStill::smallViewsShowTheReasonWithoutTheDriver()
{
    QFETCH(QString, notice);
    QFETCH(int, room);
    QFETCH(QString, shown);

    const QFontMetrics metrics(smallestNoticeFont());
    const QStringList lines = QtSnakeStill::shownNoticeLines(notice, metrics, room);
    QCOMPARE(lines.join(QLatin1Char(' ')).remove(QLatin1Char(' ')), QString(shown).remove(QLatin1Char(' ')));
    if (shown != notice)
        QVERIFY(QtSnakeStill::noticeLines(notice, metrics, room).size() > QtSnakeStill::fullNoticeLines);
}

void TestQtSnakeStill::newColourShowsAtOnce()
{
    QtSnakeStill view(QString(), nullptr);
    view.resize(viewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    view.setColor(QColor(Qt::red));
    QCOMPARE(view.color(), QColor(Qt::red));
    const ChannelPeaks peaks = channelPeaks(view.grabShownFrame().convertToFormat(QImage::Format_RGB32));
    QVERIFY(peaks.red > 128);
    QCOMPARE(peaks.green, 0);
    QCOMPARE(peaks.blue, 0);
}

void TestQtSnakeStill::restsWhileNotDrawing()
{
    CountingStill view(QString(), nullptr);
    view.resize(viewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY_WITH_TIMEOUT(paintsDuring(view, quietMs) >= 2, scaledMs(settleBoundMs));

    view.setDrawing(false);
    QVERIFY2(fallsQuiet(view), "the still kept painting while stopped");
    QCOMPARE(paintsDuring(view, quietMs), 0);

    // Started again, it paints at once and goes on.
    const int before = view.paints;
    view.setDrawing(true);
    QTRY_VERIFY_WITH_TIMEOUT(view.paints > before, scaledMs(settleBoundMs));
    QTRY_VERIFY_WITH_TIMEOUT(paintsDuring(view, quietMs) >= 2, scaledMs(settleBoundMs));
}

// What a real view shows moves on from its first framing, and at every moment it is the
// framing of that moment: the still wanders, it neither stands nor jumps.
void TestQtSnakeStill::shownFrameWandersWithTime()
{
    QtSnakeStill view(QString(), nullptr);
    QElapsedTimer sinceMade;
    sinceMade.start();
    view.resize(viewSize);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.windowPixelRatio(), 1.0);
    const QColor filter = view.color();

    const ShownFrame first = shownNow(view, sinceMade);
    const int allPixels = first.image.width() * first.image.height();
    const int firstOff = pixelsOffItsFraming(first, filter);
    QVERIFY2(firstOff <= allPixels / 500,
             qPrintable(QStringLiteral("%1 pixels of the first frame differ from the framing at %2-%3 s")
                            .arg(firstOff).arg(first.earliest).arg(first.latest)));

    // A move of a few pixels changes a good share of the view's pixels: the still moves
    // that far in a few seconds.
    ShownFrame later;
    int moved = 0;
    const auto movedOn = [&] {
        later = shownNow(view, sinceMade);
        moved = compareFrames(later.image, first.image, 8).pixelsOverTolerance;
        return moved > allPixels / 4;
    };
    TRY_VERIFY_WITHIN(movedOn(), 20000,
                      QStringLiteral("the still to move on from its first framing (%1 of %2 pixels changed in %3 s)")
                          .arg(moved).arg(allPixels).arg(later.latest - first.latest));
    const int laterOff = pixelsOffItsFraming(later, filter);
    QVERIFY2(laterOff <= allPixels / 500,
             qPrintable(QStringLiteral("%1 pixels of the frame shown at %2-%3 s differ from the framing of that moment")
                            .arg(laterOff).arg(later.earliest).arg(later.latest)));
}

QTEST_MAIN(TestQtSnakeStill)
#include "tst_qtsnakestill.moc"
