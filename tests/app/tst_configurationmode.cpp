// Configuration mode end to end: the real program, started as the screen-saver host
// starts it, on the test X server, driven with xdotool and looked at with import.
#include "BoundedWait.h"
#include "ChannelPeaks.h"
#include "ColourSwatch.h"
#include "DesktopProbe.h"
#include "ProgramFiles.h"

#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int startBoundMs = bounds::programMs;

QString keptScreenshotPath(const QString &mode)
{
    return keptPicturePath(QStringLiteral("%1-%2.png").arg(mode, QString::fromLatin1(QTest::currentDataTag())));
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

    const DesktopProbe desktop(qEnvironmentVariable("DISPLAY"));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = copyProgramInto(folder.path());
    QVERIFY(!program.isEmpty());
    const QString ini = settingsFile(folder.path());
    if (!fileColor.isNull())
        QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("Color"), fileColor);

    QProcess settings;
    desktop.start(settings, {QStringLiteral("/c")}, program);
    TRY_VERIFY_WITHIN(!desktop.visibleWindows(settings.processId()).isEmpty(), startBoundMs,
                      "the settings dialog");
    const qulonglong dialog = desktop.visibleWindows(settings.processId()).constFirst();
    QCOMPARE(desktop.title(dialog), QStringLiteral("Settings"));

    const QString shot = keptScreenshotPath(QStringLiteral("settings"));
    TRY_VERIFY_WITHIN(!swatchIn(desktop.screenshot(dialog, shot), QColor(stored), 40, 8).isNull(), startBoundMs,
                      "the colour button showing the loaded colour");

    desktop.focus(dialog);
    desktop.key(QStringLiteral("Escape"));
    QVERIFY2(waitForExit(settings, startBoundMs), "Escape did not end configuration mode");
    QCOMPARE(settings.exitStatus(), QProcess::NormalExit);
    QCOMPARE(settings.exitCode(), 0);
    // An unchanged colour keeps the file's own spelling of it.
    QCOMPARE(QColor(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("Color")).toString()).name(), stored);

    QProcess saver;
    desktop.start(saver, {QStringLiteral("/s")}, program);
    TRY_VERIFY_WITHIN(!desktop.visibleWindows(saver.processId()).isEmpty(), startBoundMs, "the saver window");
    const QString frame = keptScreenshotPath(QStringLiteral("saver"));
    TRY_VERIFY_WITHIN(drawnThroughFilter(desktop.screenshotOfScreen(frame), QColor(stored)), startBoundMs,
                      "the saver drawing through the stored colour filter");

    desktop.click();
    QVERIFY2(waitForExit(saver, startBoundMs), "a click did not end the saver");
    QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(saver.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestConfigurationMode)
#include "tst_configurationmode.moc"
