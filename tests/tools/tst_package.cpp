// The Debian package as tools/package.sh makes it: what lintian says of it, what it holds,
// what it asks of the system, and the program in it run from an unpacked copy.

#include "BoundedWait.h"

#include <QtTest>

namespace {

// The program alone, built with Debian's flags in a folder of its own: minutes the first
// time on a busy machine, seconds after that.
constexpr int packageBoundMs = 25 * 60 * 1000;

// The exit code stays -1 when the program overran its bound or did not end normally, so a
// comparison with 0 covers those cases too.
struct Run
{
    int exitCode = -1;
    QByteArray out;
};

// Blocks until the program ends or the bound runs out. The given environment replaces the child's
// whole environment, so callers that change one variable start from a copy of the system's.
Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
        int boundMs = bounds::programMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Standard error lands in the same text, so the failure messages below show a tool's
    // complaints. It also means that text a tool writes to standard error becomes part of what is
    // parsed.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    // QProcess gives a meaningful exit code only after a normal exit, so both conditions come
    // before the code is taken.
    if (finishWithin(process, boundMs) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    // Read after a failure as well, so that a caller can show what the program said before it was
    // given up.
    result.out = process.readAll();
    return result;
}

} // namespace

// initTestCase() builds the package once and lists it; the tests then only read m_deb and
// m_members. QtTest runs it first and skips the tests if it fails, so they need no check that the
// package exists.
class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lintianFindsNothing();
    void holdsTheInstallation_data();
    void holdsTheInstallation();
    void onlyTheseFiles();
    void controlFields();
    void packagedProgramRuns();

private:
    QString field(const char *name);

    // Holds the built package and deletes it with the test object, so m_deb must not be used
    // beyond that.
    QTemporaryDir m_out;
    QString m_deb;
    // "dpkg-deb -c": one line per member, "./path" keyed.
    QHash<QString, QString> m_members;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_out.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Goes into the copy that the script receives; the test's own environment stays as it was.
    environment.insert(QStringLiteral("TARVELIN_PACKAGE_BUILD_DIR"), QStringLiteral(TARVELIN_PACKAGE_BUILD_DIR));
    const Run made = run(QStringLiteral("bash"),
                         {QStringLiteral(TARVELIN_SOURCE_DIR "/tools/package.sh"), m_out.path()}, environment,
                         packageBoundMs);
    // A build's output can be long, and its errors come near the end, so the message keeps only
    // the last 4000 bytes.
    QVERIFY2(made.exitCode == 0, made.out.right(4000).constData());
    const QString arch = QString::fromUtf8(run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed());
    // The version is the project's, with the package's own revision.
    m_deb = m_out.filePath(QStringLiteral("tarvelin_" TARVELIN_VERSION "-1_%1.deb").arg(arch));
    // On a mismatch the message lists the folder, which shows the name the script gave the package
    // instead.
    QVERIFY2(QFileInfo(m_deb).isFile(), qPrintable(QDir(m_out.path()).entryList().join(QLatin1Char(' '))));
    // The script must end its output with the package's path. As both streams are merged, a later
    // warning on standard error would fail this as well.
    QVERIFY2(made.out.trimmed().endsWith(m_deb.toUtf8()), made.out.right(400).constData());

    const Run listed = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_deb});
    QCOMPARE(listed.exitCode, 0);
    // A link's line ends in "./usr/bin/tarvelin -> ../libexec/xscreensaver/tarvelin". The search
    // for " ./" finds the member's path, as the target starts with two dots; cutting at " -> "
    // leaves "./usr/bin/tarvelin" as the key. The value keeps the whole line, from which the tests
    // read mode, owner and target.
    for (const QByteArray &line : listed.out.split('\n')) {
        const int path = line.indexOf(" ./");
        // The empty piece after the last newline has no path: indexOf gives -1 and the line is
        // skipped.
        if (path > 0)
            m_members.insert(QString::fromUtf8(line.mid(path + 1)).section(QLatin1String(" -> "), 0, 0),
                             QString::fromUtf8(line));
    }
}

