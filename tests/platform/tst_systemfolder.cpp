// Which folders count as the system's, where an installed program keeps no files of its own.

#include "SystemFolder.h"

#include <QtTest>

class TestSystemFolder : public QObject
{
    Q_OBJECT

private slots:
    void systemFolders_data();
    void systemFolders();
    void linksAreFollowed();
};

void TestSystemFolder::systemFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("system");

    QTest::newRow("XScreenSaver's programs") << QStringLiteral("/usr/libexec/xscreensaver") << true;
    QTest::newRow("/usr/bin") << QStringLiteral("/usr/bin") << true;
    QTest::newRow("/usr/local/bin") << QStringLiteral("/usr/local/bin") << true;
    QTest::newRow("/usr itself") << QStringLiteral("/usr") << true;
    QTest::newRow("/opt") << QStringLiteral("/opt/tarvelin") << true;
    // On many systems this is a link to /usr/bin, on others a folder of its own; the answer is the
    // same for both.
    QTest::newRow("/bin") << QStringLiteral("/bin") << true;
    QTest::newRow("/sbin") << QStringLiteral("/sbin") << true;
    // Qt's canonical path is empty for a folder that does not exist, so an answer resting on that
    // alone would fail here.
    QTest::newRow("a folder that does not exist, under /usr") << QStringLiteral("/usr/nothing/here") << true;
    // Comes to /tmp, although the text begins with /usr/.
    QTest::newRow("dot-dot out of /usr") << QStringLiteral("/usr/../tmp") << false;
    // Names must match whole: comparing only the leading characters "/usr" would take this folder
    // in.
    QTest::newRow("a name that only begins with usr") << QStringLiteral("/usrlocal/bin") << false;
    QTest::newRow("the temporary folder") << QDir::tempPath() << false;
    // The root contains the system's folders but is not one of them.
    QTest::newRow("the root folder") << QStringLiteral("/") << false;
    QTest::newRow("a home folder") << QStringLiteral("/home/someone/bin") << false;
}

void TestSystemFolder::systemFolders()
{
    QFETCH(QString, folder);
    QFETCH(bool, system);
    QCOMPARE(SystemFolder::holds(folder), system);
}

// A link elsewhere to a system folder is that folder; a copy run through it must not write there.
void TestSystemFolder::linksAreFollowed()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString link = folder.filePath(QStringLiteral("programs"));
    QVERIFY(QFile::link(QStringLiteral("/usr/bin"), link));
    QVERIFY(SystemFolder::holds(link));
    // The folder around the link stays an ordinary one, so the answer above comes from the link's
    // target and not from where the link lies.
    QVERIFY(!SystemFolder::holds(folder.path()));
}

// There is no application object here, so holds() has to answer without one.
QTEST_APPLESS_MAIN(TestSystemFolder)
#include "tst_systemfolder.moc"
