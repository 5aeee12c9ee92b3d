// What a live view shows first, watched from outside as a user would see it: the real program
// on the test X server, its view's part of the screen read about every 20 ms from the moment
// it starts. Where OpenGL draws the scene, building the scene's code takes the driver a while
// (a second or more in software); meanwhile every live view shows the still picture through
// the colour filter, never black, and then fades over to the moving scene.
#include "BoundedWait.h"
#include "ChannelPeaks.h"
#include "DesktopProbe.h"
#include "FrameDifference.h"
#include "ProgramFiles.h"
#include "QtSnakeStill.h"
#include "XServer.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int startBoundMs = bounds::programMs;
constexpr int captureIntervalMs = 20;

// Neither black nor anything the still or the scene shows through a filter that shuts a
// channel: where it is seen, the view has not drawn yet.
constexpr quint32 desktopColour = 0xb04890;

// The preview's host: small, since the size is not the point.
const QRect hostGeometry(120, 90, 320, 240);

const QByteArray liveShownLine("tarvelin.frames: live scene shown, ");
const QByteArray fadeEndedLine("tarvelin.frames: cross-fade ended, ");
const QByteArray copiedLine("tarvelin.frames: copied a frame drawn at time=");

enum class View { Saver, Preview, Dialog };

// The part of the root window's screen in an area, with a connection of the test's own:
// a request to the server, far quicker than a screenshot tool, so that captures can follow
// one another at the pace of frames.
class ScreenArea
{
public:
    ScreenArea()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~ScreenArea() { xcb_disconnect(m_connection); }
    Q_DISABLE_COPY(ScreenArea)

    bool isValid() const { return !xcb_connection_has_error(m_connection) && m_root != XCB_NONE; }

    void setBackground(quint32 rgb)
    {
        const uint32_t values[] = {rgb};
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_BACK_PIXEL, values);
        xcb_clear_area(m_connection, 0, m_root, 0, 0, 0, 0);
        sync();
    }

    // None on the root brings back the server's own background, as the tests after this one
    // expect to find it.
    void restoreBackground()
    {
        const uint32_t values[] = {XCB_BACK_PIXMAP_NONE};
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_BACK_PIXMAP, values);
        xcb_clear_area(m_connection, 0, m_root, 0, 0, 0, 0);
        sync();
    }

    // What the screen shows there, every window over the root included; a null image when the
    // area is not wholly on the screen.
    QImage grab(const QRect &area)
    {
        if (area.isEmpty())
            return QImage();
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(area.x()),
                                              int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
                                nullptr),
            &std::free);
        // 24-bit colour in 32-bit pixels, least significant byte first, as on the test servers:
        // QImage::Format_RGB32's layout here.
        if (!image || image->depth != 24
            || xcb_get_image_data_length(image.get()) != area.width() * area.height() * 4)
            return QImage();
        return QImage(xcb_get_image_data(image.get()), area.width(), area.height(), area.width() * 4,
                      QImage::Format_RGB32)
            .copy();
    }

private:
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = XCB_NONE;
};

enum class Seen { Desktop, Black, Picture };

const char *seenName(Seen seen)
{
    switch (seen) {
    case Seen::Desktop:
        return "the desktop";
    case Seen::Black:
        return "black";
    case Seen::Picture:
        return "a picture";
    }
    return "";
}

// Every other pixel of every other row is enough to tell these apart. A view that has not drawn
// yet, or has drawn an empty frame, is all desktop or all black; the scene's dark background
// leaves half to two thirds of a frame near black, and the still much less.
Seen whatIsSeen(const QImage &image)
{
    int desktop = 0;
    int black = 0;
    int looked = 0;
    for (int y = 0; y < image.height(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb pixel = line[x];
            ++looked;
            if ((pixel & 0xffffff) == desktopColour)
                ++desktop;
            else if (qMax(qRed(pixel), qMax(qGreen(pixel), qBlue(pixel))) <= 16)
                ++black;
        }
    }
    if (desktop * 20 >= looked * 19)
        return Seen::Desktop;
    if (black * 100 >= looked * 97)
        return Seen::Black;
    return Seen::Picture;
}

