// Configuration mode end to end: the real program, started as the screen-saver host
// starts it, on the test X server, driven with xdotool and looked at with import.
#include "ChannelPeaks.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

constexpr int startBoundMs = 60000;

// Runs a helper tool to its end and returns what it printed, or nothing when it failed.
std::optional<QString> runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
}

template <typename Condition>
bool pollFor(int boundMs, Condition condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > boundMs)
            return false;
        QTest::qWait(200);
    }
    return true;
}

QString visibleWindowOf(const QProcess &process)
{
    QString window;
    pollFor(startBoundMs, [&] {
        window = runTool(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--pid"), QString::number(process.processId())})
                     .value_or(QString())
                     .section(QLatin1Char('\n'), 0, 0);
        return !window.isEmpty();
    });
    return window;
}

QImage screenshot(const QString &window, const QString &file)
{
    if (!runTool(QStringLiteral("import"), {QStringLiteral("-window"), window, file}))
        return QImage();
    return QImage(file);
}

// Screenshots stay beside the test for a person to look at.
QString keptScreenshotPath(const QString &mode)
{
    QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("%1-%2.png").arg(mode, tag));
}

// The swatch: a block of at least `width` pixels of exactly this colour in each of `rows` rows.
bool showsSwatch(const QImage &image, const QColor &color, int width = 40, int rows = 8)
{
    int rowsWithRun = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        int longest = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = image.pixelColor(x, y).rgb() == color.rgb() ? run + 1 : 0;
            longest = qMax(longest, run);
        }
        rowsWithRun += longest >= width;
    }
    return rowsWithRun >= rows;
}

// A frame drawn through the filter: no channel the filter removes, some it keeps.
bool drawnThroughFilter(const QImage &image, const QColor &filter)
{
    const ChannelPeaks found = channelPeaks(image);
    const int peaks[3] = {found.red, found.green, found.blue};
    const int kept[3] = {filter.red(), filter.green(), filter.blue()};
    bool anyKept = false;
    for (int channel = 0; channel < 3; ++channel) {
        if (kept[channel] == 0 && peaks[channel] != 0)
            return false;
        anyKept = anyKept || (kept[channel] != 0 && peaks[channel] > 0);
    }
    return anyKept;
}

} // namespace

class TestConfigurationMode : public QObject
{
    Q_OBJECT

private slots:
    void colorIsStoredAndUsedBySaver_data();
    void colorIsStoredAndUsedBySaver();
};

void TestConfigurationMode::colorIsStoredAndUsedBySaver_data()
{
    QTest::addColumn<QString>("fileColor");
    QTest::addColumn<QString>("stored");
    QTest::newRow("no settings file") << QString() << "#00ffff";
    QTest::newRow("colour name") << "red" << "#ff0000";
}

void TestConfigurationMode::colorIsStoredAndUsedBySaver()
{
    QFETCH(QString, fileColor);
    QFETCH(QString, stored);

    // A copy of its own, since the program keeps its settings beside the executable.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("Tarvelin"));
    QVERIFY(QFile::copy(QStringLiteral(TARVELIN_BINARY), program));
    const QString ini = folder.filePath(QStringLiteral("Tarvelin.ini"));
    if (!fileColor.isNull())
        QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("Color"), fileColor);

    QProcess settings;
    settings.start(program, {QStringLiteral("/c")});
    QVERIFY(settings.waitForStarted());
    const QString dialog = visibleWindowOf(settings);
    QVERIFY2(!dialog.isEmpty(), "the settings dialog did not appear");
    QCOMPARE(runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), dialog})
                 .value_or(QString()),
             QStringLiteral("Settings"));

    const QString shot = keptScreenshotPath(QStringLiteral("settings"));
    QVERIFY2(pollFor(startBoundMs, [&] { return showsSwatch(screenshot(dialog, shot), QColor(stored)); }),
             "the colour button does not show the loaded colour");

    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), dialog});
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY2(settings.waitForFinished(30000), "Escape did not end configuration mode");
    QCOMPARE(settings.exitStatus(), QProcess::NormalExit);
    QCOMPARE(settings.exitCode(), 0);
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("Color")).toString(), stored);

    QProcess saver;
    saver.start(program, {QStringLiteral("/s")});
    QVERIFY(saver.waitForStarted());
    QVERIFY2(!visibleWindowOf(saver).isEmpty(), "the saver window did not appear");
    const QString frame = keptScreenshotPath(QStringLiteral("saver"));
    QVERIFY2(pollFor(startBoundMs, [&] {
                 return drawnThroughFilter(screenshot(QStringLiteral("root"), frame), QColor(stored));
             }),
             "the saver does not draw through the stored colour filter");

    runTool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY2(saver.waitForFinished(30000), "a click did not end the saver");
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestConfigurationMode)
#include "tst_configurationmode.moc"
