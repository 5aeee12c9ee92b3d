// The settings file as users and accidents leave it: the real program, started as the
// screen-saver host starts it, over files it cannot use and places it cannot write.
#include "BoundedWait.h"
#include "ColourSwatch.h"
#include "DesktopProbe.h"
#include "ProgramFiles.h"

#include <QCryptographicHash>
#include <QImage>
#include <QRandomGenerator>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int startBoundMs = bounds::programMs;
constexpr int endBoundMs = bounds::programMs;
constexpr uid_t nobody = 65534;

// A colour no test file starts with.
const QColor chosen(0x12, 0x34, 0x56);

enum class Kind { Content, Directory, DanglingLink, DeviceLink, Fifo };

// What else is wrong where the colour is to be kept.
enum class Trouble {
    None,
    // The program's folder on a disk with one free page.
    AlmostFullDisk,
    // Both the program's folder and the user's configuration folder on that disk.
    BothDisksFull,
    LockIsFifo,
    LockIsDirectory,
    LockIsDeviceLink,
    // A regular file of garbage, as a crash or a copy could leave one, made just now.
    LockIsGarbage,
    // A line the INI format cannot read in the file beside the program, which is writable
    // again while an older copy in the user's own folder hides it.
    ParseError,
    RelativeConfigHome,
    UserFolderReadOnly,
    HomeUnset,
    HomeIsFile,
    ConfigHomeIsFile,
    UserFileIsFifo,
};

QByteArray utf16(const QString &text)
{
    QByteArray bytes("\xff\xfe");
    for (const QChar c : text)
        bytes.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    return bytes;
}