// The still as a view of that many pixels opens on it: the part shown at time 0, stretched
// over the view, through the filter.
QImage expectedStill(const QSize &view, const QColor &filter)
{
    const QImage picture = QtSnakeStill::picture();
    QImage shown(view, QImage::Format_RGB32);
    QPainter painter(&shown);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(shown.rect()), picture, QtSnakeStill::shownPart(picture.size(), QSizeF(view), 0.0));
    painter.end();
    return QtSnakeStill::filtered(shown, filter);
}

// Both pictures shrunk alike, so that the driver's stretch and rounding, and a frame drawn at
// a reduced size and stretched by the window, leave the mean difference of a channel well
// under 1. The whole still stretched over the view, without the crop, differs by 6 to 30 in
// the brightest channel, the part shown 5 s later by 9 to 40, the scene by 30 and more.
constexpr int comparedWidth = 160;
constexpr double largestMeanDifference = 3.0;

// The brightest value that a channel the filter shuts reaches in the picture; -1 when the
// filter shuts none.
int shutPeak(const QImage &image, const QColor &filter)
{
    const ChannelPeaks peaks = channelPeaks(image);
    int peak = -1;
    if (filter.red() == 0)
        peak = qMax(peak, peaks.red);
    if (filter.green() == 0)
        peak = qMax(peak, peaks.green);
    if (filter.blue() == 0)
        peak = qMax(peak, peaks.blue);
    return peak;
}

// The mean difference of each channel, red, green and blue, between two pictures of one size.
std::array<double, 3> meanDifferences(const QImage &shown, const QImage &expected)
{
    const QSize small(comparedWidth, qMax(1, comparedWidth * shown.height() / shown.width()));
    const auto shrunk = [&](const QImage &image) {
        return image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    };
    const QImage a = shrunk(shown);
    const QImage b = shrunk(expected);
    std::array<double, 3> sums = {0.0, 0.0, 0.0};
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sums[0] += qAbs(qRed(p) - qRed(q));
            sums[1] += qAbs(qGreen(p) - qGreen(q));
            sums[2] += qAbs(qBlue(p) - qBlue(q));
        }
    }
    for (double &sum : sums)
        sum /= small.width() * small.height();
    return sums;
}

// Empty when the picture is the still through the filter at the crop a view of its size opens
// on. A channel the filter shuts must be 0 in every pixel: the unfiltered grey of a notice
// line, which no live view shows, would light it.
QString stillMismatch(const QImage &shown, const QColor &filter)
{
    if (shown.isNull())
        return QStringLiteral("no picture");
    const std::array<double, 3> d = meanDifferences(shown, expectedStill(shown.size(), filter));
    const int shut = shutPeak(shown, filter);
    if (shut > 0 || qMax(d[0], qMax(d[1], d[2])) > largestMeanDifference)
        return QStringLiteral("mean differences from the still through %1: red %2, green %3, blue %4; "
                              "the channel the filter shuts reaches %5")
            .arg(filter.name())
            .arg(d[0], 0, 'f', 1)
            .arg(d[1], 0, 'f', 1)
            .arg(d[2], 0, 'f', 1)
            .arg(shut);
    return QString();
}

