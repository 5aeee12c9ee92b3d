#include "BoundedWait.h"
#include "LiveScene.h"
#include "QtSnake.h"
#include "QvFrameScaler.h"
#include "SnakeFrame.h"

#include "ChannelPeaks.h"
#include "FrameDifference.h"
#include "FramesLog.h"
#include "ProgramFiles.h"

#include <QtTest>

#include <array>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

class TestQtSnake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void colourFilterFromSettingsFile_data();
    void colourFilterFromSettingsFile();
    void eachChannelOfTheFilterReachesTheScene_data();
    void eachChannelOfTheFilterReachesTheScene();
    void saveSettingsWritesLowerCaseHex_data();
    void saveSettingsWritesLowerCaseHex();
    void setColorTouchesNoFile();
    void unchangedColourLeavesFileAsItIs_data();
    void unchangedColourLeavesFileAsItIs();
    void onlyRegularFilesAreUsed_data();
    void onlyRegularFilesAreUsed();
    void userFileIsReadFirstUntilProgramFolderTakesColour();
    void timeFromMilliseconds_data();
    void timeFromMilliseconds();
    void sameClockGivesSameTime();
    void animationFollowsTheClock_data();
    void animationFollowsTheClock();
    void sizeHintsFollowLogicalDpi();
    void frozenTimeDrawsFullSize();
    void copiedFrameNamesItsTime();

private:
    static QString iniPath();
    static QString userIniPath();
    static void writeIni(const QByteArray &content);
    static QByteArray readIni();
    // Whatever a case left in the settings file's place, file, link, pipe or folder.
    static void removeIni();

    QTemporaryDir m_configHome;
};

namespace {

// A view whose every frame seems to take a second.
class SlowView : public QtSnake
{
public:
    SlowView()
    {
        frameScaler()->setClock([now = 0.0]() mutable { return now += 1000.0; });
    }

    using QtSnake::frameScaler;
};


// A view on a clock the test dictates; frames take no time on it, so they are drawn at
// the window's full size once the scale has risen.
class ClockedView : public QtSnake
{
public:
    explicit ClockedView(const double *nowMs)
    {
        setClock([nowMs] { return *nowMs; });
    }

    using QtSnake::frameScaler;
};

} // namespace

QString TestQtSnake::iniPath()
{
    return settingsFile();
}

// The settings file in the user's own configuration folder, kept in a folder of the test's.
// The folder is Tarvelin's whatever the executable is called, this test's included.
QString TestQtSnake::userIniPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tarvelin/Tarvelin.ini");
}

void TestQtSnake::writeIni(const QByteArray &content)
{
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    // A modification time of its own, so that the views' QSettings never take this file for
    // an earlier one of the same size that it still holds in its cache.
    static int written = 0;
    QVERIFY(file.setFileTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)).addSecs(++written),
                             QFileDevice::FileModificationTime));
}

void TestQtSnake::removeIni()
{
    if (!QDir().rmdir(iniPath()))
        QFile::remove(iniPath());
}

QByteArray TestQtSnake::readIni()
{
    return fileContents(iniPath());
}

void TestQtSnake::initTestCase()
{
    QVERIFY(m_configHome.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
    QVERIFY(userIniPath().startsWith(m_configHome.path()));
}

void TestQtSnake::init()
{
    removeIni();
    QFile::remove(userIniPath());
}

void TestQtSnake::cleanupTestCase()
{
    removeIni();
}

void TestQtSnake::colourFilterFromSettingsFile_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QVector<int>>("rgb");

    QTest::newRow("no file: cyan") << false << QByteArray() << true << QVector<int>{0, 255, 255};
    QTest::newRow("#ff0000") << true << QByteArray("[General]\nColor=#ff0000\n") << true
                             << QVector<int>{255, 0, 0};
    QTest::newRow("colour name") << true << QByteArray("[General]\nColor=red\n") << true
                                 << QVector<int>{255, 0, 0};
    QTest::newRow("missing key") << true << QByteArray("[General]\nOther=1\n") << false
                                 << QVector<int>{0, 0, 0};
    QTest::newRow("not a colour") << true << QByteArray("[General]\nColor=snakeskin\n") << false
                                  << QVector<int>{0, 0, 0};
    QTest::newRow("empty file") << true << QByteArray() << false << QVector<int>{0, 0, 0};
}

