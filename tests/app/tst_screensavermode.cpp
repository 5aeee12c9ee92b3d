/*
 * Checks how a command line becomes a mode, a preview handle, warnings and options for one run,
 * working on string lists with no application object. Rows built in the _data slots go to the slot
 * of the same name, which calls the function under test and compares its result with the row. The
 * letter rule, screenSaverMode and previewHandleText, is pinned with literal values first;
 * windowsFormsReadAsBefore then uses those two functions as the measure for readCommandLine, so it
 * is only as good as the tests before it. The slots share no state, and the window id that
 * XScreenSaver puts in the environment is passed in as a plain argument.
 */
#include "ScreenSaverMode.h"

#include <QtTest>

// Lets the enum travel in a QVariant, which is how QTest stores the cells that addColumn declares
// and QFETCH reads back. It has to stand before the first such use.
Q_DECLARE_METATYPE(ScreenSaverMode)

class TestScreenSaverMode : public QObject
{
    Q_OBJECT

private slots:
    // QTest finds the table of a test by name: the slot with _data added runs first, then the
    // plain slot once per row. Renaming one of a pair without the other cuts the test off from its
    // rows.
    void modeFromFirstArgument_data();
    void modeFromFirstArgument();
    void previewHandleIsTheSecondArgument();
    void xscreensaverCommandLine_data();
    void xscreensaverCommandLine();
    void windowsFormsReadAsBefore_data();
    void windowsFormsReadAsBefore();
    void windowIdTexts_data();
    void windowIdTexts();
    void helpAndVersion_data();
    void helpAndVersion();
    void optionsForThisRun_data();
    void optionsForThisRun();
    void usageNamesEveryOption();
    void toolkitSeesTheProgramNameAlone_data();
    void toolkitSeesTheProgramNameAlone();
};

// The rule these rows pin looks at the second character of the first argument after the program
// name, in either case: s gives Saver, p gives Preview, and the other rows end in Configuration.
void TestScreenSaverMode::modeFromFirstArgument_data()
{
    // Cells are streamed into a row in the order of these columns and with exactly these types; a
    // row that differs stops the test run instead of failing one comparison.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<ScreenSaverMode>("mode");

    const auto saver = ScreenSaverMode::Saver;
    const auto preview = ScreenSaverMode::Preview;
    const auto configuration = ScreenSaverMode::Configuration;
    const QString program = QStringLiteral("Tarvelin.scr");
    // Puts the program name at index 0, as in argv, so that the strings of a row begin at index 1,
    // where the mode is looked for.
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
    // Here x stands where a slash or dash would. The s after it still selects Saver, so the first
    // character has to be there but may be anything.
    QTest::newRow("xs, switch character not examined") << line({"xs"}) << saver;
    QTest::newRow("/s with trailing arguments") << line({"/s", "/p", "12"}) << saver;
    QTest::newRow("/p 1234") << line({"/p", "1234"}) << preview;
    QTest::newRow("/P 1234") << line({"/P", "1234"}) << preview;
    QTest::newRow("/p without handle") << line({"/p"}) << preview;
    // One character has no second one to read, so this must fall back to Configuration rather than
    // index past the end; the lone slash and the empty argument below guard the same edge.
    QTest::newRow("s alone is too short") << line({"s"}) << configuration;
    QTest::newRow("lone slash") << line({"/"}) << configuration;
    QTest::newRow("/c") << line({"/c"}) << configuration;
    QTest::newRow("/c:1234") << line({"/c:1234"}) << configuration;
    QTest::newRow("/a") << line({"/a"}) << configuration;
    QTest::newRow("empty argument") << line({""}) << configuration;
    QTest::newRow("no arguments") << QStringList{program} << configuration;
    // Without even a program name there is no index 1, nor an index 0, so the size has to be
    // checked before either is read.
    QTest::newRow("empty list") << QStringList() << configuration;
    // U+0218 lower-cases to U+0219, neither of which is s.
    QTest::newRow("letter above 255") << line({"/\xc8\x98"}) << configuration;
    // The bytes CE A3 are U+03A3, whose lower case is U+03C3. A comparison of whole characters
    // keeps it apart from s, however alike the sounds are.
    QTest::newRow("Greek sigma is not s") << line({"/\xce\xa3"}) << configuration;
}