// Debian 12's lintian, on everything it checks: not one error or warning.
void TestPackage::lintianFindsNothing()
{
    const Run lintian = run(QStringLiteral("lintian"),
                            {QStringLiteral("--display-info"), QStringLiteral("--pedantic"), m_deb},
                            QProcessEnvironment::systemEnvironment(), bounds::programMs * 4);
    // Written beside the test program before anything is checked, so the full report survives a
    // failure. A report that cannot be written does not fail the test.
    QFile kept(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("lintian.txt")));
    if (kept.open(QIODevice::WriteOnly))
        kept.write(lintian.out);
    QStringList complaints;
    for (const QByteArray &line : lintian.out.split('\n')) {
        // Informational and pedantic tags start with other letters: they reach the kept report but
        // do not count as complaints.
        if (line.startsWith("E:") || line.startsWith("W:"))
            complaints << QString::fromUtf8(line);
    }
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
    // Catches a lintian that did not start or overran its bound, whose output may hold no
    // complaint at all.
    QVERIFY2(lintian.exitCode == 0, lintian.out.constData());
}

// Modes are written as dpkg-deb lists them, file type first. An empty link target means that no
// target is checked.
void TestPackage::holdsTheInstallation_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("linkTarget");

    const QString file = QStringLiteral("-rw-r--r--");
    QTest::newRow("the program, where XScreenSaver looks")
        << QStringLiteral("./usr/libexec/xscreensaver/tarvelin") << QStringLiteral("-rwxr-xr-x") << QString();
    // The target is relative, so in an unpacked copy the link leads to that copy's program and not
    // to one installed under /usr. packagedProgramRuns() starts the program through it.
    QTest::newRow("the same program on PATH") << QStringLiteral("./usr/bin/tarvelin") << QStringLiteral("lrwxrwxrwx")
                                              << QStringLiteral("../libexec/xscreensaver/tarvelin");
    QTest::newRow("menu entry") << QStringLiteral("./usr/share/applications/tarvelin.desktop") << file << QString();
    QTest::newRow("XScreenSaver's description")
        << QStringLiteral("./usr/share/xscreensaver/config/tarvelin.xml") << file << QString();
    QTest::newRow("manual page") << QStringLiteral("./usr/share/man/man6/tarvelin.6.gz") << file << QString();
    QTest::newRow("copyright") << QStringLiteral("./usr/share/doc/tarvelin/copyright") << file << QString();
    QTest::newRow("changelog") << QStringLiteral("./usr/share/doc/tarvelin/changelog.Debian.gz") << file << QString();
    QTest::newRow("menu icon") << QStringLiteral("./usr/share/icons/hicolor/48x48/apps/tarvelin.png") << file
                               << QString();
}

void TestPackage::holdsTheInstallation()
{
    QFETCH(QString, path);
    QFETCH(QString, mode);
    QFETCH(QString, linkTarget);

    QVERIFY2(m_members.contains(path), qPrintable(QStringList(m_members.keys()).join(QLatin1Char('\n'))));
    const QString line = m_members.value(path);
    // The line opens with mode and owner, so one prefix such as "-rw-r--r-- root/root " checks
    // both exactly.
    QVERIFY2(line.startsWith(mode + QLatin1String(" root/root ")), qPrintable(line));
    if (!linkTarget.isEmpty())
        QVERIFY2(line.endsWith(QLatin1String(" -> ") + linkTarget), qPrintable(line));
}