// The filter is read once at construction and multiplies every pixel of the scene.
void TestQtSnake::colourFilterFromSettingsFile()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(QVector<int>, rgb);
    if (fileExists)
        writeIni(content);

    QtSnake view;
    QCOMPARE(view.color().isValid(), valid);
    QCOMPARE(QVector<int>({qRound(view.color().redF() * 255), qRound(view.color().greenF() * 255),
                           qRound(view.color().blueF() * 255)}),
             rgb);

    view.freezeTime(1.0f);
    view.resize(48, 32);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QImage frame = view.grabFramebuffer();
    QVERIFY(!frame.isNull());
    const ChannelPeaks peaks = channelPeaks(frame);
    const int brightest[3] = {peaks.red, peaks.green, peaks.blue};
    for (int channel = 0; channel < 3; ++channel) {
        if (rgb[channel] == 0)
            QCOMPARE(brightest[channel], 0);
        else
            QVERIFY2(brightest[channel] > 0, "a channel the filter lets through stays dark");
    }
}

void TestQtSnake::eachChannelOfTheFilterReachesTheScene_data()
{
    QTest::addColumn<QColor>("filter");
    // Green and blue differ in each, so a filter that reached the shader with two channels
    // exchanged would show.
    QTest::newRow("pure green") << QColor(0, 255, 0);
    QTest::newRow("pure blue") << QColor(0, 0, 255);
    QTest::newRow("orange #ff8000") << QColor(255, 128, 0);
    QTest::newRow("#4080c0, every channel its own") << QColor(64, 128, 192);
}

// Each channel of the picture is the unfiltered scene's channel times the filter's own: a
// channel the filter shuts stays dark everywhere, and the others keep their share.
void TestQtSnake::eachChannelOfTheFilterReachesTheScene()
{
    QFETCH(QColor, filter);
    static const char *const channelNames[3] = {"red", "green", "blue"};
    const auto channelsOf = [](QRgb pixel) { return std::array<int, 3>{qRed(pixel), qGreen(pixel), qBlue(pixel)}; };

    QtSnake view;
    view.freezeTime(1.0f);
    view.resize(48, 32);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setColor(Qt::white);
    const QImage unfiltered = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    view.setColor(filter);
    const QImage filtered = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!unfiltered.isNull() && filtered.size() == unfiltered.size());

    const std::array<int, 3> wanted = channelsOf(filter.rgb());
    std::array<int, 3> brightest = {0, 0, 0};
    for (int y = 0; y < filtered.height(); ++y) {
        for (int x = 0; x < filtered.width(); ++x) {
            const std::array<int, 3> scene = channelsOf(unfiltered.pixel(x, y));
            const std::array<int, 3> seen = channelsOf(filtered.pixel(x, y));
            for (int channel = 0; channel < 3; ++channel) {
                brightest[channel] = qMax(brightest[channel], seen[channel]);
                // Where the unfiltered scene is at full strength, the shader's colour may
                // have been brighter still before it was cut to 255.
                const bool exact = wanted[channel] == 0 || scene[channel] < 250;
                const int expected = qRound(scene[channel] * wanted[channel] / 255.0);
                if (exact && qAbs(seen[channel] - expected) > 2)
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2): %3 is %4 through %5, not %6 (%7 without the filter)")
                                         .arg(x).arg(y).arg(QLatin1String(channelNames[channel]))
                                         .arg(seen[channel]).arg(filter.name()).arg(expected).arg(scene[channel])));
            }
        }
    }
    for (int channel = 0; channel < 3; ++channel) {
        if (wanted[channel] != 0)
            QVERIFY2(brightest[channel] > 0, qPrintable(QStringLiteral("the %1 the filter lets through stays dark")
                                                            .arg(QLatin1String(channelNames[channel]))));
    }
}

void TestQtSnake::saveSettingsWritesLowerCaseHex_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("stored");
    QTest::newRow("mixed digits") << QColor(0xAB, 0xCD, 0xEF) << "#abcdef";
    QTest::newRow("alpha is dropped") << QColor(1, 2, 3, 4) << "#010203";
    QTest::newRow("invalid colour") << QColor() << "#000000";
}

// Without a file every save writes; what is read back is #rrggbb in lower case.
void TestQtSnake::saveSettingsWritesLowerCaseHex()
{
    QFETCH(QColor, color);
    QFETCH(QString, stored);

    QtSnake view;
    view.setColor(color);
    view.saveSettings();
    QCOMPARE(storedColor(iniPath()), stored);

    // And a new view reads back what was written.
    QtSnake reader;
    QCOMPARE(reader.color().name(), stored);
}

