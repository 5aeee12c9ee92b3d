// Whether the session reaches its user over a network, as the log reports it.
#include "RemoteSession.h"

#include <QtTest>

class TestRemoteSession : public QObject
{
    Q_OBJECT

private slots:
    void displayNameTells_data();
    void displayNameTells();
};

void TestRemoteSession::displayNameTells_data()
{
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<bool>("remote");
    QTest::newRow("this machine's first display") << QByteArray(":0") << false;
    QTest::newRow("a screen of this machine's display") << QByteArray(":1.0") << false;
    // Text before the colon does not by itself mean another machine: this row and the next have
    // some and are local.
    QTest::newRow("the local socket named") << QByteArray("unix:0") << false;
    QTest::newRow("a launcher's socket path") << QByteArray("/tmp/launch-Ab12/org.xquartz:0") << false;
    QTest::newRow("no display") << QByteArray() << false;
    // The host is this machine by name, but ssh listens there for the displays it forwards, so the
    // user sits elsewhere.
    QTest::newRow("forwarded by ssh") << QByteArray("localhost:10.0") << true;
    QTest::newRow("another machine") << QByteArray("terminal.example.org:0") << true;
    QTest::newRow("another machine by address") << QByteArray("192.0.2.7:0.0") << true;
}

void TestRemoteSession::displayNameTells()
{
    QFETCH(QByteArray, display);
    QFETCH(bool, remote);
    // Replaces the previous row's value in the same process, so an answer kept from the first row
    // would fail the ssh row.
    qputenv("DISPLAY", display);
    QCOMPARE(RemoteSession::active(), remote);
}

// Without a GUI application nothing tries to connect to the made-up displays.
QTEST_GUILESS_MAIN(TestRemoteSession)
#include "tst_remotesession.moc"
