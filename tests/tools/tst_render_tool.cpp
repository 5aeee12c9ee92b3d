// The frame renderer's command line: its value formats, and the built tool run for real.
#include "BoundedWait.h"
#include "SnakeFrame.h"

#include <QTemporaryDir>
#include <QtTest>

// The size and filter tests call the parsers directly; the other two start the built tool as a
// separate process and judge it by its exit code and the file it writes.
class TestRenderTool : public QObject
{
    Q_OBJECT

private slots:
    void frameSize_data();
    void frameSize();
    void filter_data();
    void filter();
    void writesFrame();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
};

namespace {

// Returns the tool's exit code, or -1 if it overran its bound or did not exit normally. After an
// overrun the caller's output string is left unchanged.
int runRenderer(const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(TARVELIN_RENDER), arguments);
    if (!finishWithin(process, bounds::programMs)) {
        qWarning("tarvelin-render did not end within %g s", bounds::programMs / 1000.0);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Test data must be streamed in exactly the column's type, so this turns plain literals into the
// QStringList that the "arguments" column needs.
QStringList words(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

} // namespace

void TestRenderTool::frameSize_data()
{
    QTest::addColumn<QString>("text");
    // A default QSize is -1 by -1 and therefore invalid; it marks the texts that must be refused.
    // QSize(0, 108) could not serve as the mark, because Qt counts a zero side as valid.
    QTest::addColumn<QSize>("size");
    QTest::newRow("small") << "192x108" << QSize(192, 108);
    QTest::newRow("one pixel") << "1x1" << QSize(1, 1);
    QTest::newRow("full HD") << "1920x1080" << QSize(1920, 1080);
    QTest::newRow("zero width") << "0x108" << QSize();
    QTest::newRow("negative") << "-5x10" << QSize();
    QTest::newRow("capital X") << "192X108" << QSize();
    QTest::newRow("one number") << "192" << QSize();
    QTest::newRow("spaces") << "192 x 108" << QSize();
    QTest::newRow("empty") << "" << QSize();
}

void TestRenderTool::frameSize()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    const std::optional<QSize> parsed = parseFrameSize(text);
    QCOMPARE(parsed.has_value(), size.isValid());
    // A refused text has no value to read, and dereferencing an empty optional is undefined.
    if (parsed)
        QCOMPARE(*parsed, size);
}

// Both ends of the range, 0 and 1, are accepted. In the refused rows the three colours are mere
// fillers, as filter() returns before it compares them.
void TestRenderTool::filter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("red");
    QTest::addColumn<double>("green");
    QTest::addColumn<double>("blue");
    QTest::newRow("white") << "1,1,1" << true << 1.0 << 1.0 << 1.0;
    QTest::newRow("cyan") << "0,1,1" << true << 0.0 << 1.0 << 1.0;
    QTest::newRow("fractions") << "0.5,0.25,0" << true << 0.5 << 0.25 << 0.0;
    QTest::newRow("above one") << "1.5,0,0" << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("negative") << "-0.1,0,0" << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("two values") << "1,1" << false << 0.0 << 0.0 << 0.0;
    QTest::newRow("a word") << "red" << false << 0.0 << 0.0 << 0.0;
    // Comparisons with NaN are false, so a check that only asks whether a value is below 0 or
    // above 1 would let it through.
    QTest::newRow("not a number") << "nan,0,0" << false << 0.0 << 0.0 << 0.0;
}

void TestRenderTool::filter()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, red);
    QFETCH(double, green);
    QFETCH(double, blue);
    const std::optional<QColor> parsed = parseFilter(text);
    QCOMPARE(parsed.has_value(), valid);
    if (!parsed)
        return;
    // The colour keeps 16 bits a channel: close to the fraction, not exact.
    QVERIFY(qAbs(parsed->redF() - red) < 1e-4);
    // For example, 0.25 of 65535 is 16383.75, stored as 16384, which reads back as about 0.250004:
    // well inside the tolerance.
    QVERIFY(qAbs(parsed->greenF() - green) < 1e-4);
    QVERIFY(qAbs(parsed->blueF() - blue) < 1e-4);
}

void TestRenderTool::writesFrame()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("frame.png"));
    QString output;
    QCOMPARE(runRenderer({QStringLiteral("--size"), QStringLiteral("96x54"), QStringLiteral("--time"),
                          QStringLiteral("1.0"), QStringLiteral("--filter"), QStringLiteral("0,1,1"),
                          QStringLiteral("--out"), out},
                         &output),
             0);
    const QImage image(out);
    // The image is null when the file is absent or cannot be decoded; the tool's own output then
    // serves as the message.
    QVERIFY2(!image.isNull(), qPrintable(output));
    QCOMPARE(image.size(), QSize(96, 54));
    // The filter reached the shader: no red anywhere, some green.
    int green = 0;
    // The sum of green is needed because an entirely black frame would pass the check for red. It
    // cannot overflow: 96 * 54 * 255 is 1321920.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QCOMPARE(qRed(image.pixel(x, y)), 0);
            green += qGreen(image.pixel(x, y));
        }
    }
    QVERIFY(green > 0);
}

// Each row leaves out or spoils one thing, so a failure points at the check concerned. "x.png" is
// a placeholder that rejectsBadArguments() replaces.
void TestRenderTool::rejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no size") << words({"--time", "0", "--out", "x.png"});
    QTest::newRow("no time") << words({"--size", "8x8", "--out", "x.png"});
    QTest::newRow("no output") << words({"--size", "8x8", "--time", "0"});
    QTest::newRow("bad size") << words({"--size", "8by8", "--time", "0", "--out", "x.png"});
    QTest::newRow("bad time") << words({"--size", "8x8", "--time", "soon", "--out", "x.png"});
    // Qt's number parsing accepts "inf" as a double, so a successful conversion alone is not
    // enough to accept a time.
    QTest::newRow("time not finite") << words({"--size", "8x8", "--time", "inf", "--out", "x.png"});
    QTest::newRow("bad filter") << words({"--size", "8x8", "--time", "0", "--filter", "2,0,0", "--out", "x.png"});
    QTest::newRow("unknown option") << words({"--size", "8x8", "--time", "0", "--out", "x.png", "--fast"});
}

void TestRenderTool::rejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Moves the output into the temporary folder, so a run that is wrongly accepted leaves nothing
    // in the working folder and its file is found below. The "no output" row has no such argument,
    // and indexOf gives -1.
    const int outIndex = arguments.indexOf(QStringLiteral("x.png"));
    if (outIndex >= 0)
        arguments[outIndex] = dir.filePath(QStringLiteral("x.png"));
    QVERIFY(runRenderer(arguments) != 0);
    // Refusal must come without a trace: a nonzero exit code is not enough if a frame was still
    // written.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.png"))));
}

QTEST_MAIN(TestRenderTool)
#include "tst_render_tool.moc"