QByteArray garbage(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// What lies at a path, told so that a difference reads well in a failure: the kind of
// entry, where a link leads, and a digest of a regular file's bytes.
QString describe(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    if (::lstat(name.constData(), &status) != 0)
        return QStringLiteral("nothing");
    const auto kindOf = [](mode_t mode) {
        switch (mode & S_IFMT) {
        case S_IFREG: return QStringLiteral("regular file");
        case S_IFDIR: return QStringLiteral("directory");
        case S_IFIFO: return QStringLiteral("named pipe");
        case S_IFCHR: return QStringLiteral("character device");
        case S_IFLNK: return QStringLiteral("link");
        default: return QStringLiteral("other");
        }
    };
    QString text = kindOf(status.st_mode);
    QString target = path;
    if (S_ISLNK(status.st_mode)) {
        target = QFile::symLinkTarget(path);
        text += QStringLiteral(" to %1").arg(target);
        if (::lstat(QFile::encodeName(target).constData(), &status) != 0)
            return text + QStringLiteral(", which is nothing");
        text += QStringLiteral(", a ") + kindOf(status.st_mode);
    }
    if (S_ISREG(status.st_mode)) {
        QFile file(target);
        if (!file.open(QIODevice::ReadOnly))
            return text + QStringLiteral(", unreadable");
        QCryptographicHash digest(QCryptographicHash::Sha1);
        digest.addData(&file);
        text += QStringLiteral(" of %1 bytes, sha1 %2").arg(file.size()).arg(QString::fromLatin1(digest.result().toHex()));
    }
    return text;
}

bool setOwner(const QString &path, uid_t user)
{
    return ::chown(QFile::encodeName(path).constData(), user, user) == 0;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The mode bits and the owner of what a path leads to, for a failure to read well.
QString modeAndOwner(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("nothing");
    return QStringLiteral("mode %1, owner %2:%3").arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'))
        .arg(status.st_uid).arg(status.st_gid);
}

// Free pages of the file system that holds the path.
qint64 freePages(const QString &path)
{
    struct statvfs status = {};
    if (::statvfs(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize) / 4096;
}

// Takes every free page of the file system but one, with a file that stays.
bool fillToOnePage(const QString &folder)
{
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray page(4096, 'x');
    while (filler.write(page) == page.size()) {
    }
    // What the last write took in part is a page too.
    const qint64 size = (filler.size() + 4095) / 4096 * 4096;
    return filler.resize(size - 4096) && freePages(folder) == 1;
}

} // namespace

enum class User { Root, Nobody };

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(User)
Q_DECLARE_METATYPE(Trouble)

class TestSettingsFile : public QObject
{
    Q_OBJECT

// Each table runs as a test of its own (tests/settings/CMakeLists.txt names them), so that
// they run side by side; a new one needs its line there.
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void badFileIsLeftAsItIs_data();
    void badFileIsLeftAsItIs();
    void colourSurvivesPlacesThatCannotBeWritten_data();
    void colourSurvivesPlacesThatCannotBeWritten();
    void userIsToldWhenColourIsLost_data();
    void userIsToldWhenColourIsLost();
    void cleanup();

private:
    // Starts the program in the case's folder and waits for its first window.
    void start(QProcess &process, const QString &mode, User user, QString *window,
               QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel);
    // Arranges the trouble of a case around the program's folder and the user's.
    void arrange(Trouble trouble);
    // A disk of its own for the program, with a copy of it; the program's folder from now on.
    void moveToSmallDisk();
    // Opens the colour dialog from the swatch, which shows `loaded`, and accepts `chosen`.
    void chooseColour(QProcess &settings, const QString &dialog, const QColor &loaded);
    // The settings dialog's swatch on the screen, in the colour it should show.
    QRect swatchOnScreen(const QString &window, const QColor &color);
    void endWith(QProcess &process, const QString &keys);
    void endWithClick(QProcess &process);
    QString iniPath() const { return QDir(m_programFolder).filePath(QStringLiteral("Tarvelin.ini")); }
    QString userIniPath() const { return m_userIni; }

    QProcess m_xvfb;
    QScopedPointer<DesktopProbe> m_desktop;
    QScopedPointer<QTemporaryDir> m_folder;
    QString m_programFolder;
    QString m_userIni;
    QString m_mounted;
    // Changes to the program's environment; a null value removes the variable.
    QHash<QString, QString> m_environment;
    QString m_workingFolder;
    QString m_setpriv;
};

void TestSettingsFile::initTestCase()
{
    QVERIFY2(::geteuid() == 0, "the read-only cases run the program as another user, which needs root");
    m_setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    QVERIFY2(!m_setpriv.isEmpty(), "setpriv is needed to run the program as an unprivileged user");

    // A small screen of its own keeps the saver's full-screen frames cheap.
    m_xvfb.setStandardErrorFile(QProcess::nullDevice());
    m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24"),
                                          QStringLiteral("-dpi"), QStringLiteral("96"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
    QVERIFY2(m_xvfb.waitForStarted(bounds::toolMs), qPrintable(m_xvfb.errorString()));
    TRY_VERIFY_WITHIN(m_xvfb.canReadLine(), bounds::programMs, "Xvfb to print its display number");
    m_desktop.reset(new DesktopProbe(QLatin1Char(':') + QString::fromLatin1(m_xvfb.readLine().trimmed())));
}

void TestSettingsFile::cleanupTestCase()
{
    m_xvfb.terminate();
    m_xvfb.waitForFinished();
}

// A folder per case, with a copy of the program, a home for it and a runtime folder,
// all open to the unprivileged user where the case does not say otherwise.
void TestSettingsFile::init()
{
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
    QVERIFY(setMode(m_folder->path(), 0755));
    m_programFolder = m_folder->path();
    m_userIni = m_folder->filePath(QStringLiteral("home/config/Tarvelin/Tarvelin.ini"));
    m_environment.clear();
    m_workingFolder.clear();
    const QString program = m_folder->filePath(QStringLiteral("Tarvelin"));
    QVERIFY(QFile::copy(QStringLiteral(TARVELIN_BINARY), program));
    QVERIFY(setMode(program, 0755));
    for (const char *folder : {"home", "home/config", "runtime", "runtime-nobody"}) {
        const QString path = m_folder->filePath(QLatin1String(folder));
        QVERIFY(QDir().mkpath(path));
        QVERIFY(setOwner(path, qstrcmp(folder, "runtime") == 0 ? 0 : nobody));
        QVERIFY(setMode(path, 0700));
    }
}

void TestSettingsFile::start(QProcess &process, const QString &mode, User user, QString *window,
                             QProcess::ProcessChannelMode channels)
{
    QProcessEnvironment environment = m_desktop->environment();
    environment.insert(QStringLiteral("HOME"), m_folder->filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder->filePath(QStringLiteral("home/config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_folder->filePath(QStringLiteral("home/cache")));
    // The toolkit insists on a runtime folder of the user's own.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       m_folder->filePath(user == User::Nobody ? QStringLiteral("runtime-nobody")
                                                               : QStringLiteral("runtime")));
    for (auto change = m_environment.cbegin(); change != m_environment.cend(); ++change) {
        if (change.value().isNull())
            environment.remove(change.key());
        else
            environment.insert(change.key(), change.value());
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(channels);
    if (!m_workingFolder.isEmpty())
        process.setWorkingDirectory(m_workingFolder);

    const QString program = QDir(m_programFolder).filePath(QStringLiteral("Tarvelin"));
    if (user == User::Nobody)
        process.start(m_setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                  QStringLiteral("--clear-groups"), program, mode});
    else
        process.start(program, {mode});
    QVERIFY2(process.waitForStarted(bounds::toolMs), qPrintable(process.errorString()));

    // setpriv becomes the program, so the process keeps its id.
    QList<qulonglong> windows;
    TRY_VERIFY_WITHIN(!(windows = m_desktop->visibleWindows(process.processId())).isEmpty()
                          || process.state() == QProcess::NotRunning,
                      startBoundMs, "the program's window");
    QVERIFY2(!windows.isEmpty(), "the program ended without showing a window");
    *window = QString::number(windows.constFirst());
}

QRect TestSettingsFile::swatchOnScreen(const QString &window, const QColor &color)
{
    const QRect frame = m_desktop->geometry(window.toULongLong());
    const QImage picture = QImage::fromData(
        m_desktop->run(QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")}), "PNG");
    const QRect swatch = swatchIn(picture, color, 40, 6);
    return swatch.isNull() ? QRect() : swatch.translated(frame.topLeft());
}

void TestSettingsFile::endWith(QProcess &process, const QString &keys)
{
    // Without a window manager the toolkit drops keys until it has taken in the focus it was
    // just given; a key that reaches the program ends it at once, so a dropped one is sent again.
    QElapsedTimer waiting;
    waiting.start();
    do
        m_desktop->key(keys);
    while (!waitForExit(process, 2000) && waiting.elapsed() < scaledMs(endBoundMs));
    QVERIFY2(process.state() == QProcess::NotRunning, "the program did not end on input");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestSettingsFile::endWithClick(QProcess &process)
{
    m_desktop->click();
    QVERIFY2(waitForExit(process, endBoundMs), "the program did not end on a click");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

void TestSettingsFile::badFileIsLeftAsItIs_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("binary garbage") << Kind::Content << garbage(4096, 7);
    QTest::newRow("50 MB") << Kind::Content << QByteArray("[General]\nColor=#ff0000\n") + garbage(50 << 20, 11);
    QTest::newRow("value of 100 000 characters")
        << Kind::Content << QByteArray("[General]\nColor=#") + QByteArray(100000, 'f') + '\n';
    QTest::newRow("UTF-16") << Kind::Content << utf16(QStringLiteral("[General]\r\nColor=#ff0000\r\n"));
    QTest::newRow("comments") << Kind::Content
                              << QByteArray("; the snake's colour\n[General]\n# red, like the vines at dusk\nColor=red\n");
    QTest::newRow("duplicate keys") << Kind::Content << QByteArray("[General]\nColor=#ff0000\nColor=#00ff00\n");
    QTest::newRow("no section") << Kind::Content << QByteArray("Color=#ff0000\n");
    QTest::newRow("directory") << Kind::Directory << QByteArray();
    QTest::newRow("dangling link") << Kind::DanglingLink << QByteArray();
    QTest::newRow("link to a device node") << Kind::DeviceLink << QByteArray();
    QTest::newRow("named pipe") << Kind::Fifo << QByteArray();
}

// Whatever lies at the settings file's place, every mode starts, ends on input, and
// leaves it exactly as it was when the colour stays the same.
void TestSettingsFile::badFileIsLeftAsItIs()
{
    QFETCH(Kind, kind);
    QFETCH(QByteArray, content);

    const QString ini = iniPath();
    switch (kind) {
    case Kind::Content: {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
        break;
    }
    case Kind::Directory:
        QVERIFY(QDir().mkdir(ini));
        break;
    case Kind::DanglingLink:
        QVERIFY(QFile::link(m_folder->filePath(QStringLiteral("nowhere")), ini));
        break;
    case Kind::DeviceLink: {
        // A zero device of the test's own: should it be replaced, the system's stays.
        const QString node = m_folder->filePath(QStringLiteral("zero"));
        QVERIFY2(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0,
                 "cannot make a device node");
        QVERIFY(QFile::link(node, ini));
        break;
    }
    case Kind::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(ini).constData(), 0666), 0);
        break;
    }
    const QString before = describe(ini);

    QProcess settings;
    QString dialog;
    start(settings, QStringLiteral("/c"), User::Root, &dialog);
    if (QTest::currentTestFailed())
        return;
    m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), dialog});
    endWith(settings, QStringLiteral("Escape"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(describe(ini), before);

    QProcess saver;
    QString window;
    start(saver, QStringLiteral("/s"), User::Root, &window);
    if (QTest::currentTestFailed())
        return;
    m_desktop->moveTo(QPoint(320, 240));
    endWithClick(saver);
    QCOMPARE(describe(ini), before);
}

void TestSettingsFile::cleanup()
{
    if (!m_mounted.isEmpty())
        ::umount2(QFile::encodeName(m_mounted).constData(), MNT_DETACH);
    m_mounted.clear();
}

void TestSettingsFile::moveToSmallDisk()
{
    // Room for the program and a little more; the case fills the rest.
    const QString disk = m_folder->filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    const qint64 room = QFileInfo(QStringLiteral(TARVELIN_BINARY)).size() + (1 << 20);
    const QByteArray options = "size=" + QByteArray::number(room) + ",mode=0755";
    QVERIFY2(::mount("tarvelin-test", QFile::encodeName(disk).constData(), "tmpfs", 0, options.constData()) == 0,
             "cannot mount a small tmpfs");
    m_mounted = disk;
    QVERIFY(QFile::copy(QStringLiteral(TARVELIN_BINARY), QDir(disk).filePath(QStringLiteral("Tarvelin"))));
    QVERIFY(setMode(QDir(disk).filePath(QStringLiteral("Tarvelin")), 0755));
    m_programFolder = disk;
}

void TestSettingsFile::arrange(Trouble trouble)
{
    const QString lock = iniPath() + QStringLiteral(".lock");
    switch (trouble) {
    case Trouble::ParseError: {
        // A copy in the user's own folder, left from a time the program's folder could not be
        // written: it is read first, so the program reads the file beside it only to write it.
        const QString folder = QFileInfo(m_userIni).path();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(setOwner(folder, nobody));
        QFile file(m_userIni);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nColor=#ff0000\n");
        file.close();
        QVERIFY(setOwner(m_userIni, nobody));
        break;
    }
    case Trouble::None:
    case Trouble::AlmostFullDisk:
    case Trouble::BothDisksFull:
        // The disks are filled once the files are in place.
        break;
    case Trouble::LockIsFifo:
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0666), 0);
        break;
    case Trouble::LockIsDirectory:
        QVERIFY(QDir().mkdir(lock));
        break;
    case Trouble::LockIsDeviceLink: {
        const QString node = m_folder->filePath(QStringLiteral("zero"));
        QVERIFY2(::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0,
                 "cannot make a device node");
        QVERIFY(QFile::link(node, lock));
        break;
    }
    case Trouble::LockIsGarbage: {
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage(300, 5));
        file.close();
        // Left by the user's own copy of the program, say one that crashed while saving.
        QVERIFY(setOwner(lock, nobody));
        break;
    }
    case Trouble::RelativeConfigHome: {
        // Relative to where the program is started, a folder it could write.
        m_workingFolder = m_folder->filePath(QStringLiteral("home/work"));
        QVERIFY(QDir().mkpath(m_workingFolder));
        QVERIFY(setOwner(m_workingFolder, nobody));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("relative-config"));
        m_userIni = m_folder->filePath(QStringLiteral("home/.config/Tarvelin/Tarvelin.ini"));
        break;
    }
    case Trouble::UserFolderReadOnly:
        QVERIFY(setOwner(m_folder->filePath(QStringLiteral("home/config")), 0));
        QVERIFY(setMode(m_folder->filePath(QStringLiteral("home/config")), 0755));
        break;
    case Trouble::HomeUnset:
        m_environment.insert(QStringLiteral("HOME"), QString());
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString());
        // Where the toolkit would put it without a home: no place of the user's, never used.
        m_userIni = QStringLiteral("/.config/Tarvelin/Tarvelin.ini");
        QVERIFY2(!QFileInfo::exists(QStringLiteral("/.config/Tarvelin")), "this machine has a /.config/Tarvelin");
        break;
    case Trouble::HomeIsFile: {
        const QString home = m_folder->filePath(QStringLiteral("home-file"));
        QFile file(home);
        QVERIFY(file.open(QIODevice::WriteOnly));
        m_environment.insert(QStringLiteral("HOME"), home);
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString());
        m_userIni = home + QStringLiteral("/.config/Tarvelin/Tarvelin.ini");
        break;
    }
    case Trouble::ConfigHomeIsFile: {
        const QString config = m_folder->filePath(QStringLiteral("config-file"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        m_userIni = config + QStringLiteral("/Tarvelin/Tarvelin.ini");
        break;
    }
    case Trouble::UserFileIsFifo: {
        const QString folder = QFileInfo(m_userIni).path();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(setOwner(folder, nobody));
        QCOMPARE(::mkfifo(QFile::encodeName(m_userIni).constData(), 0666), 0);
        break;
    }
    }
}