void TestQtSnake::setColorTouchesNoFile()
{
    {
        QtSnake view;
        view.setColor(Qt::red);
        QCOMPARE(view.color(), QColor(Qt::red));
    }
    QVERIFY2(!QFile::exists(iniPath()), "setColor or the destructor wrote a settings file");

    const QByteArray stored("[General]\nColor=#123456\n");
    writeIni(stored);
    {
        QtSnake view;
        view.setColor(Qt::blue);
    }
    QCOMPARE(readIni(), stored);
}

void TestQtSnake::unchangedColourLeavesFileAsItIs_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QColor>("other");

    QTest::newRow("comments") << QByteArray("; chosen on a rainy day\n[General]\n# my favourite\nColor=#ff0000\n")
                              << QColor(Qt::blue);
    QTest::newRow("colour name") << QByteArray("[General]\nColor=red\n") << QColor(Qt::blue);
    QTest::newRow("not a colour") << QByteArray("[General]\nColor=snakeskin\n") << QColor(Qt::blue);
    QTest::newRow("no key") << QByteArray("[General]\nOther=1\n") << QColor(Qt::blue);
    QTest::newRow("no section") << QByteArray("Color=#00ff00\n") << QColor(Qt::red);
    QTest::newRow("duplicate keys") << QByteArray("[General]\nColor=#ff0000\nColor=#0000ff\n") << QColor(Qt::green);
    QTest::newRow("UTF-16") << QByteArray("\xff\xfe[\0G\0e\0n\0e\0r\0a\0l\0]\0\n\0C\0o\0l\0o\0r\0=\0r\0e\0d\0\n\0", 38)
                            << QColor(Qt::blue);
    QTest::newRow("binary garbage") << QByteArray("\x00\x9f\xff[\x01=\x02\n\xc3\x28%%\x7f", 14) << QColor(Qt::blue);
}

// Saving an unchanged colour keeps the file byte for byte; another colour is written.
void TestQtSnake::unchangedColourLeavesFileAsItIs()
{
    QFETCH(QByteArray, content);
    QFETCH(QColor, other);
    writeIni(content);

    {
        QtSnake view;
        view.saveSettings();
    }
    QCOMPARE(readIni(), content);

    {
        QtSnake view;
        view.setColor(other);
        view.saveSettings();
    }
    QCOMPARE(storedColor(iniPath()), other.name());
    QtSnake reader;
    QCOMPARE(reader.color(), other);
}

enum class FileKind { Directory, Fifo, DanglingLink, DeviceLink, RegularLink };
Q_DECLARE_METATYPE(FileKind)

void TestQtSnake::onlyRegularFilesAreUsed_data()
{
    QTest::addColumn<FileKind>("kind");
    QTest::newRow("directory") << FileKind::Directory;
    QTest::newRow("named pipe") << FileKind::Fifo;
    QTest::newRow("dangling link") << FileKind::DanglingLink;
    QTest::newRow("link to a device node") << FileKind::DeviceLink;
    QTest::newRow("link to a regular file") << FileKind::RegularLink;
}

// Anything but a regular file is no file: not read, never written through; the colour
// goes to the user's own file instead. A link to a regular file is used and stays a link.
void TestQtSnake::onlyRegularFilesAreUsed()
{
    QFETCH(FileKind, kind);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QByteArray path = QFile::encodeName(iniPath());
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    const QByteArray regularContent("[General]\nColor=#ff0000\n");

    switch (kind) {
    case FileKind::Directory:
        QVERIFY(QDir().mkdir(iniPath()));
        break;
    case FileKind::Fifo:
        QCOMPARE(::mkfifo(path.constData(), 0666), 0);
        break;
    case FileKind::DanglingLink:
        QVERIFY(QFile::link(target, iniPath()));
        break;
    case FileKind::DeviceLink:
        // A node of the zero device of our own: replacing it harms nothing of the system's.
        QVERIFY2(::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0,
                 "cannot make a device node");
        QVERIFY(QFile::link(target, iniPath()));
        break;
    case FileKind::RegularLink: {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(regularContent);
        file.close();
        QVERIFY(QFile::link(target, iniPath()));
        break;
    }
    }
    const auto typeOf = [](const QByteArray &name) {
        struct stat status = {};
        return ::lstat(name.constData(), &status) == 0 ? int(status.st_mode & S_IFMT) : -1;
    };
    const int typeBefore = typeOf(path);
    const int targetTypeBefore = typeOf(QFile::encodeName(target));

    {
        QtSnake view;
        QCOMPARE(view.color(), kind == FileKind::RegularLink ? QColor(Qt::red) : QColor(Qt::cyan));
        view.setColor(Qt::blue);
        view.saveSettings();
    }
    QCOMPARE(typeOf(path), typeBefore);
    QCOMPARE(typeOf(QFile::encodeName(target)), targetTypeBefore);
    if (kind == FileKind::RegularLink) {
        QCOMPARE(storedColor(target), QStringLiteral("#0000ff"));
        QVERIFY(!QFile::exists(userIniPath()));
    } else {
        QCOMPARE(storedColor(userIniPath()), QStringLiteral("#0000ff"));
    }
    // The new file may share its size and second with the one QSettings still holds in its
    // cache; a time of its own makes the reader see the file on the disk.
    if (kind == FileKind::RegularLink) {
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadWrite));
        QVERIFY(written.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
    }
    QtSnake reader;
    QCOMPARE(reader.color(), QColor(Qt::blue));
}

