#include "ScreenSaverMode.h"

#include <QtTest>

Q_DECLARE_METATYPE(ScreenSaverMode)

class TestScreenSaverMode : public QObject
{
    Q_OBJECT

private slots:
    void modeFromFirstArgument_data();
    void modeFromFirstArgument();
    void previewHandleIsTheSecondArgument();
    void xscreensaverCommandLine_data();
    void xscreensaverCommandLine();
    void windowsFormsReadAsBefore_data();
    void windowsFormsReadAsBefore();
    void windowIdTexts_data();
    void windowIdTexts();
    void toolkitSeesNoGeometryOrVisual_data();
    void toolkitSeesNoGeometryOrVisual();
};

void TestScreenSaverMode::modeFromFirstArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<ScreenSaverMode>("mode");

    const auto saver = ScreenSaverMode::Saver;
    const auto preview = ScreenSaverMode::Preview;
    const auto configuration = ScreenSaverMode::Configuration;
    const QString program = QStringLiteral("Tarvelin.scr");
    auto line = [&](std::initializer_list<const char *> arguments) {
        QStringList list{program};
        for (const char *argument : arguments)
            list << QString::fromUtf8(argument);
        return list;
    };

    QTest::newRow("/s") << line({"/s"}) << saver;
    QTest::newRow("/S") << line({"/S"}) << saver;
    QTest::newRow("-s") << line({"-s"}) << saver;
    QTest::newRow("/saver") << line({"/saver"}) << saver;
    QTest::newRow("xs, switch character not examined") << line({"xs"}) << saver;
    QTest::newRow("/s with trailing arguments") << line({"/s", "/p", "12"}) << saver;
    QTest::newRow("/p 1234") << line({"/p", "1234"}) << preview;
    QTest::newRow("/P 1234") << line({"/P", "1234"}) << preview;
    QTest::newRow("/p without handle") << line({"/p"}) << preview;
    QTest::newRow("s alone is too short") << line({"s"}) << configuration;
    QTest::newRow("lone slash") << line({"/"}) << configuration;
    QTest::newRow("/c") << line({"/c"}) << configuration;
    QTest::newRow("/c:1234") << line({"/c:1234"}) << configuration;
    QTest::newRow("/a") << line({"/a"}) << configuration;
    QTest::newRow("empty argument") << line({""}) << configuration;
    QTest::newRow("no arguments") << QStringList{program} << configuration;
    QTest::newRow("empty list") << QStringList() << configuration;
    // U+0218 lower-cases to U+0219, neither of which is s.
    QTest::newRow("letter above 255") << line({"/\xc8\x98"}) << configuration;
    QTest::newRow("Greek sigma is not s") << line({"/\xce\xa3"}) << configuration;
}

void TestScreenSaverMode::modeFromFirstArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(ScreenSaverMode, mode);
    QCOMPARE(screenSaverMode(arguments), mode);
}

void TestScreenSaverMode::previewHandleIsTheSecondArgument()
{
    const QString program = QStringLiteral("Tarvelin");
    QCOMPARE(previewHandleText({program, QStringLiteral("/p"), QStringLiteral("4660")}), QStringLiteral("4660"));
    QCOMPARE(previewHandleText({program, QStringLiteral("/p")}), QString());
}

namespace {

QStringList commandLine(std::initializer_list<const char *> arguments)
{
    QStringList list{QStringLiteral("tarvelin")};
    for (const char *argument : arguments)
        list << QString::fromUtf8(argument);
    return list;
}

} // namespace

