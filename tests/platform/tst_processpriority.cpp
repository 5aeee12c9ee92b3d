// The saver's claim on the processor, in a process of its own: this executable run once
// more with an argument, lowered there and read back thread by thread.
#include "BoundedWait.h"
#include "ProcessPriority.h"

#include <QtTest>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace {

const char *const childArgument = "--lowered-child";
// An exit status of the child's: it could not start at the nice value asked for.
constexpr int cannotStartThere = 2;
constexpr int backgroundNice = 10;

int ownNice()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : -100;
}

// The child: starts at the nice value given, with one thread running before the call and
// one started after it, and prints each thread's nice value as "main 10 before 10 after 10".
int lowerItself(int startNice)
{
    // The only thread so far: every later one inherits this value.
    if (::setpriority(PRIO_PROCESS, 0, startNice) != 0 || ownNice() != startNice)
        return cannotStartThere;

    std::mutex mutex;
    std::condition_variable changed;
    bool lowered = false;
    int beforeNice = -100;
    std::thread before([&] {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return lowered; });
        beforeNice = ownNice();
    });

    ProcessPriority::yieldToOtherWork();
    const int mainNice = ownNice();
    int afterNice = -100;
    std::thread after([&] { afterNice = ownNice(); });
    after.join();
    {
        const std::lock_guard<std::mutex> lock(mutex);
        lowered = true;
    }
    changed.notify_one();
    before.join();

    std::printf("main %d before %d after %d\n", mainNice, beforeNice, afterNice);
    return 0;
}

} // namespace

class TestProcessPriority : public QObject
{
    Q_OBJECT

private slots:
    void everyThreadGoesBelowNormal_data();
    void everyThreadGoesBelowNormal();
};

void TestProcessPriority::everyThreadGoesBelowNormal_data()
{
    QTest::addColumn<int>("startNice");
    QTest::addColumn<int>("expected");

    QTest::newRow("from normal priority") << 0 << backgroundNice;
    QTest::newRow("from a little below normal") << 5 << backgroundNice;
    // A host that started the saver lower still meant it.
    QTest::newRow("from lower than that, set by a host") << 15 << 15;
}

// The calling thread, a thread that was already running and one started afterwards all
// end below normal priority, and none is raised.
void TestProcessPriority::everyThreadGoesBelowNormal()
{
    QFETCH(int, startNice);
    QFETCH(int, expected);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(childArgument), QString::number(startNice)});
    QVERIFY2(child.waitForStarted(scaledMs(bounds::toolMs)), qPrintable(child.errorString()));
    QVERIFY2(finishWithin(child, bounds::toolMs), "the child did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    if (child.exitCode() == cannotStartThere)
        QSKIP("this test cannot start a process at that nice value (it runs lower itself)");
    QCOMPARE(child.exitCode(), 0);

    const QByteArray said = child.readAllStandardOutput().trimmed();
    const QByteArray wanted = QByteArray("main %1 before %1 after %1").replace("%1", QByteArray::number(expected));
    QCOMPARE(said, wanted);
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], childArgument) == 0)
        return lowerItself(QByteArray(argv[2]).toInt());
    QCoreApplication application(argc, argv);
    TestProcessPriority test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_processpriority.moc"