// The user's own file holds a colour the program folder could not take; once the
// program folder takes a new colour, the user's file goes so that it hides nothing.
void TestQtSnake::userFileIsReadFirstUntilProgramFolderTakesColour()
{
    writeIni("[General]\nColor=#445566\n");
    QVERIFY(QDir().mkpath(QFileInfo(userIniPath()).path()));
    QSettings(userIniPath(), QSettings::IniFormat).setValue(QStringLiteral("Color"), QStringLiteral("#112233"));

    {
        QtSnake view;
        QCOMPARE(view.color(), QColor(0x11, 0x22, 0x33));
        view.saveSettings();
    }
    QCOMPARE(storedColor(userIniPath()), QStringLiteral("#112233"));
    QCOMPARE(storedColor(iniPath()), QStringLiteral("#445566"));

    {
        QtSnake view;
        view.setColor(QColor(0x77, 0x88, 0x99));
        view.saveSettings();
    }
    QCOMPARE(storedColor(iniPath()), QStringLiteral("#778899"));
    QVERIFY(!QFile::exists(userIniPath()));
    QtSnake reader;
    QCOMPARE(reader.color(), QColor(0x77, 0x88, 0x99));
}

void TestQtSnake::timeFromMilliseconds_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<double>("iTime");
    QTest::newRow("start") << qint64(0) << 0.0;
    QTest::newRow("one second") << qint64(1000) << 0.5;
    // The single-precision product, not the exact 1800.
    QTest::newRow("one hour") << qint64(3600000) << 1800.0001220703125;
}

void TestQtSnake::timeFromMilliseconds()
{
    QFETCH(qint64, milliseconds);
    QFETCH(double, iTime);
    QCOMPARE(double(QtSnake::timeFromMilliseconds(milliseconds)), iTime);
}

void TestQtSnake::sameClockGivesSameTime()
{
    // Beyond 2^24 ms the conversion to float rounds before the product is taken.
    QCOMPARE(QtSnake::timeFromMilliseconds(16777216), QtSnake::timeFromMilliseconds(16777217));
    QVERIFY(QtSnake::timeFromMilliseconds(16777216) < QtSnake::timeFromMilliseconds(16777218));
}

void TestQtSnake::animationFollowsTheClock_data()
{
    QTest::addColumn<double>("startMs");
    QTest::addColumn<double>("spanMs");
    QTest::addColumn<float>("iTime");
    QTest::newRow("two seconds from a clock at zero: tongue out") << 0.0 << 2000.0 << 1.0f;
    QTest::newRow("47.2 seconds from a clock that runs already") << 3.6e6 << 47200.0 << 23.6f;
}

// After a span of the view's clock the view draws the scene at half that span in seconds:
// the frame it draws is the frame pinned at that instant.
void TestQtSnake::animationFollowsTheClock()
{
    QFETCH(double, startMs);
    QFETCH(double, spanMs);
    QFETCH(float, iTime);

    double nowMs = startMs;
    ClockedView view(&nowMs);
    view.setColor(QColor::fromRgbF(1.0, 1.0, 1.0));
    view.resize(96, 54);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    WAIT_FOR_LIVE_SCENE(view);
    QTRY_COMPARE_WITH_TIMEOUT(view.frameScaler()->scale(), 1.0, scaledMs(bounds::programMs));

    nowMs = startMs + spanMs;
    const QImage frame = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const QImage expected = renderSnakeFrame(view.size(), iTime, view.color()).convertToFormat(QImage::Format_RGB32);
    // The instant a clock at twice the rate would give is another picture.
    const QImage twiceAsFast = renderSnakeFrame(view.size(), 2.0f * iTime, view.color());
    QVERIFY(twiceAsFast.convertToFormat(QImage::Format_RGB32) != expected);
    QCOMPARE(frame, expected);
}