// Nothing but the installation, Debian's documents, the icons and lintian's word on why the
// first version closes no bug.
void TestPackage::onlyTheseFiles()
{
    // Anchored at both ends, so a longer path that merely contains an expected one does not match.
    // A newly installed file needs its path here and the count below raised.
    const QRegularExpression expected(QStringLiteral(
        "^\\./usr/(libexec/xscreensaver/tarvelin|bin/tarvelin|share/applications/tarvelin\\.desktop"
        "|share/xscreensaver/config/tarvelin\\.xml|share/man/man6/tarvelin\\.6\\.gz"
        "|share/doc/tarvelin/(copyright|changelog\\.Debian\\.gz)|share/lintian/overrides/tarvelin"
        "|share/icons/hicolor/(16x16|32x32|48x48|64x64|128x128|256x256)/apps/tarvelin\\.png)$"));
    int files = 0;
    for (auto member = m_members.cbegin(); member != m_members.cend(); ++member) {
        // Directories are listed as members too; links start with "l" and are counted as files.
        if (member.value().startsWith(QLatin1Char('d')))
            continue;
        ++files;
        QVERIFY2(expected.match(member.key()).hasMatch(), qPrintable(member.value()));
        QVERIFY2(member.value().contains(QLatin1String(" root/root ")), qPrintable(member.value()));
    }
    // The expression allows exactly 14 paths: five for program, link, menu entry, description and
    // manual page, two documents, one override and six icons. The keys are unique and each one
    // matched, so 14 of them means that none is absent.
    QCOMPARE(files, 14);
}

// Asked for a single field, dpkg-deb prints its value without the name; trimming removes the final
// newline.
QString TestPackage::field(const char *name)
{
    return QString::fromUtf8(
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), m_deb, QString::fromLatin1(name)}).out.trimmed());
}

void TestPackage::controlFields()
{
    QCOMPARE(field("Package"), QStringLiteral("tarvelin"));
    QCOMPARE(field("Version"), QStringLiteral(TARVELIN_VERSION "-1"));
    // The toolkit's Wayland platform and its layer-shell plugin, which the Wayland path loads
    // when it runs there.
    QCOMPARE(field("Recommends"), QStringLiteral("xscreensaver, xscreensaver-gl, qtwayland5, layer-shell-qt"));
    QVERIFY(!field("Maintainer").isEmpty());
    QVERIFY(!field("Description").isEmpty());
    // Computed from the program: the libraries it links, with the versions their symbols need.
    const QString depends = field("Depends");
    // These are substring checks. "libqt5core5a (>= 5.15" also fixes the start of the minimum
    // version, so 5.15.2 passes and 5.14 does not, while a bare name such as "libx11-6" accepts
    // any version.
    for (const char *library : {"libc6 (>= ", "libqt5core5a (>= 5.15", "libqt5gui5", "libqt5widgets5 (>= 5.15",
                                "libx11-6", "libxi6", "libwayland-client0", "libxkbcommon0", "libstdc++6"})
        QVERIFY2(depends.contains(QLatin1String(library)), qPrintable(depends));
    // The program must be installable without XScreenSaver, which is therefore only recommended.
    QVERIFY2(!depends.contains(QLatin1String("xscreensaver")), qPrintable(depends));
    // Loaded only on Wayland, and only where installed.
    QVERIFY2(!depends.contains(QLatin1String("layershell")), qPrintable(depends));
}

// The program as packaged (stripped, built with Debian's flags) starts and does its work.
void TestPackage::packagedProgramRuns()
{
    QTemporaryDir root;
    QTemporaryDir home;
    QVERIFY(root.isValid() && home.isValid());
    // Extracting only unpacks the files: it needs no root rights, runs no maintainer scripts and
    // leaves the system's package database alone.
    QCOMPARE(run(QStringLiteral("dpkg-deb"), {QStringLiteral("--extract"), m_deb, root.path()}).exitCode, 0);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A home of its own keeps the run away from the settings of whoever runs the test, and makes
    // sure that the list read below was written by this run.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    // An empty DISPLAY names no X server, so the option has to do its work without one.
    environment.insert(QStringLiteral("DISPLAY"), QString());
    const Run joined = run(root.filePath(QStringLiteral("usr/bin/tarvelin")), {QStringLiteral("--install-xscreensaver")},
                           environment);
    QVERIFY2(joined.exitCode == 0, joined.out.constData());
    QFile list(home.filePath(QStringLiteral(".xscreensaver")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY2(list.readAll().contains("tarvelin --root"), "no entry for the program in ~/.xscreensaver");
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"