void TestScreenSaverMode::xscreensaverCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("xscreensaverWindow");
    QTest::addColumn<ScreenSaverMode>("mode");
    QTest::addColumn<QString>("handleText");
    QTest::addColumn<bool>("joinXScreenSaver");
    QTest::addColumn<int>("warnings");

    const auto saver = ScreenSaverMode::Saver;
    const auto preview = ScreenSaverMode::Preview;
    const auto configuration = ScreenSaverMode::Configuration;
    const QString none;

    // The daemon: --root, and the window it made in the environment.
    QTest::newRow("--root in XScreenSaver's window (hex)")
        << commandLine({"--root"}) << QStringLiteral("0x200d9f") << preview << QStringLiteral("2100639") << false << 0;
    QTest::newRow("-root in XScreenSaver's window (decimal)")
        << commandLine({"-root"}) << QStringLiteral("2100639") << preview << QStringLiteral("2100639") << false << 0;
    QTest::newRow("--root without XSCREENSAVER_WINDOW is full screen")
        << commandLine({"--root"}) << none << saver << none << false << 0;
    QTest::newRow("--root with an empty XSCREENSAVER_WINDOW is full screen")
        << commandLine({"--root"}) << QStringLiteral(" ") << saver << none << false << 0;
    QTest::newRow("--root with a XSCREENSAVER_WINDOW that is no id: full screen, said")
        << commandLine({"--root"}) << QStringLiteral("window") << saver << none << false << 1;
    // The settings app's preview: both, and its own window wins.
    QTest::newRow("--root --window-id, as the settings app's preview")
        << commandLine({"--root", "--window-id", "0x4A0003"}) << QStringLiteral("0x4a0003") << preview
        << QStringLiteral("4849667") << false << 0;
    QTest::newRow("--window-id wins over XSCREENSAVER_WINDOW")
        << commandLine({"--root", "--window-id", "0x10"}) << QStringLiteral("0x20") << preview << QStringLiteral("16")
        << false << 0;
    QTest::newRow("-window-id decimal, one dash") << commandLine({"-window-id", "4660"}) << none << preview
                                                   << QStringLiteral("4660") << false << 0;
    QTest::newRow("--window-id that is no id names no window")
        << commandLine({"--window-id", "host"}) << none << preview << none << false << 1;
    QTest::newRow("--window-id without its value")
        << commandLine({"--root", "--window-id"}) << none << saver << none << false << 1;
    // Every program's options, each taking its value where it has one.
    QTest::newRow("common options accepted")
        << commandLine({"--root", "--fps", "--no-fps", "--mono", "--install", "--noinstall", "--pair", "--visual",
                        "default", "--display", ":1", "--geometry", "640x480+0+0"})
        << QStringLiteral("0x21") << preview << QStringLiteral("33") << false << 0;
    QTest::newRow("common options with one dash")
        << commandLine({"-fps", "-mono", "-visual", "0x21", "-geometry", "10x10", "-pair", "-root"}) << none << saver
        << none << false << 0;
    QTest::newRow("a value is never read as an option")
        << commandLine({"--visual", "--root"}) << none << configuration << none << false << 0;
    QTest::newRow("-pair is an option, not the preview letter")
        << commandLine({"-pair"}) << none << configuration << none << false << 0;
    // What is not understood is said and ignored.
    QTest::newRow("unknown option is warned about, not fatal")
        << commandLine({"--root", "--speed", "--wireframe"}) << none << saver << none << false << 2;
    QTest::newRow("a stray word is warned about")
        << commandLine({"--root", "extra"}) << none << saver << none << false << 1;
    QTest::newRow("two dashes and nothing known: the settings dialog")
        << commandLine({"--help"}) << none << configuration << none << false << 1;
    QTest::newRow("--fps alone: the settings dialog") << commandLine({"--fps"}) << none << configuration << none
                                                      << false << 0;
    // Our own.
    QTest::newRow("--install-xscreensaver") << commandLine({"--install-xscreensaver"}) << none << configuration
                                            << none << true << 0;
    QTest::newRow("-install-xscreensaver after the display")
        << commandLine({"-display", ":3", "-install-xscreensaver"}) << none << configuration << none << true << 0;
    QTest::newRow("--install is XScreenSaver's colormap option, not ours")
        << commandLine({"--install"}) << none << configuration << none << false << 0;
}

void TestScreenSaverMode::xscreensaverCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, xscreensaverWindow);
    QFETCH(ScreenSaverMode, mode);
    QFETCH(QString, handleText);
    QFETCH(bool, joinXScreenSaver);
    QFETCH(int, warnings);

    const CommandLine line = readCommandLine(arguments, xscreensaverWindow);
    QCOMPARE(line.mode, mode);
    QCOMPARE(line.handleText, handleText);
    QCOMPARE(line.joinXScreenSaver, joinXScreenSaver);
    QVERIFY2(line.warnings.size() == warnings, qPrintable(line.warnings.join(QLatin1String(" | "))));
    for (const QString &warning : line.warnings)
        QVERIFY2(!warning.isEmpty() && !warning.contains(QLatin1String("%1")), qPrintable(warning));
}