void TestQtSnake::sizeHintsFollowLogicalDpi()
{
    QtSnake view;
    QVERIFY2(view.logicalDpiX() == 96 && view.logicalDpiY() == 96,
             "this test expects a display at 96 dots per inch");
    QCOMPARE(view.minimumSizeHint(), QSize(144, 96));
    QCOMPARE(view.sizeHint(), QSize(288, 192));
    QCOMPARE(view.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(view.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

// A pinned instant is drawn at the window's full size however slow frames are: the very
// picture the frame renderer made of it.
void TestQtSnake::frozenTimeDrawsFullSize()
{
    const QImage golden(QStringLiteral(TARVELIN_SOURCE_DIR "/tests/shaders/golden/scene-t1.png"));
    QVERIFY(!golden.isNull());
    SlowView view;
    view.setColor(QColor::fromRgbF(1.0, 1.0, 1.0));
    view.resize(golden.size());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE_WITH_TIMEOUT(view.frameScaler()->scale(), QvFrameScaler::floorScale, scaledMs(bounds::programMs));

    view.freezeTime(1.0f);
    const QImage frame = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    // Drawn at an eighth of each side, the frame would be far from the golden one.
    const FrameDifference difference = compareFrames(frame, golden.convertToFormat(QImage::Format_RGB32));
    QVERIFY2(difference.samePicture(), qPrintable(QStringLiteral("%1 pixels differ from the golden frame")
                                                      .arg(difference.pixelsOverTolerance)));
    QCOMPARE(frame, renderSnakeFrame(view.size(), 1.0f, view.color()).convertToFormat(QImage::Format_RGB32));
}

// The S key's copy says at which animation time it was drawn, to enough digits that a frame
// drawn at that time is the very same picture.
void TestQtSnake::copiedFrameNamesItsTime()
{
    FramesLog log;
    SlowView view;
    view.setColor(QColor::fromRgbF(1.0, 1.0, 1.0));
    view.resize(160, 90);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    WAIT_FOR_LIVE_SCENE(view);
    // The animation runs on the real clock; only the scaler's frames seem slow.
    QTest::qWait(50);
    const QImage copied = view.grabShownFrame().convertToFormat(QImage::Format_RGB32);

    static const QRegularExpression line(
        QStringLiteral("^copied a frame drawn at time=([0-9.e+-]+), scale ([0-9.]+): (\\d+)x(\\d+) of 160x90$"));
    QRegularExpressionMatch match;
    for (const QString &text : FramesLog::lines()) {
        if (text.startsWith(QLatin1String("copied")))
            match = line.match(text);
    }
    QVERIFY2(match.hasMatch(), qPrintable(FramesLog::lines().join(QLatin1Char('\n'))));
    const float iTime = match.captured(1).toFloat();
    QVERIFY(iTime > 0.0f);
    // The slow frames keep this view at its smallest scale: the copy is the stretched picture.
    QCOMPARE(match.captured(2), QStringLiteral("0.125"));
    QCOMPARE(QSize(match.captured(3).toInt(), match.captured(4).toInt()), QSize(20, 11));

    view.freezeTime(iTime);
    QCOMPARE(view.frameScaler()->scale(), QvFrameScaler::floorScale);
    // A frozen frame is drawn at full size; its reduction to the copy's scale and the copy
    // are drawn from the same instant, so the copy differs from the full frame only by scale.
    const QImage full = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(full, renderSnakeFrame(view.size(), iTime, view.color()).convertToFormat(QImage::Format_RGB32));
    const QImage drawnSmall = renderSnakeFrame(QSize(20, 11), iTime, view.color());
    const QImage stretched = drawnSmall.scaled(copied.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
    const FrameDifference difference = compareFrames(copied, stretched, 24);
    QVERIFY2(difference.samePicture(), qPrintable(QStringLiteral("%1 pixels differ from the reduced frame at %2")
                                                      .arg(difference.pixelsOverTolerance)
                                                      .arg(double(iTime))));
}

QTEST_MAIN(TestQtSnake)
#include "tst_qtsnake.moc"