void TestSettingsFile::chooseColour(QProcess &settings, const QString &dialog, const QColor &loaded)
{
    QRect swatch;
    TRY_VERIFY_WITHIN(!(swatch = swatchOnScreen(dialog, loaded)).isNull(), startBoundMs,
                      "the colour button showing the loaded colour");
    // A key that reaches the colour dialog before it takes keys is lost, and Return then keeps
    // the colour it opened with (or the dialog stays open): the colour is chosen again until
    // the button shows it.
    QElapsedTimer waiting;
    waiting.start();
    do {
        // The colour dialog opens on the click; its HTML field takes the new colour. While it
        // is open the click does nothing.
        m_desktop->moveTo(swatch.center());
        m_desktop->click();
        QList<qulonglong> windows;
        TRY_VERIFY_WITHIN((windows = m_desktop->visibleWindows(settings.processId())).size() == 2, startBoundMs,
                          "the colour dialog beside the settings dialog");
        windows.removeOne(dialog.toULongLong());
        // Keys go to the window under the pointer.
        m_desktop->moveTo(m_desktop->geometry(windows.constFirst()).center());
        m_desktop->key(QStringLiteral("alt+h"));
        m_desktop->key(QStringLiteral("ctrl+a"));
        m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("type"), chosen.name()});
        m_desktop->key(QStringLiteral("Return"));
    } while (!waitUntil([&] { return !swatchOnScreen(dialog, chosen).isNull(); }, 5000)
             && waiting.elapsed() < scaledMs(startBoundMs));
    TRY_VERIFY_WITHIN(!swatchOnScreen(dialog, chosen).isNull(), startBoundMs,
                      "the colour button showing the chosen colour");
}