void TestScreenSaverMode::windowsFormsReadAsBefore_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("/s") << commandLine({"/s"});
    QTest::newRow("-s") << commandLine({"-s"});
    QTest::newRow("-saver") << commandLine({"-saver"});
    QTest::newRow("/p 1234") << commandLine({"/p", "1234"});
    QTest::newRow("-p with a hex-looking handle") << commandLine({"-p", "0x10"});
    QTest::newRow("/p without handle") << commandLine({"/p"});
    QTest::newRow("/c") << commandLine({"/c"});
    QTest::newRow("/c:1234") << commandLine({"/c:1234"});
    QTest::newRow("/s followed by XScreenSaver's options") << commandLine({"/s", "--window-id", "12"});
    QTest::newRow("-sync is no option of ours: the letter s") << commandLine({"-sync"});
    QTest::newRow("-r is not -root") << commandLine({"-r"});
    QTest::newRow("nothing") << commandLine({});
}

// The Windows host's forms give the mode and handle of the letter rule, and no warnings:
// XSCREENSAVER_WINDOW plays no part in them.
void TestScreenSaverMode::windowsFormsReadAsBefore()
{
    QFETCH(QStringList, arguments);
    const CommandLine line = readCommandLine(arguments, QStringLiteral("0x123"));
    QCOMPARE(line.mode, screenSaverMode(arguments));
    QCOMPARE(line.handleText,
             line.mode == ScreenSaverMode::Preview ? previewHandleText(arguments) : QString());
    QVERIFY(!line.joinXScreenSaver);
    QVERIFY(line.warnings.isEmpty());
}

void TestScreenSaverMode::windowIdTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decimal");

    QTest::newRow("hex, lower case") << QStringLiteral("0x200d9f") << QStringLiteral("2100639");
    QTest::newRow("hex, upper case") << QStringLiteral("0X200D9F") << QStringLiteral("2100639");
    QTest::newRow("decimal") << QStringLiteral("4660") << QStringLiteral("4660");
    QTest::newRow("white space around") << QStringLiteral(" 0x10 ") << QStringLiteral("16");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("0x alone") << QStringLiteral("0x") << QString();
    QTest::newRow("negative") << QStringLiteral("-5") << QString();
    QTest::newRow("plus sign") << QStringLiteral("+5") << QString();
    QTest::newRow("hex digits without 0x") << QStringLiteral("1f") << QString();
    QTest::newRow("trailing letters") << QStringLiteral("12ab") << QString();
    QTest::newRow("beyond 64 bits") << QStringLiteral("0x10000000000000000") << QString();
}

void TestScreenSaverMode::windowIdTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, decimal);
    QCOMPARE(decimalWindowId(text), decimal);
}

void TestScreenSaverMode::toolkitSeesNoGeometryOrVisual_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("nothing to drop") << commandLine({"--root", "--display", ":2"})
                                     << commandLine({"--root", "--display", ":2"});
    QTest::newRow("geometry and visual, with their values")
        << commandLine({"--root", "--geometry", "10x10+5+5", "-visual", "0x21", "--fps"})
        << commandLine({"--root", "--fps"});
    QTest::newRow("-geometry without a value at the end") << commandLine({"/s", "-geometry"}) << commandLine({"/s"});
    QTest::newRow("the program's own name is never dropped")
        << QStringList{QStringLiteral("-geometry"), QStringLiteral("/s")}
        << QStringList{QStringLiteral("-geometry"), QStringLiteral("/s")};
}

void TestScreenSaverMode::toolkitSeesNoGeometryOrVisual()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, kept);

    QVector<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes << argument.toLocal8Bit();
    QVector<char *> argv;
    for (QByteArray &argument : bytes)
        argv << argument.data();
    argv << nullptr;

    const std::vector<char *> toolkit = toolkitArguments(int(arguments.size()), argv.data());
    QVERIFY(!toolkit.empty());
    QCOMPARE(toolkit.back(), nullptr);
    QStringList seen;
    for (std::size_t i = 0; i + 1 < toolkit.size(); ++i)
        seen << QString::fromLocal8Bit(toolkit[i]);
    QCOMPARE(seen, kept);
    QCOMPARE(argumentList(int(arguments.size()), argv.data()), arguments);
}

QTEST_APPLESS_MAIN(TestScreenSaverMode)
#include "tst_screensavermode.moc"