// The largest rectangle of a picture in which no pixel is one of its light greys: in the
// settings dialog, its preview, whatever the preview shows. The dialog's own backgrounds are
// such greys, and text on them leaves them between its letters, while neither black nor
// anything seen through a filter that shuts a channel is one.
QRect largestRectangleOffBackground(const QImage &image)
{
    QHash<QRgb, int> counts;
    int looked = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3, ++looked)
            ++counts[image.pixel(x, y)];
    }
    QSet<QRgb> backgrounds;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QRgb colour = it.key();
        const int lowest = qMin(qRed(colour), qMin(qGreen(colour), qBlue(colour)));
        const int highest = qMax(qRed(colour), qMax(qGreen(colour), qBlue(colour)));
        if (it.value() * 20 >= looked && lowest >= 128 && highest - lowest <= 8)
            backgrounds.insert(colour);
    }
    // Row by row, how many pixels above each one, itself included, are off the backgrounds;
    // the largest rectangle standing on the row follows from those heights.
    std::vector<int> heights(size_t(image.width()) + 1, 0);
    QRect best;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            heights[size_t(x)] = backgrounds.contains(image.pixel(x, y)) ? 0 : heights[size_t(x)] + 1;
        std::vector<int> rising;
        for (int x = 0; x <= image.width(); ++x) {
            while (!rising.empty() && heights[size_t(rising.back())] >= heights[size_t(x)]) {
                const int height = heights[size_t(rising.back())];
                rising.pop_back();
                const int left = rising.empty() ? 0 : rising.back() + 1;
                const int width = x - left;
                if (width * height > best.width() * best.height())
                    best = QRect(left, y - height + 1, width, height);
            }
            rising.push_back(x);
        }
    }
    return best;
}

QString keptName(const QString &what)
{
    QString row = QString::fromLatin1(QTest::currentDataTag()).toLower();
    row.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    row.remove(QRegularExpression(QStringLiteral("^-|-$")));
    return keptPicturePath(QStringLiteral("firstpicture-%1-%2.png").arg(row, what));
}

} // namespace

Q_DECLARE_METATYPE(View)

class TestFirstPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyLiveViewOpensOnTheStillAndFadesToTheScene_data();
    void everyLiveViewOpensOnTheStillAndFadesToTheScene();
    void copyBeforeTheSceneIsReadyShowsTheStill_data();
    void copyBeforeTheSceneIsReadyShowsTheStill();

private:
    // A copy of the program in a folder of the row's own, with the row's colour in its
    // settings file, or no file at all (cyan).
    QString installProgram(const QTemporaryDir &folder, const QString &color);
    void start(QProcess &process, const QString &program, const QStringList &arguments);
    // What the screen shows where the view is, or where it is about to come.
    QImage capture(View view, const QProcess &process);

    QScopedPointer<DesktopProbe> m_desktop;
    // One connection for the host windows and window lookups for the whole run: an X server
    // that loses its last client resets itself.
    QScopedPointer<XServer> m_x;
    QScopedPointer<ScreenArea> m_screen;
    QRect m_screenRect;
    QRect m_dialogPreview;
};

void TestFirstPicture::initTestCase()
{
    m_desktop.reset(new DesktopProbe(qEnvironmentVariable("DISPLAY")));
    m_x.reset(new XServer);
    QVERIFY2(m_x->isValid(), "no X server in DISPLAY");
    m_screen.reset(new ScreenArea);
    QVERIFY(m_screen->isValid());
    m_screenRect = m_x->geometry(m_x->root()).rect;
    QVERIFY(!m_screenRect.isEmpty());
    m_screen->setBackground(desktopColour);
    QCOMPARE(m_screen->grab(QRect(0, 0, 1, 1)).pixel(0, 0) & 0xffffff, desktopColour);
}

void TestFirstPicture::cleanupTestCase()
{
    if (m_screen)
        m_screen->restoreBackground();
}

QString TestFirstPicture::installProgram(const QTemporaryDir &folder, const QString &color)
{
    const QString program = copyProgramInto(folder.path());
    if (program.isEmpty() || color.isEmpty())
        return program;
    QFile settings(settingsFile(folder.path()));
    if (!settings.open(QIODevice::WriteOnly))
        return QString();
    settings.write(QStringLiteral("[General]\nColor=%1\n").arg(color).toUtf8());
    return program;
}