void TestScreenSaverMode::modeFromFirstArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(ScreenSaverMode, mode);
    QCOMPARE(screenSaverMode(arguments), mode);
}

// The handle comes back as text, not as a number, and a /p with nothing after it gives an empty
// string instead of reading beyond the list.
void TestScreenSaverMode::previewHandleIsTheSecondArgument()
{
    const QString program = QStringLiteral("Tarvelin");
    QCOMPARE(previewHandleText({program, QStringLiteral("/p"), QStringLiteral("4660")}), QStringLiteral("4660"));
    QCOMPARE(previewHandleText({program, QStringLiteral("/p")}), QString());
}

namespace {

// Builds the argument list for the tables below with a program name at index 0. An empty brace
// list is allowed and gives the name alone, which is used both as the row with no arguments and as
// the expected result for the toolkit.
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
    // A null string stands for no window in the environment and for no handle in the result.
    // QString compares null and empty as equal, so the checks do not tell the two apart.
    const QString none;

    // The daemon: --root, and the window it made in the environment.
    QTest::newRow("--root in XScreenSaver's window (hex)")
        << commandLine({"--root"}) << QStringLiteral("0x200d9f") << preview << QStringLiteral("2100639") << false << 0;
    // 2100639 is 0x200d9f, so this row and the one before must end in the same handle: both
    // notations are brought to decimal text.
    QTest::newRow("-root in XScreenSaver's window (decimal)")
        << commandLine({"-root"}) << QStringLiteral("2100639") << preview << QStringLiteral("2100639") << false << 0;
    QTest::newRow("--root without XSCREENSAVER_WINDOW is full screen")
        << commandLine({"--root"}) << none << saver << none << false << 0;
    // The value is a single space. White space alone counts as not set and costs no warning, while
    // the word in the next row is a value that cannot be read and costs one.
    QTest::newRow("--root with an empty XSCREENSAVER_WINDOW is full screen")
        << commandLine({"--root"}) << QStringLiteral(" ") << saver << none << false << 0;
    QTest::newRow("--root with a XSCREENSAVER_WINDOW that is no id: full screen, said")
        << commandLine({"--root"}) << QStringLiteral("window") << saver << none << false << 1;
    // The settings app's preview: both, and its own window wins.
    QTest::newRow("--root --window-id, as the settings app's preview")
        << commandLine({"--root", "--window-id", "0x4A0003"}) << QStringLiteral("0x4a0003") << preview
        << QStringLiteral("4849667") << false << 0;
    // The two sources differ on purpose: 0x10 on the command line must give 16, where 32 would
    // show that the environment's 0x20 had won.
    QTest::newRow("--window-id wins over XSCREENSAVER_WINDOW")
        << commandLine({"--root", "--window-id", "0x10"}) << QStringLiteral("0x20") << preview << QStringLiteral("16")
        << false << 0;
    QTest::newRow("-window-id decimal, one dash") << commandLine({"-window-id", "4660"}) << none << preview
                                                   << QStringLiteral("4660") << false << 0;
    // A value that cannot be read still leaves the mode at Preview, with an empty handle and one
    // warning. In the next row the value is absent altogether, and --root then decides: Saver,
    // again with one warning.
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
    // --root is consumed as the value of --visual, so nothing asks for the full screen and the
    // mode stays Configuration. Read as an option it would give Saver.
    QTest::newRow("a value is never read as an option")
        << commandLine({"--visual", "--root"}) << none << configuration << none << false << 0;
    // By the letter rule the p in second place would mean Preview. Known option names therefore
    // have to be recognised before the letter rule is tried.
    QTest::newRow("-pair is an option, not the preview letter")
        << commandLine({"-pair"}) << none << configuration << none << false << 0;
    // What is not understood is said and ignored.
    QTest::newRow("unknown option is warned about, not fatal")
        << commandLine({"--root", "--zoom", "--wireframe"}) << none << saver << none << false << 2;
    QTest::newRow("a stray word is warned about")
        << commandLine({"--root", "extra"}) << none << saver << none << false << 1;
    QTest::newRow("two dashes and nothing known: the settings dialog")
        << commandLine({"--wireframe"}) << none << configuration << none << false << 1;
    // The toolkit's options are told and change nothing; their values go with them.
    QTest::newRow("-platform with its value") << commandLine({"--root", "-platform", "x"}) << none << saver << none
                                             << false << 1;
    // The same order matters for the toolkit's names: the letter rule alone would read -style as s
    // and start the saver.
    QTest::newRow("-style first: no letter rule") << commandLine({"-style", "fusion"}) << none << configuration
                                                  << none << false << 1;
    QTest::newRow("--reverse and -stylesheet") << commandLine({"--root", "--reverse", "-stylesheet", "a.qss"})
                                               << none << saver << none << false << 2;
    // Toolkit options are warned about even after a Windows form, whereas XScreenSaver's own
    // options after /s pass without a word, as windowsFormsReadAsBefore expects.
    QTest::newRow("/s followed by -platform: the saver, and said")
        << commandLine({"/s", "-platform", "x"}) << none << saver << none << false << 1;
    // The arguments are two toolkit options, -session and -qwindowgeometry, each with a value,
    // hence two warnings and not four.
    QTest::newRow("/c followed by -display and -session")
        << commandLine({"/c", "-session", "s1", "-qwindowgeometry", "1x1"}) << none << configuration << none << false
        << 2;
    // --fps is accepted without a warning but chooses no mode, so without --root or a window the
    // result is Configuration.
    QTest::newRow("--fps alone: the settings dialog") << commandLine({"--fps"}) << none << configuration << none
                                                      << false << 0;
    // Our own.
    QTest::newRow("--install-xscreensaver") << commandLine({"--install-xscreensaver"}) << none << configuration
                                            << none << true << 0;
    QTest::newRow("-install-xscreensaver after the display")
        << commandLine({"-display", ":3", "-install-xscreensaver"}) << none << configuration << none << true << 0;
    // --install is the beginning of --install-xscreensaver, so names have to match in full;
    // accepting prefixes would set joinXScreenSaver here.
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
    // The number of warnings is checked with QVERIFY2 so that a failure prints their texts, which
    // a comparison of two counts would not show.
    QVERIFY2(line.warnings.size() == warnings, qPrintable(line.warnings.join(QLatin1String(" | "))));
    // A %1 left in the text means that a message was built without its argument being filled in.
    for (const QString &warning : line.warnings)
        QVERIFY2(!warning.isEmpty() && !warning.contains(QLatin1String("%1")), qPrintable(warning));
}

