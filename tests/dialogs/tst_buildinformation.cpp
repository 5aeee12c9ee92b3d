// The build date read from the compiler's date text, and the date and system lines.
#include "QtSettings.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <QThread>
#include <QtTest>

// Checks three texts of QtSettings: the build date parsed from a __DATE__ style string, the
// sentence that tells how long ago that was, and the line about the system. The parser and the
// sentence are driven by tables that pass in the text, the dates and the locale, so their results
// do not depend on the day of the run. The build's own date and the system line are compared with
// what the compiler and Qt report. The sentence takes its locale from the application-wide
// default, which is why cleanup() restores that after each row.
class TestBuildInformation : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void buildDateFromText_data();
    void buildDateFromText();
    void buildDateOfThisBuild();
    void dateLine_data();
    void dateLine();
    void systemLine();
};

void TestBuildInformation::cleanup()
{
    // dateLine() changes the default locale for each row; without this reset the French one would
    // carry over into whatever runs next.
    QLocale::setDefault(QLocale::system());
}

void TestBuildInformation::buildDateFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("one-digit day after two spaces") << QStringLiteral("Nov  4 2020") << QDate(2020, 11, 4);
    QTest::newRow("two-digit day") << QStringLiteral("Dec 25 2019") << QDate(2019, 12, 25);
    QTest::newRow("first month") << QStringLiteral("Jan  1 2021") << QDate(2021, 1, 1);
    QTest::newRow("leap day") << QStringLiteral("Feb 29 2024") << QDate(2024, 2, 29);
    // A null date as the expected value means that the text must be refused, not moved to a nearby
    // day such as 1 March.
    QTest::newRow("no leap day") << QStringLiteral("Feb 29 2023") << QDate();
    QTest::newRow("day beyond the month") << QStringLiteral("Nov 31 2020") << QDate();
    QTest::newRow("day zero") << QStringLiteral("Nov  0 2020") << QDate();
    QTest::newRow("lower-case month") << QStringLiteral("nov  4 2020") << QDate();
    QTest::newRow("full month name") << QStringLiteral("November  4 2020") << QDate();
    QTest::newRow("unknown month") << QStringLiteral("Noc  4 2020") << QDate();
    QTest::newRow("day not a number") << QStringLiteral("Nov  x 2020") << QDate();
    QTest::newRow("year not a number") << QStringLiteral("Nov  4 20x0") << QDate();
    QTest::newRow("compiler without a clock") << QStringLiteral("??? ?? ????") << QDate();
    QTest::newRow("empty") << QString() << QDate();
}

void TestBuildInformation::buildDateFromText()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    QCOMPARE(QtSettings::buildDate(text), date);
}

void TestBuildInformation::buildDateOfThisBuild()
{
    // The library was compiled by the same build as this test, moments apart.
    const QDate built = QtSettings::buildDate();
    // This has to come first: daysTo() gives 0 for an invalid date, which would satisfy the next
    // check.
    QVERIFY(built.isValid());
    // The two dates come from separately compiled sources, so a build that runs across midnight
    // may put them one day apart, in either order.
    QVERIFY(qAbs(built.daysTo(QtSettings::buildDate(QString::fromLatin1(__DATE__)))) <= 1);
}

void TestBuildInformation::dateLine_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("built");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("line");
    const QDate built(2020, 11, 4);
    QTest::newRow("today") << "en_GB" << built << built
                           << "Built today, Wednesday, 4 November 2020";
    QTest::newRow("yesterday") << "en_GB" << built << built.addDays(1)
                               << "Built yesterday, Wednesday, 4 November 2020";
    QTest::newRow("two days") << "en_GB" << built << built.addDays(2)
                              << "Built on Wednesday, 4 November 2020, 2 days ago";
    // Three times 365 is 1095: the leap days of February 2020 and February 2024 both lie outside
    // this span.
    QTest::newRow("three years") << "en_GB" << built << QDate(2023, 11, 4)
                                 << "Built on Wednesday, 4 November 2020, 1095 days ago";
    QTest::newRow("yesterday across a year") << "en_GB" << QDate(2019, 12, 31) << QDate(2020, 1, 1)
                                             << "Built yesterday, Tuesday, 31 December 2019";
    QTest::newRow("clock set before the build") << "en_GB" << built << built.addDays(-3)
                                                << "Built on Wednesday, 4 November 2020";
    QTest::newRow("no build date") << "en_GB" << QDate() << built << "Build date unknown";
    // Only the names of the day and month change; the English words and the order of the parts
    // stay as in the other rows.
    QTest::newRow("names follow the locale") << "fr_FR" << built << built.addDays(5)
                                             << "Built on mercredi, 4 novembre 2020, 5 days ago";
}

void TestBuildInformation::dateLine()
{
    QFETCH(QString, locale);
    QFETCH(QDate, built);
    QFETCH(QDate, today);
    QFETCH(QString, line);
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(QtSettings::dateLine(built, today), line);
}

void TestBuildInformation::systemLine()
{
    // The number pattern refuses zero and leading zeros, and the anchors refuse any text around
    // the sentence.
    const QRegularExpressionMatch parts =
        QRegularExpression(QStringLiteral("^Running on (.+) using ([1-9][0-9]*) threads\\.$"))
            .match(QtSettings::systemLine());
    QVERIFY2(parts.hasMatch(), qPrintable(QtSettings::systemLine()));
    QCOMPARE(parts.captured(1), QSysInfo::prettyProductName());
    QCOMPARE(parts.captured(2).toInt(), QThread::idealThreadCount());
}

QTEST_GUILESS_MAIN(TestBuildInformation)
#include "tst_buildinformation.moc"