void TestSettingsFile::colourSurvivesPlacesThatCannotBeWritten_data()
{
    QTest::addColumn<int>("fileMode"); // 0: no file
    QTest::addColumn<uint>("fileOwner");
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<User>("user");
    QTest::addColumn<Trouble>("trouble");
    QTest::addColumn<bool>("storedBeside");

    const uint root = 0;
    QTest::newRow("read-only folder, no file") << 0 << root << root << User::Nobody << Trouble::None << false;
    QTest::newRow("read-only file") << 0444 << root << nobody << User::Nobody << Trouble::None << false;
    // The program cannot make its lock file beside the file.
    QTest::newRow("writable file in a read-only folder")
        << 0644 << nobody << root << User::Nobody << Trouble::None << false;
    QTest::newRow("writable folder and file") << 0644 << nobody << nobody << User::Nobody << Trouble::None << true;
    // The lock file takes the last page; the new file cannot be written and must not
    // replace the old one.
    QTest::newRow("one free page on the disk")
        << 0644 << nobody << nobody << User::Nobody << Trouble::AlmostFullDisk << false;
    QTest::newRow("lock file is a named pipe") << 0644 << nobody << nobody << User::Nobody << Trouble::LockIsFifo << false;
    QTest::newRow("lock file is a directory")
        << 0644 << nobody << nobody << User::Nobody << Trouble::LockIsDirectory << false;
    QTest::newRow("lock file links to a zero device")
        << 0644 << nobody << nobody << User::Nobody << Trouble::LockIsDeviceLink << false;
    // Nobody holds a lock that is not one; it is waited for only briefly.
    QTest::newRow("lock file of garbage") << 0644 << nobody << nobody << User::Nobody << Trouble::LockIsGarbage << true;
    QTest::newRow("file the INI format cannot read, hidden by the user's copy")
        << 0644 << nobody << nobody << User::Nobody << Trouble::ParseError << true;
    QTest::newRow("relative XDG_CONFIG_HOME")
        << 0 << root << root << User::Nobody << Trouble::RelativeConfigHome << false;
    // An administrator saving keeps the file's mode and owner.
    QTest::newRow("administrator, read-only file") << 0444 << root << root << User::Root << Trouble::None << true;
    QTest::newRow("administrator, the user's private file")
        << 0600 << nobody << nobody << User::Root << Trouble::None << true;
}

