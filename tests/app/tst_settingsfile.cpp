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

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int startBoundMs = bounds::programMs;
constexpr int endBoundMs = bounds::programMs;
constexpr uid_t nobody = 65534;

// A colour no test file starts with.
const QColor chosen(0x12, 0x34, 0x56);

enum class Kind { Content, Directory, DanglingLink, DeviceLink, Fifo };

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

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestSettingsFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void badFileIsLeftAsItIs_data();
    void badFileIsLeftAsItIs();
    void colourSurvivesPlacesThatCannotBeWritten_data();
    void colourSurvivesPlacesThatCannotBeWritten();

private:
    enum class User { Root, Nobody };
    // Starts the program in the case's folder and waits for its first window.
    void start(QProcess &process, const QString &mode, User user, QString *window);
    // The settings dialog's swatch on the screen, in the colour it should show.
    QRect swatchOnScreen(const QString &window, const QColor &color);
    void endWith(QProcess &process, const QString &keys);
    void endWithClick(QProcess &process);
    QString iniPath() const { return m_folder->filePath(QStringLiteral("Tarvelin.ini")); }
    QString userIniPath() const { return m_folder->filePath(QStringLiteral("home/config/Tarvelin/Tarvelin.ini")); }

    QProcess m_xvfb;
    QScopedPointer<DesktopProbe> m_desktop;
    QScopedPointer<QTemporaryDir> m_folder;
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

void TestSettingsFile::start(QProcess &process, const QString &mode, User user, QString *window)
{
    QProcessEnvironment environment = m_desktop->environment();
    environment.insert(QStringLiteral("HOME"), m_folder->filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder->filePath(QStringLiteral("home/config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_folder->filePath(QStringLiteral("home/cache")));
    // The toolkit insists on a runtime folder of the user's own.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                       m_folder->filePath(user == User::Nobody ? QStringLiteral("runtime-nobody")
                                                               : QStringLiteral("runtime")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);

    const QString program = m_folder->filePath(QStringLiteral("Tarvelin"));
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
    while (!waitForExit(process, 2000) && waiting.elapsed() < endBoundMs);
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

void TestSettingsFile::colourSurvivesPlacesThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("folderWritable");
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<bool>("storedBeside");

    QTest::newRow("read-only folder, no file") << false << false << false << false;
    QTest::newRow("read-only file") << true << true << false << false;
    // The toolkit cannot make its lock file beside the file.
    QTest::newRow("writable file in a read-only folder") << true << false << true << false;
    QTest::newRow("writable folder and file") << true << true << true << true;
}

// A colour chosen in the dialog is stored somewhere the user can write, and the next
// run shows it; a file beside the program that could not take it stays as it was.
void TestSettingsFile::colourSurvivesPlacesThatCannotBeWritten()
{
    QFETCH(bool, fileExists);
    QFETCH(bool, folderWritable);
    QFETCH(bool, fileWritable);
    QFETCH(bool, storedBeside);

    const QString ini = iniPath();
    QColor loaded(Qt::cyan);
    if (fileExists) {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("; kept by hand\n[General]\nColor=#ff0000\n");
        file.close();
        QVERIFY(setOwner(ini, fileWritable ? nobody : 0));
        QVERIFY(setMode(ini, fileWritable ? 0644 : 0444));
        loaded = Qt::red;
    }
    QVERIFY(setOwner(m_folder->path(), folderWritable ? nobody : 0));
    const QString before = describe(ini);

    QProcess settings;
    QString dialog;
    start(settings, QStringLiteral("/c"), User::Nobody, &dialog);
    if (QTest::currentTestFailed())
        return;
    QRect swatch;
    TRY_VERIFY_WITHIN(!(swatch = swatchOnScreen(dialog, loaded)).isNull(), startBoundMs,
                      "the colour button showing the loaded colour");
    // The colour dialog opens on the press; its HTML field takes the new colour.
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
    TRY_VERIFY_WITHIN(!swatchOnScreen(dialog, chosen).isNull(), startBoundMs,
                      "the colour button showing the chosen colour");
    m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), dialog});
    endWith(settings, QStringLiteral("Escape"));
    if (QTest::currentTestFailed())
        return;

    if (storedBeside) {
        QCOMPARE(storedColor(ini), chosen.name());
        QVERIFY2(!QFile::exists(userIniPath()), "a colour the program folder took was stored twice");
    } else {
        QCOMPARE(describe(ini), before);
        QCOMPARE(storedColor(userIniPath()), chosen.name());
    }

    // The next run starts from the colour chosen, and leaves every file as it is.
    const QString besideBefore = describe(ini);
    const QString userBefore = describe(userIniPath());
    QProcess again;
    start(again, QStringLiteral("/c"), User::Nobody, &dialog);
    if (QTest::currentTestFailed())
        return;
    TRY_VERIFY_WITHIN(!swatchOnScreen(dialog, chosen).isNull(), startBoundMs,
                      "the colour button showing the colour chosen before");
    m_desktop->run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), dialog});
    endWith(again, QStringLiteral("Escape"));
    QCOMPARE(describe(ini), besideBefore);
    QCOMPARE(describe(userIniPath()), userBefore);
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settingsfile.moc"
