// A test, and every program it starts, keeps its settings apart from the user's own and
// draws on the display that CTest gave it.
#include "TestEnvironment.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cstdio>
#include <cstring>

#include <pwd.h>
#include <unistd.h>

namespace {

// The argument that turns this executable into a helper process: environmentOfAnotherTest() passes
// it and main() compares against it, so both sides must keep using this one constant.
const char printEnvironment[] = "--print-environment";

// The home folder the system knows for this user, whatever the environment says.
QString accountHome()
{
    // The user database is read by user id and not through HOME, so the answer stays the real
    // folder even though HOME has been redirected for the test. A user without an entry gives a
    // null string.
    const passwd *account = ::getpwuid(::getuid());
    return account ? QFile::decodeName(account->pw_dir) : QString();
}

bool isWithin(const QString &path, const QString &folder)
{
    // Both sides are resolved first, so symbolic links cannot make one folder look like two. A
    // folder that does not exist resolves to an empty string and contains nothing. The slash in
    // the prefix test keeps /tmp/ab from counting as inside /tmp/a.
    const QString canonicalFolder = QDir(folder).canonicalPath();
    const QString canonicalPath = QDir(path).canonicalPath();
    return !canonicalFolder.isEmpty()
        && (canonicalPath == canonicalFolder || canonicalPath.startsWith(canonicalFolder + QLatin1Char('/')));
}

// This very test started again with the given changes to its environment (a null value
// removes the variable): what it found
// set up before its main().
QHash<QString, QString> environmentOfAnotherTest(const QHash<QString, QString> &changes)
{
    // Starting from this process's environment means that the child inherits the already
    // redirected HOME, which is the situation eachTestHasAFolderOfItsOwn() needs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        if (change.value().isNull())
            environment.remove(change.key());
        else
            environment.insert(change.key(), change.value());
    }
    QProcess test;
    test.setProcessEnvironment(environment);
    test.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(printEnvironment)});
    QHash<QString, QString> seen;
    // The child has ended when this succeeds, so callers may check what it left behind. A child
    // that does not finish gives an empty hash, which callers see as empty values.
    if (!test.waitForFinished(10000))
        return seen;
    for (const QByteArray &line : test.readAllStandardOutput().split('\n')) {
        // Splitting at the first equals sign keeps any later ones in the value: A=b=c gives A and
        // b=c. The empty piece after the last newline has no equals sign and is skipped.
        const int equals = line.indexOf('=');
        if (equals > 0)
            seen.insert(QString::fromLocal8Bit(line.left(equals)), QString::fromLocal8Bit(line.mid(equals + 1)));
    }
    return seen;
}

} // namespace

class TestTestEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void testKeepsItsSettingsApart();
    void startedProgramsKeepTheirsApart_data();
    void startedProgramsKeepTheirsApart();
    void eachTestHasAFolderOfItsOwn();
    void displayIsTheOneCTestGave_data();
    void displayIsTheOneCTestGave();
};

void TestTestEnvironment::testKeepsItsSettingsApart()
{
    const QString home = testenvironment::home();
    QVERIFY(!home.isEmpty());
    QVERIFY2(!isWithin(home, accountHome()), qPrintable(home));
    QVERIFY2(QDir(home).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty(), "a fresh folder holds no files");

    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY2(isWithin(config, home), qPrintable(config));
    QCOMPARE(QDir::homePath(), home);
}

void TestTestEnvironment::startedProgramsKeepTheirsApart_data()
{
    QTest::addColumn<QString>("variable");
    QTest::newRow("HOME") << QStringLiteral("HOME");
    QTest::newRow("XDG_CONFIG_HOME") << QStringLiteral("XDG_CONFIG_HOME");
}

void TestTestEnvironment::startedProgramsKeepTheirsApart()
{
    QFETCH(QString, variable);
    QProcess shell;
    // The name replaces %1, so the HOME row runs printf %s "$HOME" and the shell reports what it
    // inherited, without a trailing newline.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s \"$%1\"").arg(variable)});
    QVERIFY(shell.waitForFinished(10000));
    const QString seen = QString::fromLocal8Bit(shell.readAllStandardOutput());
    QVERIFY2(isWithin(seen, testenvironment::home()), qPrintable(seen));
    QVERIFY2(!isWithin(seen, accountHome()), qPrintable(seen));
}

// Two tests running side by side never share a settings folder, even when one starts the
// other: the second's is new, and gone once it has ended.
void TestTestEnvironment::eachTestHasAFolderOfItsOwn()
{
    const QHash<QString, QString> other = environmentOfAnotherTest({});
    const QString otherHome = other.value(QStringLiteral("HOME"));
    QVERIFY2(!otherHome.isEmpty(), "the other test did not say where its home was");
    QVERIFY(otherHome != testenvironment::home());
    QVERIFY2(!isWithin(otherHome, testenvironment::home()), qPrintable(otherHome));
    QVERIFY2(!QFileInfo::exists(otherHome), "a test's home folder outlived the test");
}

void TestTestEnvironment::displayIsTheOneCTestGave_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("display 77 given") << QStringLiteral("id:77,slots:1") << QStringLiteral(":77");
    // The null string removes the CTest variable from the child, so the DISPLAY of :5 that the
    // test sets must come through unchanged.
    QTest::newRow("nothing given") << QString() << QStringLiteral(":5");
}

void TestTestEnvironment::displayIsTheOneCTestGave()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    const QHash<QString, QString> changes{{QStringLiteral("DISPLAY"), QStringLiteral(":5")},
                                          {QStringLiteral("CTEST_RESOURCE_GROUP_0_DISPLAY"), given}};
    QCOMPARE(environmentOfAnotherTest(changes).value(QStringLiteral("DISPLAY")), expected);
}

int main(int argc, char *argv[])
{
    // This comes before the application object and the test run, so the child prints what was in
    // place when main() began and runs no tests itself. An unset variable is printed with an empty
    // value.
    if (argc == 2 && std::strcmp(argv[1], printEnvironment) == 0) {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "DISPLAY"})
            std::printf("%s=%s\n", name, qgetenv(name).constData());
        return 0;
    }
    QCoreApplication application(argc, argv);
    TestTestEnvironment test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_testenvironment.moc"