// These rows carry no expected values, because the test works them out with the letter rule
// itself.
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
    // The options after /s must not be acted on: no Preview from --window-id, no handle 12 and no
    // warning.
    QTest::newRow("/s followed by XScreenSaver's options") << commandLine({"/s", "--window-id", "12"});
    QTest::newRow("-sync is no option of ours: the letter s") << commandLine({"-sync"});
    // Option names are not abbreviated. An unknown word with one dash falls to the letter rule
    // silently, unlike --wireframe in the table above, which is warned about.
    QTest::newRow("-r is not -root") << commandLine({"-r"});
    QTest::newRow("nothing") << commandLine({});
}

// The Windows host's forms give the mode and handle of the letter rule, and no warnings:
// XSCREENSAVER_WINDOW plays no part in them.
void TestScreenSaverMode::windowsFormsReadAsBefore()
{
    QFETCH(QStringList, arguments);
    // The environment value is set on purpose: if it leaked into a Windows form, the handle would
    // come out as 291, which is 0x123.
    const CommandLine line = readCommandLine(arguments, QStringLiteral("0x123"));
    QCOMPARE(line.mode, screenSaverMode(arguments));
    // Outside Preview the handle must be empty even when a second argument exists, as in the row
    // with /s --window-id 12.
    QCOMPARE(line.handleText,
             line.mode == ScreenSaverMode::Preview ? previewHandleText(arguments) : QString());
    QVERIFY(!line.joinXScreenSaver);
    QVERIFY(line.warnings.isEmpty());
}