// A colour chosen in the dialog is stored somewhere the user can write, and the next
// run shows it; a file beside the program that could not take it stays as it was.
void TestSettingsFile::colourSurvivesPlacesThatCannotBeWritten()
{
    QFETCH(int, fileMode);
    QFETCH(uint, fileOwner);
    QFETCH(uint, folderOwner);
    QFETCH(User, user);
    QFETCH(Trouble, trouble);
    QFETCH(bool, storedBeside);

    if (trouble == Trouble::AlmostFullDisk)
        moveToSmallDisk();
    if (QTest::currentTestFailed())
        return;
    const QString ini = iniPath();
    QColor loaded(Qt::cyan);
    if (fileMode != 0) {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("; kept by hand\n[General]\nColor=#ff0000\n");
        if (trouble == Trouble::ParseError)
            file.write("[a section never closed\n");
        file.close();
        QVERIFY(setOwner(ini, fileOwner));
        QVERIFY(setMode(ini, mode_t(fileMode)));
        loaded = Qt::red;
    }
    QVERIFY(setOwner(m_programFolder, folderOwner));
    arrange(trouble);
    if (trouble == Trouble::AlmostFullDisk)
        QVERIFY2(fillToOnePage(m_programFolder), "cannot fill the disk to its last page");
    if (QTest::currentTestFailed())
        return;
    const QString before = describe(ini);
    const QString modeBefore = modeAndOwner(ini);

    QProcess settings;
    QString dialog;
    start(settings, QStringLiteral("/c"), user, &dialog);
    if (QTest::currentTestFailed())
        return;
    chooseColour(settings, dialog, loaded);
    if (QTest::currentTestFailed())
        return;
    if (trouble == Trouble::LockIsGarbage) {
        // As young as a lock could be: it is not waited for until it grows old.
        QVERIFY(::utimes(QFile::encodeName(ini + QStringLiteral(".lock")).constData(), nullptr) == 0);
    }
    m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), dialog});
    QElapsedTimer ending;
    ending.start();
    endWith(settings, QStringLiteral("Escape"));
    if (QTest::currentTestFailed())
        return;
    // Whatever lies beside the file, the program ends soon after its dialog.
    QVERIFY2(ending.elapsed() < scaledMs(15000), qPrintable(QStringLiteral("the program took %1 ms to end").arg(ending.elapsed())));

    if (storedBeside) {
        QCOMPARE(storedColor(ini), chosen.name());
        QVERIFY2(!QFile::exists(userIniPath()), "a colour the program folder took was stored twice");
        if (fileMode != 0)
            QCOMPARE(modeAndOwner(ini), modeBefore);
    } else {
        QCOMPARE(describe(ini), before);
        QCOMPARE(storedColor(userIniPath()), chosen.name());
    }
    if (trouble == Trouble::RelativeConfigHome)
        QVERIFY2(!QFileInfo::exists(QDir(m_workingFolder).filePath(QStringLiteral("relative-config"))),
                 "the file went where the program was started from");

    // The next run starts from the colour chosen, and leaves every file as it is.
    const QString besideBefore = describe(ini);
    const QString userBefore = describe(userIniPath());
    QProcess again;
    start(again, QStringLiteral("/c"), user, &dialog);
    if (QTest::currentTestFailed())
        return;
    TRY_VERIFY_WITHIN(!swatchOnScreen(dialog, chosen).isNull(), startBoundMs,
                      "the colour button showing the colour chosen before");
    m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), dialog});
    endWith(again, QStringLiteral("Escape"));
    QCOMPARE(describe(ini), besideBefore);
    QCOMPARE(describe(userIniPath()), userBefore);
}

