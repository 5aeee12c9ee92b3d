// The lock file beside a settings file, when it is no lock file: the colour is stored in
// the other place, at once, and what lies there is left as it was. Opening a named pipe
// that lies there would wait for a writer for ever, so each store runs in a process of its
// own, this executable run once more with an argument, which the test can end.
#include "BoundedWait.h"
#include "ProgramFiles.h"
#include "SettingsFile.h"

#include <QtTest>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

enum class Lock { Fifo, Folder };

// What lies at a path: its kind and inode, to tell that it was left alone.
struct Node
{
    mode_t type = 0;
    ino_t inode = 0;
    bool operator==(const Node &other) const { return type == other.type && inode == other.inode; }
};

Node nodeAt(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {mode_t(status.st_mode & S_IFMT), status.st_ino};
}

bool makeLock(Lock kind, const QString &path)
{
    if (kind == Lock::Folder)
        return QDir().mkdir(path);
    return ::mkfifo(QFile::encodeName(path).constData(), 0666) == 0;
}

const char *const childArgument = "--store";

// The child: stores a colour with the settings file's two places, and says whether it did.
int storeColour(const QString &besideProgram, const QString &perUser)
{
    SettingsFile settings(besideProgram, perUser);
    settings.read();
    return settings.store("Color", QStringLiteral("#123456")) ? 0 : 1;
}

} // namespace

Q_DECLARE_METATYPE(Lock)

class TestSettingsLock : public QObject
{
    Q_OBJECT

private slots:
    void storedWhereTheLockIsALock_data();
    void storedWhereTheLockIsALock();
};

void TestSettingsLock::storedWhereTheLockIsALock_data()
{
    QTest::addColumn<Lock>("kind");
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<bool>("perUser");

    QTest::newRow("named pipe beside the program") << Lock::Fifo << true << false;
    QTest::newRow("folder beside the program") << Lock::Folder << true << false;
    QTest::newRow("named pipes in both places") << Lock::Fifo << true << true;
}

void TestSettingsLock::storedWhereTheLockIsALock()
{
    QFETCH(Lock, kind);
    QFETCH(bool, besideProgram);
    QFETCH(bool, perUser);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString programFile = folder.filePath(QStringLiteral("program/Tarvelin.ini"));
    const QString userFile = folder.filePath(QStringLiteral("config/Tarvelin/Tarvelin.ini"));
    QVERIFY(QDir().mkpath(QFileInfo(programFile).path()));
    QVERIFY(QDir().mkpath(QFileInfo(userFile).path()));
    const QByteArray kept = "[General]\nColor=#ff0000\n";
    {
        QFile file(programFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kept);
    }
    QStringList locks;
    if (besideProgram)
        locks << programFile + QStringLiteral(".lock");
    if (perUser)
        locks << userFile + QStringLiteral(".lock");
    QList<Node> before;
    for (const QString &lock : qAsConst(locks)) {
        QVERIFY(makeLock(kind, lock));
        before << nodeAt(lock);
    }

    QProcess store;
    store.setProcessChannelMode(QProcess::ForwardedChannels);
    store.start(QCoreApplication::applicationFilePath(), {QLatin1String(childArgument), programFile, userFile});
    QVERIFY2(store.waitForStarted(scaledMs(bounds::toolMs)), qPrintable(store.errorString()));
    // A store takes milliseconds; one held in opening the lock never ends.
    QVERIFY2(finishWithin(store, bounds::toolMs),
             awaitedFailure("the colour to be stored, not held in opening the lock", bounds::toolMs).constData());
    QCOMPARE(store.exitStatus(), QProcess::NormalExit);
    const bool stored = store.exitCode() == 0;

    QCOMPARE(stored, !perUser);
    QCOMPARE(fileContents(programFile), kept);
    if (stored) {
        SettingsFile again(programFile, userFile);
        again.read();
        QCOMPARE(again.readFrom(), userFile);
        QCOMPARE(again.text("Color"), QStringLiteral("#123456"));
    } else {
        QVERIFY(!QFile::exists(userFile));
    }
    for (int i = 0; i < locks.size(); ++i)
        QVERIFY2(nodeAt(locks.at(i)) == before.at(i), qPrintable(locks.at(i) + QStringLiteral(" was replaced")));
}

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String(childArgument))
        return storeColour(arguments.at(2), arguments.at(3));
    TestSettingsLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingslock.moc"