void TestFirstPicture::start(QProcess &process, const QString &program, const QStringList &arguments)
{
    // The test's environment, with its private home and settings folder, and the frames'
    // log on standard error, where the test reads it.
    QProcessEnvironment environment = m_desktop->environment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvelin.frames.debug=true"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    QVERIFY2(process.waitForStarted(bounds::toolMs), qPrintable(process.errorString()));
}

QImage TestFirstPicture::capture(View view, const QProcess &process)
{
    switch (view) {
    case View::Saver:
        return m_screen->grab(m_screenRect);
    case View::Preview:
        return m_screen->grab(hostGeometry);
    case View::Dialog:
        break;
    }
    // The dialog's preview is looked for in the first capture in which the dialog is drawn,
    // and stays where it was found.
    if (!m_dialogPreview.isNull())
        return m_screen->grab(m_dialogPreview);
    const QVector<xcb_window_t> windows = m_x->topLevelWindowsOf(process.processId(), XServer::ViewableOnly);
    // Until the dialog is there, the middle of the screen, where it comes, shows the desktop.
    if (windows.isEmpty())
        return m_screen->grab(QRect(m_screenRect.center() - QPoint(80, 60), QSize(160, 120)));
    const QRect dialog = m_x->geometry(windows.constFirst()).rect;
    const QImage whole = m_screen->grab(dialog);
    if (whole.isNull() || whatIsSeen(whole) == Seen::Desktop)
        return whole;
    whole.save(keptName(QStringLiteral("dialog")));
    const QRect preview = largestRectangleOffBackground(whole);
    // Any preview is more than a strip of a few pixels. Without one, the dialog whole is what
    // its preview is judged by: it cannot pass for the still.
    if (preview.width() < 100 || preview.height() < 60) {
        qWarning("the dialog is drawn with no picture in its preview");
        return whole;
    }
    m_dialogPreview = preview.translated(dialog.topLeft());
    return whole.copy(preview);
}

void TestFirstPicture::everyLiveViewOpensOnTheStillAndFadesToTheScene_data()
{
    QTest::addColumn<View>("view");
    // Empty: no settings file, so the default cyan.
    QTest::addColumn<QString>("color");
    QTest::newRow("saver, cyan") << View::Saver << QString();
    QTest::newRow("saver, #ff8000") << View::Saver << QStringLiteral("#ff8000");
    QTest::newRow("preview, cyan") << View::Preview << QString();
    QTest::newRow("preview, #ff8000") << View::Preview << QStringLiteral("#ff8000");
    QTest::newRow("dialog's preview, cyan") << View::Dialog << QString();
    QTest::newRow("dialog's preview, #ff8000") << View::Dialog << QStringLiteral("#ff8000");
}