void TestSettingsFile::userIsToldWhenColourIsLost_data()
{
    QTest::addColumn<Trouble>("trouble");

    QTest::newRow("both folders read-only") << Trouble::UserFolderReadOnly;
    QTest::newRow("HOME unset") << Trouble::HomeUnset;
    QTest::newRow("HOME is a file") << Trouble::HomeIsFile;
    QTest::newRow("XDG_CONFIG_HOME is a file") << Trouble::ConfigHomeIsFile;
    QTest::newRow("the user's file is a named pipe") << Trouble::UserFileIsFifo;
    QTest::newRow("both disks full") << Trouble::BothDisksFull;
}

// Where no place takes the colour, the user learns it was not kept: a message box names
// both places, stderr says the same, and the exit status is not 0. Nothing is touched.
void TestSettingsFile::userIsToldWhenColourIsLost()
{
    QFETCH(Trouble, trouble);

    if (trouble == Trouble::BothDisksFull) {
        moveToSmallDisk();
        if (QTest::currentTestFailed())
            return;
        const QString config = QDir(m_programFolder).filePath(QStringLiteral("config"));
        QVERIFY(QDir().mkpath(config));
        QVERIFY(setOwner(config, nobody));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        m_userIni = config + QStringLiteral("/Tarvelin/Tarvelin.ini");
    }
    const QString ini = iniPath();
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[General]\nColor=#ff0000\n");
    file.close();
    // Writable for the user only where the disk is full.
    const uint owner = trouble == Trouble::BothDisksFull ? nobody : 0;
    QVERIFY(setOwner(ini, owner));
    QVERIFY(setOwner(m_programFolder, owner));
    arrange(trouble);
    if (trouble == Trouble::BothDisksFull)
        QVERIFY2(fillToOnePage(m_programFolder), "cannot fill the disk to its last page");
    if (QTest::currentTestFailed())
        return;
    const QString before = describe(ini);
    const QString userBefore = describe(userIniPath());

    QProcess settings;
    QString dialog;
    start(settings, QStringLiteral("/c"), User::Nobody, &dialog, QProcess::SeparateChannels);
    if (QTest::currentTestFailed())
        return;
    chooseColour(settings, dialog, Qt::red);
    if (QTest::currentTestFailed())
        return;

    // Escape closes the dialog; a key the toolkit dropped is sent again.
    QElapsedTimer waiting;
    waiting.start();
    QList<qulonglong> windows;
    do {
        m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), dialog});
        m_desktop->key(QStringLiteral("Escape"));
        waitUntil([&] { return !m_desktop->visibleWindows(settings.processId()).contains(dialog.toULongLong()); },
                  500);
        windows = m_desktop->visibleWindows(settings.processId());
    } while (windows.contains(dialog.toULongLong()) && settings.state() == QProcess::Running
             && waiting.elapsed() < scaledMs(endBoundMs));
    QTRY_VERIFY2_WITH_TIMEOUT(!(windows = m_desktop->visibleWindows(settings.processId())).isEmpty()
                                  || settings.state() != QProcess::Running,
                              "no message box after the dialog closed", scaledMs(endBoundMs));
    QVERIFY2(settings.state() == QProcess::Running, "the program ended without telling the user");
    const qulonglong box = windows.constFirst();
    QCOMPARE(m_desktop->title(box), QStringLiteral("Tarvelin"));
    QVERIFY(!m_desktop->screenshot(box, keptPicturePath(QStringLiteral("colour-not-kept-%1.png")
                                                            .arg(QString::fromLatin1(QTest::currentDataTag()))))
                 .isNull());

    waiting.restart();
    do {
        m_desktop->focus(box);
        m_desktop->key(QStringLiteral("Return"));
    } while (!waitForExit(settings, 2000) && waiting.elapsed() < scaledMs(endBoundMs));
    QVERIFY2(settings.state() == QProcess::NotRunning, "the message box did not close on Return");
    QCOMPARE(settings.exitStatus(), QProcess::NormalExit);
    QCOMPARE(settings.exitCode(), 2);
    const QString errors = QString::fromLocal8Bit(settings.readAllStandardError());
    if (trouble == Trouble::HomeUnset) {
        // No file at the root's .config stands for the user's own.
        QVERIFY2(errors.contains(ini) && !errors.contains(userIniPath())
                     && errors.contains(QStringLiteral("no settings folder of your own")),
                 qPrintable(errors));
    } else {
        QVERIFY2(errors.contains(ini) && errors.contains(userIniPath()), qPrintable(errors));
    }

    QCOMPARE(describe(ini), before);
    QCOMPARE(describe(userIniPath()), userBefore);
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
