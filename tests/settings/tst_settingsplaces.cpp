// Where the settings file lies for a program with no place beside itself (one installed in a
// system folder): the user's own file alone, and nothing written anywhere else.

#include "SettingsFile.h"
#include "SystemFolder.h"

#include <QtTest>

class TestSettingsPlaces : public QObject
{
    Q_OBJECT

private slots:
    void besideAProgramOutsideSystemFolders();
    void userFileAloneWithoutPlaceBesideProgram();
};

void TestSettingsPlaces::besideAProgramOutsideSystemFolders()
{
    QVERIFY(!SystemFolder::holds(QCoreApplication::applicationDirPath()));
    QCOMPARE(SettingsFile::besideProgram("/Tarvelin.ini"),
             QCoreApplication::applicationDirPath() + QStringLiteral("/Tarvelin.ini"));
}

void TestSettingsPlaces::userFileAloneWithoutPlaceBesideProgram()
{
    QTemporaryDir working;
    QTemporaryDir config;
    QVERIFY(working.isValid() && config.isValid());
    // An empty place must not become a file or a lock file in the working folder.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working.path()));
    const QString userFile = config.filePath(QStringLiteral("Tarvelin/Tarvelin.ini"));

    SettingsFile settings(QString(), userFile);
    settings.read();
    QVERIFY(!settings.found());
    QCOMPARE(settings.text("Color"), QStringLiteral("#00ffff"));
    const bool stored = settings.store("Color", QStringLiteral("#123456"));
    QDir::setCurrent(before);
    QVERIFY(stored);
    QCOMPARE(settings.readFrom(), userFile);
    QVERIFY(QDir(working.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());

    SettingsFile again(QString(), userFile);
    again.read();
    QCOMPARE(again.readFrom(), userFile);
    QCOMPARE(again.text("Color"), QStringLiteral("#123456"));
}

QTEST_GUILESS_MAIN(TestSettingsPlaces)
#include "tst_settingsplaces.moc"
