// The real program as a saver and as a preview goes below normal priority as it starts,
// read from /proc long before it has drawn much: the quick look beside tst_power's.
#include "BoundedWait.h"
#include "ProgramFiles.h"
#include "XServer.h"

#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>

namespace {

constexpr int backgroundNice = 10;
const QRect hostGeometry(40, 30, 160, 120);

int ownNice()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

// The nice value of every thread the process has now, by thread id; empty once it has gone.
QMap<qint64, int> nicesOf(qint64 pid)
{
    QMap<qint64, int> nices;
    const QString folder = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &task : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(folder + QLatin1Char('/') + task + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // Field 19 of the line, the nice value, is the 17th after the name in parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 16)
            nices.insert(task.toLongLong(), fields.at(16).toInt());
    }
    return nices;
}

QString described(const QMap<qint64, int> &nices)
{
    QStringList threads;
    for (auto thread = nices.cbegin(); thread != nices.cend(); ++thread)
        threads << QStringLiteral("%1 at %2").arg(thread.key()).arg(thread.value());
    return threads.isEmpty() ? QStringLiteral("no threads") : threads.join(QStringLiteral(", "));
}

} // namespace

class TestSaverPriority : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsBelowNormalPriority_data();
    void startsBelowNormalPriority();

private:
    QScopedPointer<XServer> m_x;
};

void TestSaverPriority::initTestCase()
{
    m_x.reset(new XServer);
    QVERIFY2(m_x->isValid(), "no X server in DISPLAY");
}

void TestSaverPriority::startsBelowNormalPriority_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("saver") << QStringLiteral("/s");
    QTest::newRow("preview") << QStringLiteral("/p");
}

void TestSaverPriority::startsBelowNormalPriority()
{
    QFETCH(QString, mode);
    if (ownNice() >= backgroundNice)
        QSKIP("the test itself runs at nice 10 or lower, so a lowered program would look the same");

    QStringList arguments{mode};
    xcb_window_t host = XCB_NONE;
    if (mode == QLatin1String("/p")) {
        host = m_x->newId();
        m_x->createWindow(host, hostGeometry, 0x0000ff);
        arguments << QString::number(host);
    }
    QProcess program;
    const ProcessStopper stopper(program);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(ownProgram(), arguments);
    QVERIFY2(program.waitForStarted(scaledMs(bounds::toolMs)), qPrintable(program.errorString()));

    // Every thread there is, the main thread among them; those started later start low.
    QMap<qint64, int> nices;
    const auto lowered = [&] {
        nices = nicesOf(program.processId());
        if (!nices.contains(program.processId()))
            return false;
        return std::all_of(nices.cbegin(), nices.cend(), [](int nice) { return nice >= backgroundNice; });
    };
    TRY_VERIFY_WITHIN(lowered(), bounds::programMs,
                      QStringLiteral("every thread of the program at nice %1 or more; its threads: %2")
                          .arg(backgroundNice).arg(described(nices)));
    if (host != XCB_NONE)
        m_x->destroy(host);
}

QTEST_MAIN(TestSaverPriority)
#include "tst_saverpriority.moc"