void TestFirstPicture::everyLiveViewOpensOnTheStillAndFadesToTheScene()
{
    QFETCH(View, view);
    QFETCH(QString, color);
    const QColor filter = color.isEmpty() ? QColor(Qt::cyan) : QColor(color);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = installProgram(folder, color);
    QVERIFY(!program.isEmpty());
    m_dialogPreview = QRect();

    QStringList arguments;
    xcb_window_t host = XCB_NONE;
    switch (view) {
    case View::Saver:
        arguments << QStringLiteral("/s");
        // Away from the window's edges; the pointer stays where it is from now on.
        m_desktop->moveTo(m_screenRect.center());
        break;
    case View::Preview:
        host = m_x->newId();
        // The host's own background is the desktop's colour: whatever the preview has not
        // drawn over shows it.
        m_x->createWindow(host, hostGeometry, desktopColour);
        arguments << QStringLiteral("/p") << QString::number(host);
        break;
    case View::Dialog:
        break;
    }
    const auto destroyHost = qScopeGuard([&] {
        if (host != XCB_NONE)
            m_x->destroy(host);
    });
    // Nothing of an earlier row is left where the view comes.
    QCOMPARE(whatIsSeen(m_screen->grab(hostGeometry)), Seen::Desktop);

    QProcess process;
    const ProcessStopper stopper(process);
    start(process, program, arguments);
    if (QTest::currentTestFailed())
        return;

    QByteArray log;
    int desktopCaptures = 0;
    QImage shot;
    QElapsedTimer stage;
    stage.start();
    // From the start to the first picture: the desktop, and nothing else, until the still.
    for (;;) {
        QElapsedTimer tick;
        tick.start();
        log += process.readAllStandardError();
        QVERIFY2(process.state() == QProcess::Running, "the program ended before it showed a picture");
        shot = capture(view, process);
        QVERIFY2(!shot.isNull(), "the view's part of the screen could not be read");
        const Seen seen = whatIsSeen(shot);
        if (seen == Seen::Black) {
            shot.save(keptName(QStringLiteral("black")));
            QFAIL(qPrintable(QStringLiteral("black in the view after %1 captures of the desktop, %2 ms after the start")
                                 .arg(desktopCaptures)
                                 .arg(stage.elapsed())));
        }
        if (seen == Seen::Picture)
            break;
        ++desktopCaptures;
        if (stage.elapsed() > scaledMs(startBoundMs))
            QFAIL(awaitedFailure("a picture in the view", startBoundMs).constData());
        QTest::qWait(qMax(1, captureIntervalMs - int(tick.elapsed())));
    }
    shot.save(keptName(QStringLiteral("first")));
    expectedStill(shot.size(), filter).save(keptName(QStringLiteral("expected")));
    qInfo("the first picture came after %d captures of the desktop, %lld ms after the start", desktopCaptures,
          stage.elapsed());
    // A start that showed the picture before the first capture proves nothing about black.
    QVERIFY2(desktopCaptures > 0, "the view was drawn before the first capture");
    const QString mismatch = stillMismatch(shot, filter);
    QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("the first picture is not the still: ") + mismatch));

    // On to the end of the fade: never black on the way.
    stage.restart();
    while (!log.contains(fadeEndedLine)) {
        QElapsedTimer tick;
        tick.start();
        QVERIFY2(process.state() == QProcess::Running, "the program ended before the scene was shown");
        shot = capture(view, process);
        const Seen seen = whatIsSeen(shot);
        if (seen != Seen::Picture) {
            shot.save(keptName(QStringLiteral("fading")));
            QFAIL(qPrintable(QStringLiteral("%1 in the view between the still and the end of the fade")
                                 .arg(QLatin1String(seenName(seen)))));
        }
        if (stage.elapsed() > scaledMs(startBoundMs)) {
            QFAIL(awaitedFailure(QByteArray("the end of the fade to the live scene in the frames' log, which says: ")
                                     + log.right(1500),
                                 startBoundMs)
                      .constData());
        }
        QTest::qWait(qMax(1, captureIntervalMs - int(tick.elapsed())));
        log += process.readAllStandardError();
    }
    const int shownAt = log.indexOf(liveShownLine);
    QVERIFY2(shownAt >= 0 && shownAt < log.indexOf(fadeEndedLine),
             "the fade ended before the live scene was shown, by the frames' log");

    // A live scene moves: a later capture differs from the one at the end of the fade.
    const QImage faded = capture(view, process);
    faded.save(keptName(QStringLiteral("faded")));
    const auto moved = [&] {
        shot = capture(view, process);
        return !shot.isNull() && !compareFrames(shot, faded, 8).samePicture();
    };
    TRY_VERIFY_WITHIN(moved(), startBoundMs, "the live scene moving after the fade");
    shot.save(keptName(QStringLiteral("live")));
    QCOMPARE(whatIsSeen(shot), Seen::Picture);
    QVERIFY2(process.state() == QProcess::Running, "the program ended while it showed the scene");
}

