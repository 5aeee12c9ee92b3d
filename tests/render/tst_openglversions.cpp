// The look at the system before the first view, against real contexts of older OpenGL:
// Mesa held to a version, each in a process of its own (Mesa reads its settings once),
// which is this executable run once more with an argument.
#include "BoundedWait.h"
#include "SceneSupport.h"

#include <QGuiApplication>
#include <QtTest>

#include <cstdio>

namespace {

const char *const childArgument = "--probe";

// The extensions through which the toolkit would still find shader programs and
// framebuffer objects in a context of OpenGL 1.x.
const char *const withoutShadersOrFramebuffers =
    "-GL_ARB_shader_objects -GL_ARB_vertex_shader -GL_ARB_fragment_shader "
    "-GL_ARB_shading_language_100 -GL_ARB_framebuffer_object -GL_EXT_framebuffer_object";

// The child: what SceneSupport finds here, one item a line.
int probeHere(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    const SceneSupport found = SceneSupport::probe();
    std::printf("lacks %d\nversion %s\nnotice %s\nlog %s", int(found.lacks()), qPrintable(found.version()),
                qPrintable(found.notice()), found.log().constData());
    return 0;
}

// The lacks by name, for a failure a person reads.
QString lackNames(int lacks)
{
    static const QList<QPair<SceneSupport::Lack, const char *>> names = {
        {SceneSupport::NoContext, "no context"},
        {SceneSupport::NoOpenGL2, "no OpenGL 2.0"},
        {SceneSupport::NoShaderPrograms, "no shader programs"},
        {SceneSupport::NoFramebufferObjects, "no framebuffer objects"},
        {SceneSupport::SceneProgramFails, "the scene's program fails"},
    };
    QStringList said;
    for (const auto &name : names) {
        if (lacks & name.first)
            said << QLatin1String(name.second);
    }
    return said.isEmpty() ? QStringLiteral("nothing lacking") : said.join(QStringLiteral(", "));
}

// The item of a line "name text" the child printed.
QString itemOf(const QStringList &lines, const QString &name)
{
    for (const QString &line : lines) {
        if (line.startsWith(name + QLatin1Char(' ')))
            return line.mid(name.size() + 1);
    }
    return QString();
}

} // namespace

class TestOpenGlVersions : public QObject
{
    Q_OBJECT

private slots:
    void onlyOpenGl2DrawsTheScene_data();
    void onlyOpenGl2DrawsTheScene();
};

void TestOpenGlVersions::onlyOpenGl2DrawsTheScene_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("extensions"); // for MESA_EXTENSION_OVERRIDE
    QTest::addColumn<int>("lacks");
    QTest::addColumn<QString>("missing"); // what the log says is missing; empty: nothing

    const SceneSupport::Lacks none;
    QTest::newRow("OpenGL 1.1 without shaders or framebuffer objects")
        << "1.1" << withoutShadersOrFramebuffers
        << int(SceneSupport::NoOpenGL2 | SceneSupport::NoShaderPrograms | SceneSupport::NoFramebufferObjects)
        << "OpenGL 2\\.0 \\(the context offers 1\\.1\\), shader programs, framebuffer objects";
    // The toolkit would call shaders and framebuffers through their extensions; the driver's
    // other entry points of OpenGL 2 are not there.
    QTest::newRow("OpenGL 1.1 that names the extensions of 2.0")
        << "1.1" << QString() << int(SceneSupport::NoOpenGL2) << "OpenGL 2\\.0 \\(the context offers 1\\.1\\)";
    QTest::newRow("OpenGL 1.5") << "1.5" << QString() << int(SceneSupport::NoOpenGL2)
                                << "OpenGL 2\\.0 \\(the context offers 1\\.5\\)";
    QTest::newRow("OpenGL 2.0, just enough") << "2.0" << QString() << int(none) << QString();
}

void TestOpenGlVersions::onlyOpenGl2DrawsTheScene()
{
    QFETCH(QString, version);
    QFETCH(QString, extensions);
    QFETCH(int, lacks);
    QFETCH(QString, missing);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MESA_GL_VERSION_OVERRIDE"), version);
    if (!extensions.isEmpty())
        environment.insert(QStringLiteral("MESA_EXTENSION_OVERRIDE"), extensions);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(childArgument)});
    QVERIFY2(child.waitForStarted(scaledMs(bounds::toolMs)), qPrintable(child.errorString()));
    // Where the scene can be drawn, its program is built: a few seconds in software.
    QVERIFY2(finishWithin(child, bounds::programMs), "the look at OpenGL did not end");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));

    // Mesa took the version it was given.
    QVERIFY2(itemOf(lines, QStringLiteral("version")).startsWith(version + QLatin1Char(' ')),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(lackNames(itemOf(lines, QStringLiteral("lacks")).toInt()), lackNames(lacks));
    const QString notice = itemOf(lines, QStringLiteral("notice"));
    const QString log = itemOf(lines, QStringLiteral("log"));
    if (missing.isEmpty()) {
        QCOMPARE(notice, QString());
        return;
    }
    const QRegularExpression noticeSays(
        QStringLiteral("^OpenGL 2\\.0 is not available here \\(.+ %1 .+\\): a still picture is shown$")
            .arg(QRegularExpression::escape(version)));
    QVERIFY2(noticeSays.match(notice).hasMatch(), qPrintable(notice));
    const QRegularExpression logSays(QStringLiteral("^The scene cannot be drawn here; missing: %1\\. ").arg(missing));
    QVERIFY2(logSays.match(log).hasMatch(), qPrintable(log));
}

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], childArgument) == 0)
        return probeHere(argc, argv);
    QCoreApplication application(argc, argv);
    TestOpenGlVersions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_openglversions.moc"
