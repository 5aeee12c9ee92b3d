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

QTEST_APPLESS_MAIN(TestScreenSaverMode)
#include "tst_screensavermode.moc"