void TestFirstPicture::copyBeforeTheSceneIsReadyShowsTheStill_data()
{
    QTest::addColumn<QString>("color");
    QTest::newRow("cyan") << QString();
    QTest::newRow("#ff8000") << QStringLiteral("#ff8000");
}

// S pressed as soon as the saver's window is up copies what the window shows then: the still
// alone while the scene is not ready, and the log says so. Here (llvmpipe, 15 cores, idle or
// beside two busy programs) every row's copy came at opacity 1.00, the scene's code taking
// far longer to build than the key takes to arrive; the other branches are for a quicker
// driver, and keep the log and the picture telling the same story.
void TestFirstPicture::copyBeforeTheSceneIsReadyShowsTheStill()
{
    QFETCH(QString, color);
    const QColor filter = color.isEmpty() ? QColor(Qt::cyan) : QColor(color);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = installProgram(folder, color);
    QVERIFY(!program.isEmpty());
    // Without a window manager keys go to the window under the pointer.
    m_desktop->moveTo(m_screenRect.center());
    m_desktop->clearClipboard();

    QProcess saver;
    const ProcessStopper stopper(saver);
    start(saver, program, {QStringLiteral("/s")});
    if (QTest::currentTestFailed())
        return;
    TRY_VERIFY_WITHIN(!m_x->topLevelWindowsOf(saver.processId(), XServer::ViewableOnly).isEmpty(), startBoundMs,
                      "the saver's window");
    m_desktop->key(QStringLiteral("s"));

    QByteArray log;
    TRY_VERIFY_WITHIN((log += saver.readAllStandardError()).contains(copiedLine), startBoundMs,
                      "the copy in the frames' log");
    TRY_VERIFY_WITHIN(m_desktop->clipboardTargets().contains(QStringLiteral("image/png")), startBoundMs,
                      "a PNG image on the clipboard after S");
    const QImage copy = QImage::fromData(m_desktop->clipboard(QStringLiteral("image/png")), "PNG")
                            .convertToFormat(QImage::Format_RGB32);
    copy.save(keptName(QStringLiteral("copy")));
    QCOMPARE(copy.size(), m_screenRect.size());

    // The line just before the copy's own says how much of the still it shows.
    const int copiedAt = log.indexOf(copiedLine);
    const QRegularExpression opacityLine(
        QStringLiteral("tarvelin\\.frames: the copy shows the still picture at opacity (\\d\\.\\d\\d)\\n$"));
    const QRegularExpressionMatch match = opacityLine.match(QString::fromUtf8(log.left(copiedAt)));
    if (!match.hasMatch()) {
        // No still in the copy: by the log, the fade was over before it.
        qInfo("the copy shows the live scene alone");
        const int fadeEndedAt = log.indexOf(fadeEndedLine);
        QVERIFY2(fadeEndedAt >= 0 && fadeEndedAt < copiedAt,
                 "the copy shows no still, yet the log tells of no fade to the scene before it");
        QCOMPARE(whatIsSeen(copy), Seen::Picture);
    } else if (match.captured(1) == QLatin1String("1.00")) {
        qInfo("the copy shows the still alone");
        const QString mismatch = stillMismatch(copy, filter);
        QVERIFY2(mismatch.isEmpty(), qPrintable(QStringLiteral("the copy is not the still: ") + mismatch));
    } else {
        // Halfway through the fade, the still over the scene: both through the filter.
        qInfo("the copy shows the still at opacity %s", qPrintable(match.captured(1)));
        QCOMPARE(whatIsSeen(copy), Seen::Picture);
        QVERIFY2(shutPeak(copy, filter) <= 0, "the copy shows a channel that the filter shuts");
    }
    QVERIFY2(saver.state() == QProcess::Running, "the saver did not keep running after S");
}

QTEST_GUILESS_MAIN(TestFirstPicture)
#include "tst_firstpicture.moc"