// An empty result means that the text is no window id. Accepted forms come out as plain decimal
// digits, so 0x10 becomes 16.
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
    // C's number parsers take a leading sign, so this row and the next need the sign to be refused
    // separately.
    QTest::newRow("negative") << QStringLiteral("-5") << QString();
    QTest::newRow("plus sign") << QStringLiteral("+5") << QString();
    // The base follows from the 0x prefix alone; hex digits without it are not guessed at.
    QTest::newRow("hex digits without 0x") << QStringLiteral("1f") << QString();
    QTest::newRow("trailing letters") << QStringLiteral("12ab") << QString();
    // This is 2 to the power of 64, one more than an unsigned 64-bit number can hold. It must be
    // refused, not wrapped round to 0.
    QTest::newRow("beyond 64 bits") << QStringLiteral("0x10000000000000000") << QString();
}

void TestScreenSaverMode::windowIdTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, decimal);
    QCOMPARE(decimalWindowId(text), decimal);
}

// The toolkit is to be given the program name and nothing else, so that it cannot act on options
// which readCommandLine has already dealt with.
void TestScreenSaverMode::toolkitSeesTheProgramNameAlone_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("kept");

    const QStringList program = commandLine({});
    QTest::newRow("XScreenSaver's options") << commandLine({"--root", "--display", ":2"}) << program;
    QTest::newRow("geometry and visual, with their values")
        << commandLine({"--root", "--geometry", "10x10+5+5", "-visual", "0x21", "--fps"}) << program;
    QTest::newRow("a platform plugin that is not there") << commandLine({"/s", "-platform", "x"}) << program;
    QTest::newRow("style and reverse") << commandLine({"-style", "windows", "-reverse", "/c"}) << program;
    // Index 0 is kept without being examined, even where it looks like an option; /s behind it is
    // dropped.
    QTest::newRow("the program's own name, whatever it looks like")
        << QStringList{QStringLiteral("-geometry"), QStringLiteral("/s")} << QStringList{QStringLiteral("-geometry")};
    // With an argument count of 0 there is no name to keep, and the expected list shows that
    // Tarvelin is put in its place.
    QTest::newRow("no arguments at all") << QStringList() << QStringList{QStringLiteral("Tarvelin")};
}

void TestScreenSaverMode::toolkitSeesTheProgramNameAlone()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, kept);

    // Owns the characters that argv points to. It is filled completely before the pointers are
    // taken and must stay unchanged and alive until the last use of argv and toolkit.
    QVector<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes << argument.toLocal8Bit();
    QVector<char *> argv;
    for (QByteArray &argument : bytes)
        argv << argument.data();
    // A C argv ends with a null pointer that its count leaves out, so the calls below pass the
    // size of arguments, not of argv.
    argv << nullptr;

    const std::vector<char *> toolkit = toolkitArguments(int(arguments.size()), argv.data());
    // Must come before back(), which is undefined on an empty vector; a failing QVERIFY leaves the
    // function here.
    QVERIFY(!toolkit.empty());
    QCOMPARE(toolkit.back(), nullptr);
    QStringList seen;
    // Stops before the closing null pointer. Adding 1 to i, rather than taking 1 from the unsigned
    // size, cannot wrap round.
    for (std::size_t i = 0; i + 1 < toolkit.size(); ++i)
        seen << QString::fromLocal8Bit(toolkit[i]);
    QCOMPARE(seen, kept);
    // Called after toolkitArguments, so it shows both that argumentList gives back the full list
    // and that the caller's argv was not cut down on the way.
    QCOMPARE(argumentList(int(arguments.size()), argv.data()), arguments);
}

