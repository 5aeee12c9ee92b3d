#include "QtSnake.h"
#include "QvFrameScaler.h"
#include "SnakeFrame.h"

#include "ChannelPeaks.h"

#include <QtTest>

class TestQtSnake : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void colourFilterFromSettingsFile_data();
    void colourFilterFromSettingsFile();
    void saveSettingsWritesLowerCaseHex_data();
    void saveSettingsWritesLowerCaseHex();
    void setColorTouchesNoFile();
    void timeFromMilliseconds_data();
    void timeFromMilliseconds();
    void sameClockGivesSameTime();
    void sizeHintsFollowLogicalDpi();
    void frozenTimeDrawsFullSize();

private:
    static QString iniPath();
    static void writeIni(const QByteArray &content);
    static QByteArray readIni();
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

} // namespace

QString TestQtSnake::iniPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvelin.ini");
}

void TestQtSnake::writeIni(const QByteArray &content)
{
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray TestQtSnake::readIni()
{
    QFile file(iniPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestQtSnake::init()
{
    QFile::remove(iniPath());
}

void TestQtSnake::cleanupTestCase()
{
    QFile::remove(iniPath());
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

void TestQtSnake::saveSettingsWritesLowerCaseHex_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("mixed digits") << QColor(0xAB, 0xCD, 0xEF) << QByteArray("[General]\nColor=#abcdef\n");
    QTest::newRow("alpha is dropped") << QColor(1, 2, 3, 4) << QByteArray("[General]\nColor=#010203\n");
    QTest::newRow("invalid colour") << QColor() << QByteArray("[General]\nColor=#000000\n");
}

void TestQtSnake::saveSettingsWritesLowerCaseHex()
{
    QFETCH(QColor, color);
    QFETCH(QByteArray, written);

    QtSnake view;
    view.setColor(color);
    view.saveSettings();
    QCOMPARE(readIni(), written);

    // And a new view reads back what was written.
    QtSnake reader;
    QCOMPARE(reader.color().name(), QString::fromLatin1(written.mid(16, 7)));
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
    QTRY_COMPARE(view.frameScaler()->scale(), QvFrameScaler::floorScale);

    view.freezeTime(1.0f);
    const QImage frame = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(frame, golden.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(frame, renderSnakeFrame(view.size(), 1.0f, view.color()).convertToFormat(QImage::Format_RGB32));
}

QTEST_MAIN(TestQtSnake)
#include "tst_qtsnake.moc"
