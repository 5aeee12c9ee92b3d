// Configuration mode end to end: the real program, started as the screen-saver host
// starts it, on the test X server, driven with xdotool and looked at with import.
#include "BoundedWait.h"
#include "ChannelPeaks.h"
#include "ColourSwatch.h"
#include "DesktopProbe.h"
#include "ProgramFiles.h"
#include "XServer.h"

#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int startBoundMs = bounds::programMs;

// One picture for each mode and data row, so rows do not overwrite each other: the row "colour
// name" in mode "saver" gives "saver-colour name.png". In a function without rows the part after
// the dash is empty.
QString keptScreenshotPath(const QString &mode)
{
    return keptPicturePath(QStringLiteral("%1-%2.png").arg(mode, QString::fromLatin1(QTest::currentDataTag())));
}

// A frame drawn through the filter: no channel the filter removes, some it keeps.
bool drawnThroughFilter(const QImage &image, const QColor &filter)
{
    // With the filter #ff0000, peaks of 200, 0, 0 pass and 200, 1, 0 fail, for a removed channel
    // must be exactly 0. A black picture fails as well, since no kept channel shows. With #00ffff,
    // green or blue alone is enough.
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

// Once a second while it draws, a view reports its frame rate in the frames log.
int frameReportsIn(const QByteArray &messages)
{
    // Callers pass all the output gathered so far, not just the latest piece, so a report split
    // between two reads is still counted once its second half arrives.
    return messages.count("frames/s");
}

// True once the program has gone a few report intervals without a report, within the bound.
bool fallsQuiet(QProcess &program, QByteArray &messages)
{
    // About three report intervals at one report a second, so a single late report is not taken
    // for quiet.
    constexpr int quietMs = 3000;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < bounds::programMs) {
        // Appends to the caller's buffer as it counts, so the caller can go on counting from there
        // afterwards.
        const int reports = frameReportsIn(messages += program.readAllStandardError());
        QElapsedTimer quiet;
        quiet.start();
        // Ends early when a report comes in; the outer loop then takes the new count and starts a
        // fresh quiet period. A report from before the view was covered therefore only delays the
        // answer.
        while (quiet.elapsed() < quietMs && frameReportsIn(messages += program.readAllStandardError()) == reports)
            QTest::qWait(100);
        if (frameReportsIn(messages) == reports)
            return true;
    }
    return false;
}

} // namespace

// Each test runs its own copy of the program in a temporary folder, so the settings file beside
// that copy belongs to the test alone.
class TestConfigurationMode : public QObject
{
    Q_OBJECT

private slots:
    void colorIsStoredAndUsedBySaver_data();
    void colorIsStoredAndUsedBySaver();
    void coveredDialogRestsItsPreview();
};

void TestConfigurationMode::colorIsStoredAndUsedBySaver_data()
{
    QTest::addColumn<QString>("fileColor");
    QTest::addColumn<QString>("stored");
    // A null colour means that no file is written beforehand. The default must still be in the
    // file after Escape: while no file was found, ColorSetting::store() does not take its early
    // return for an unchanged colour.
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
    // The temporary QSettings is destroyed at the end of this statement, which writes the file out
    // before the program starts and reads it.
    if (!fileColor.isNull())
        QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("Color"), fileColor);

    QProcess settings;
    desktop.start(settings, {QStringLiteral("/c")}, program);
    TRY_VERIFY_WITHIN(!desktop.visibleWindows(settings.processId()).isEmpty(), startBoundMs,
                      "the settings dialog");
    const qulonglong dialog = desktop.visibleWindows(settings.processId()).constFirst();
    QCOMPARE(desktop.title(dialog), QStringLiteral("Settings"));

    const QString shot = keptScreenshotPath(QStringLiteral("settings"));
    // The picture is taken anew on each try, because a window can be visible before its button is
    // painted.
    TRY_VERIFY_WITHIN(!swatchIn(desktop.screenshot(dialog, shot), QColor(stored), 40, 8).isNull(), startBoundMs,
                      "the colour button showing the loaded colour");

    // The key press names no window, so the dialog must have the focus first.
    desktop.focus(dialog);
    desktop.key(QStringLiteral("Escape"));
    QVERIFY2(waitForExit(settings, startBoundMs), "Escape did not end configuration mode");
    QCOMPARE(settings.exitStatus(), QProcess::NormalExit);
    QCOMPARE(settings.exitCode(), 0);
    // An unchanged colour keeps the file's own spelling of it.
    QCOMPARE(QColor(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("Color")).toString()).name(), stored);

    // The same copy of the program as before, so the saver finds the file the dialog left beside
    // it.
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

// Nobody sees the live preview of a dialog that other windows cover wholly: it draws no
// frames then, as the saver's windows draw none, and draws on once the dialog is uncovered.
void TestConfigurationMode::coveredDialogRestsItsPreview()
{
    const DesktopProbe desktop(qEnvironmentVariable("DISPLAY"));
    // The test's own connection to the X server, through which it makes the covering window.
    XServer x;
    QVERIFY(x.isValid());
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = copyProgramInto(folder.path());
    QVERIFY(!program.isEmpty());

    QProcess settings;
    QProcessEnvironment environment = desktop.environment();
    // SettingsFile reads the user's own file before the one beside the program; with both
    // variables pointing into the temporary folder, the real user's settings are neither read nor
    // changed.
    environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("home/config")));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvelin.frames.debug=true"));
    settings.setProcessEnvironment(environment);
    settings.start(program, {QStringLiteral("/c")});
    QVERIFY2(settings.waitForStarted(bounds::toolMs), qPrintable(settings.errorString()));
    const ProcessStopper stopSettings(settings);
    QByteArray messages;
    // Two reports show that the preview draws steadily; one could come from its first frames
    // alone.
    TRY_VERIFY_WITHIN(frameReportsIn(messages += settings.readAllStandardError()) >= 2, startBoundMs,
                      "the preview's reports of frames drawn");
    const QList<qulonglong> windows = desktop.visibleWindows(settings.processId());
    // Exactly one window, so covering the first one covers all that the program shows.
    QCOMPARE(windows.size(), 1);

    const xcb_window_t cover = x.newId();
    // Reaches 10 pixels past the dialog on every side: a dialog of 400 by 300 gets a cover of 420
    // by 320.
    x.createWindow(cover, desktop.geometry(windows.constFirst()).adjusted(-10, -10, 10, 10), 0x808080);
    QVERIFY2(fallsQuiet(settings, messages), "the preview kept drawing under the cover");

    x.destroy(cover);
    // The count so far is the baseline, as the buffer still holds the reports from before the
    // cover: after 5 of them, only a sixth shows that drawing has gone on.
    const int reports = frameReportsIn(messages);
    TRY_VERIFY_WITHIN(frameReportsIn(messages += settings.readAllStandardError()) > reports, startBoundMs,
                      "the preview drawing again once uncovered");

    desktop.focus(windows.constFirst());
    desktop.key(QStringLiteral("Escape"));
    QVERIFY2(waitForExit(settings, startBoundMs), "Escape did not end configuration mode");
    QCOMPARE(settings.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestConfigurationMode)
#include "tst_configurationmode.moc"