void TestScreenSaverMode::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");

    QTest::newRow("--help") << commandLine({"--help"}) << true << false;
    QTest::newRow("-help") << commandLine({"-help"}) << true << false;
    QTest::newRow("-h") << commandLine({"-h"}) << true << false;
    QTest::newRow("--h") << commandLine({"--h"}) << true << false;
    QTest::newRow("--version") << commandLine({"--version"}) << false << true;
    QTest::newRow("-version") << commandLine({"-version"}) << false << true;
    QTest::newRow("after other options") << commandLine({"--root", "--fps", "--help"}) << true << false;
    // The two flags are independent: asking for both sets both, and the choice between them is
    // left to whoever reads the result.
    QTest::newRow("both") << commandLine({"--version", "--help"}) << true << true;
    // The Windows forms keep their letter rule.
    QTest::newRow("/h is the settings dialog") << commandLine({"/h"}) << false << false;
    QTest::newRow("-v is the settings dialog") << commandLine({"-v"}) << false << false;
    // Once /s has settled the form, --help is neither obeyed nor warned about.
    QTest::newRow("/s --help: the saver") << commandLine({"/s", "--help"}) << false << false;
}

void TestScreenSaverMode::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, help);
    QFETCH(bool, version);
    const CommandLine line = readCommandLine(arguments, QString());
    QCOMPARE(line.help, help);
    QCOMPARE(line.version, version);
    QVERIFY2(line.warnings.isEmpty(), qPrintable(line.warnings.join(QLatin1String(" | "))));
}

void TestScreenSaverMode::optionsForThisRun_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QColor>("filter");
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("showFrameRate");
    QTest::addColumn<int>("warnings");

    // An invalid QColor means that the command line names no filter. It is also the expected
    // result when a filter was named but not understood, with the warning as the only difference.
    const QColor fromSettings;
    QTest::newRow("none") << commandLine({"--root"}) << fromSettings << 1.0 << false << 0;
    QTest::newRow("a named filter") << commandLine({"--root", "--filter", "red"}) << QColor(Qt::red) << 1.0 << false
                                    << 0;
    // Names are matched whatever their case. Amber is no colour name that QColor knows, so it has
    // to come from the program's own list.
    QTest::newRow("a named filter, any case, one dash")
        << commandLine({"-root", "-filter", "Amber"}) << QColor(0xff, 0xbf, 0x00) << 1.0 << false << 0;
    QTest::newRow("white: the scene as it is") << commandLine({"--root", "--filter", "white"}) << QColor(Qt::white)
                                               << 1.0 << false << 0;
    QTest::newRow("#rrggbb") << commandLine({"--root", "--filter", "#12a4Ef"}) << QColor(0x12, 0xa4, 0xef) << 1.0
                             << false << 0;
    QTest::newRow("a filter that names nothing") << commandLine({"--root", "--filter", "plaid"}) << fromSettings
                                                 << 1.0 << false << 1;
    // QColor's own parser reads #f00 as red, so handing it the text unchecked would break this
    // row: six digits are required.
    QTest::newRow("short hex is no filter") << commandLine({"--root", "--filter", "#f00"}) << fromSettings << 1.0
                                            << false << 1;
    QTest::newRow("speed") << commandLine({"--root", "--speed", "2.5"}) << fromSettings << 2.5 << false << 0;
    QTest::newRow("the slowest") << commandLine({"--root", "-speed", "0.25"}) << fromSettings << 0.25 << false << 0;
    // A number outside 0.25 to 4 is moved to the nearer end with a warning, so 10 becomes 4 and
    // 0.01 becomes 0.25. Zero is not treated as merely too slow: it gives the default 1.0.
    QTest::newRow("too fast: the fastest, said") << commandLine({"--root", "--speed", "10"}) << fromSettings << 4.0
                                                 << false << 1;
    QTest::newRow("too slow: the slowest, said") << commandLine({"--root", "--speed", "0.01"}) << fromSettings
                                                 << 0.25 << false << 1;
    QTest::newRow("zero is no speed") << commandLine({"--root", "--speed", "0"}) << fromSettings << 1.0 << false << 1;
    QTest::newRow("a word is no speed") << commandLine({"--root", "--speed", "fast"}) << fromSettings << 1.0 << false
                                        << 1;
    // Comparisons with NaN are false, so a range check made of comparisons alone can let it
    // through. It must be refused like a word, giving 1.0 and one warning.
    QTest::newRow("not a number") << commandLine({"--root", "--speed", "nan"}) << fromSettings << 1.0 << false << 1;
    QTest::newRow("--fps") << commandLine({"--root", "--fps"}) << fromSettings << 1.0 << true << 0;
    QTest::newRow("the last of --fps and --no-fps") << commandLine({"--root", "--fps", "--no-fps"}) << fromSettings
                                                    << 1.0 << false << 0;
    // Green here is Qt::green, 00ff00. QColor's named colour green is the darker 008000, so the
    // name has to be looked up in the program's own list.
    QTest::newRow("as the settings app passes all three")
        << commandLine({"--root", "--filter", "green", "--speed", "0.5", "--fps"}) << QColor(Qt::green) << 0.5
        << true << 0;
    QTest::newRow("the Windows form takes none") << commandLine({"/s", "--filter", "red", "--fps"}) << fromSettings
                                                 << 1.0 << false << 0;
}

