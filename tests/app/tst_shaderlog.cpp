// A shader program that cannot be built: the real program, started with a bundle whose
// fragment shader does not compile, leaves the build log beside itself and keeps running.
#include "BoundedWait.h"
#include "DesktopProbe.h"
#include "ProgramFiles.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QtTest>

#include <sys/stat.h>

namespace {

const int boundMs = bounds::programMs;

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

class TestShaderLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void failedBuildWritesItsLogAndRuns();
    void logPlaceThatIsNoPlainFile_data();
    void logPlaceThatIsNoPlainFile();
    void laterGoodRunKeepsTheLog();

private:
    void runSaverUntilClicked(const QString &program);
    QByteArray expectedLog();

    QScopedPointer<DesktopProbe> m_desktop;
    // Each test runs the program in a fresh folder of its own.
    QScopedPointer<QTemporaryDir> m_folder;
    QString m_logPath;
};

void TestShaderLog::initTestCase()
{
    m_desktop.reset(new DesktopProbe(qEnvironmentVariable("DISPLAY")));
}

void TestShaderLog::init()
{
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
    m_logPath = shaderLogFile(m_folder->path());
}

// The log the same source gives when built here, in a context of this process.
QByteArray TestShaderLog::expectedLog()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface))
        return QByteArray();
    QOpenGLShaderProgram program;
    program.addShaderFromSourceFile(QOpenGLShader::Vertex, QStringLiteral(":/vertex.glsl"));
    const bool compiled = program.addShaderFromSourceFile(QOpenGLShader::Fragment, QStringLiteral(":/fragment.glsl"));
    const QByteArray log = compiled ? QByteArray() : program.log().toUtf8();
    context.doneCurrent();
    return log;
}

void TestShaderLog::runSaverUntilClicked(const QString &program)
{
    const QString copy = copyProgramInto(m_folder->path(), program);
    QVERIFY(!copy.isEmpty());

    QProcess saver;
    m_desktop->start(saver, {QStringLiteral("/s")}, copy);
    TRY_VERIFY_WITHIN(!m_desktop->visibleWindows(saver.processId()).isEmpty(), boundMs, "the saver's window");

    // S answers only once a frame has been drawn, so the shaders have been built by then.
    m_desktop->clearClipboard();
    m_desktop->moveTo(QPoint(100, 100));
    m_desktop->key(QStringLiteral("s"));
    TRY_VERIFY_WITHIN(m_desktop->clipboardTargets().contains(QStringLiteral("image/png")), boundMs,
                      "a PNG image on the clipboard after S");
    QVERIFY2(saver.state() == QProcess::Running, "the saver did not keep running");

    m_desktop->click();
    QVERIFY2(waitForExit(saver, boundMs), "a click did not end the saver");
    QCOMPARE(saver.exitCode(), 0);
}

void TestShaderLog::failedBuildWritesItsLogAndRuns()
{
    const QByteArray expected = expectedLog();
    QVERIFY2(!expected.isEmpty(), "the broken fragment shader compiled here");
    QVERIFY(!QFile::exists(m_logPath));

    runSaverUntilClicked(QStringLiteral(TARVELIN_BROKEN_BINARY));
    QCOMPARE(fileContents(m_logPath), expected);
}

enum class LogPlace { LinkToFile, Fifo, Directory };

void TestShaderLog::logPlaceThatIsNoPlainFile_data()
{
    QTest::addColumn<int>("place");
    QTest::newRow("link to another file") << int(LogPlace::LinkToFile);
    QTest::newRow("named pipe") << int(LogPlace::Fifo);
    QTest::newRow("directory") << int(LogPlace::Directory);
}

// Only a plain file of that name takes the log: the file a link points to is not
// overwritten, and a named pipe does not stop the program before its window shows.
void TestShaderLog::logPlaceThatIsNoPlainFile()
{
    QFETCH(int, place);
    const QString other = m_folder->filePath(QStringLiteral("someone-elses-file"));
    const QByteArray otherContents = "not a shader log\n";
    switch (LogPlace(place)) {
    case LogPlace::LinkToFile:
        QVERIFY(writeFile(other, otherContents));
        QVERIFY(QFile::link(other, m_logPath));
        break;
    case LogPlace::Fifo:
        QCOMPARE(::mkfifo(QFile::encodeName(m_logPath).constData(), 0644), 0);
        break;
    case LogPlace::Directory:
        QVERIFY(QDir().mkdir(m_logPath));
        break;
    }
    const QFileInfo before(m_logPath);

    runSaverUntilClicked(QStringLiteral(TARVELIN_BROKEN_BINARY));
    if (QTest::currentTestFailed())
        return;
    const QFileInfo after(m_logPath);
    QCOMPARE(after.isSymLink(), before.isSymLink());
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.isFile(), before.isFile());
    if (LogPlace(place) == LogPlace::LinkToFile)
        QCOMPARE(fileContents(other), otherContents);
}

void TestShaderLog::laterGoodRunKeepsTheLog()
{
    // The log a failed build left: the next good build must not take it away.
    const QByteArray earlier = "0:12(3): error: an earlier build's log\n";
    QVERIFY(writeFile(m_logPath, earlier));

    runSaverUntilClicked(QStringLiteral(TARVELIN_BINARY));
    QCOMPARE(fileContents(m_logPath), earlier);
}

QTEST_MAIN(TestShaderLog)
#include "tst_shaderlog.moc"