void TestScreenSaverMode::optionsForThisRun()
{
    QFETCH(QStringList, arguments);
    QFETCH(QColor, filter);
    QFETCH(double, speed);
    QFETCH(bool, showFrameRate);
    QFETCH(int, warnings);
    const CommandLine line = readCommandLine(arguments, QString());
    QCOMPARE(line.filter, filter);
    // For doubles QCOMPARE allows a tiny relative difference, so the result need not match bit for
    // bit.
    QCOMPARE(line.speed, speed);
    QCOMPARE(line.showFrameRate, showFrameRate);
    QVERIFY2(line.warnings.size() == warnings, qPrintable(line.warnings.join(QLatin1String(" | "))));
}

// What --help prints names every option the program reads, and every named filter.
void TestScreenSaverMode::usageNamesEveryOption()
{
    const QString usage = usageText(QStringLiteral("tarvelin"));
    QVERIFY(usage.startsWith(QLatin1String("Usage: tarvelin ")));
    // This list is kept by hand: a new option has to be added here before the test can notice that
    // it is absent from the usage text.
    for (const char *option : {"/s", "/p HANDLE", "/c", "--root", "--window-id", "--display", "--filter", "--speed",
                               "--fps", "--no-fps", "--install-xscreensaver", "--help", "--version"})
        QVERIFY2(usage.contains(QLatin1String(option)), option);
    // The filters come from the program's table, so a new entry is covered without a change here:
    // its name must appear in the text and filterNamed must turn it into a valid colour.
    for (const NamedFilter &filter : namedFilters) {
        QVERIFY2(usage.contains(QLatin1String(filter.name)), filter.name);
        QVERIFY(filterNamed(QLatin1String(filter.name)).isValid());
    }
    // Holds the text to 80 columns, so a long option or filter description has to be wrapped.
    for (const QString &line : usage.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(line));
    const QString version = versionText(QStringLiteral("tarvelin"));
    // The line break follows the third number directly, so the first line is the name and a
    // three-part version with nothing after it.
    QVERIFY2(QRegularExpression(QStringLiteral("^tarvelin \\d+\\.\\d+\\.\\d+\n")).match(version).hasMatch(),
             qPrintable(version));
    // QT_VERSION_STR is the Qt this test was compiled with, not the one loaded at run time, which
    // qVersion() would report.
    QVERIFY2(version.contains(QLatin1String(QT_VERSION_STR)), qPrintable(version));
}

// Runs the slots without creating any application object, so the functions tested here have to
// work before one exists.
QTEST_APPLESS_MAIN(TestScreenSaverMode)
#include "tst_screensavermode.moc"
