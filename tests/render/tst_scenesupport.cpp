// The look at the system before the first view: on this machine's OpenGL the scene can be
// drawn, and each thing a system may lack is named in the notice and in the log.
#include "SceneSupport.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QtTest>

// Makes the enum known to QVariant, which is how addColumn and QFETCH carry the "lack" column.
Q_DECLARE_METATYPE(SceneSupport::Lack)

class TestSceneSupport : public QObject
{
    Q_OBJECT

private slots:
    void thisSystemDrawsTheScene();
    // Qt Test pairs this with the slot of the same name without "_data": it fills the table first,
    // then the test runs once per row.
    void eachLackIsSaid_data();
    void eachLackIsSaid();
};

void TestSceneSupport::thisSystemDrawsTheScene()
{
    const SceneSupport found = SceneSupport::probe();
    // On failure the log is printed, so the report tells what this machine lacks.
    QVERIFY2(found.drawable(), found.log().constData());
    QVERIFY(!found.vendor().isEmpty());
    QVERIFY(!found.renderer().isEmpty());
    QVERIFY(!found.version().isEmpty());
    QVERIFY(found.buildLog().isEmpty());
    QVERIFY(found.notice().isEmpty());
    // Looked at once for the whole process.
    QCOMPARE(&SceneSupport::here(), &SceneSupport::here());
    QVERIFY(SceneSupport::here().drawable());
    // Nothing is left current for the views that come after.
    QCOMPARE(QOpenGLContext::currentContext(), nullptr);
}

// Both text columns hold regular expressions, hence the escaped dots and brackets. "notice" is
// anchored at both ends and must fit the whole text, while "missing" need only occur somewhere in
// the log.
void TestSceneSupport::eachLackIsSaid_data()
{
    QTest::addColumn<SceneSupport::Lack>("lack");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("missing");

    // Without a context there is no driver to name, so the notice has no bracketed part and the
    // log calls the details unknown.
    QTest::newRow("no context") << SceneSupport::NoContext
                                << "^OpenGL is not available here: a still picture is shown$"
                                << "missing: an OpenGL context \\(none could be made\\)\\. OpenGL vendor, "
                                   "renderer and version unknown\\.";
    // The offered version is checked by form only, one digit on each side of the dot: "4.6" would
    // match, "4.10" would not.
    QTest::newRow("OpenGL 1.1") << SceneSupport::NoOpenGL2
                                << "^OpenGL 2\\.0 is not available here \\(.+ .+\\): a still picture is shown$"
                                << "missing: OpenGL 2\\.0 \\(the context offers \\d\\.\\d\\)\\. OpenGL vendor \".+\", "
                                   "renderer \".+\", version \".+\"\\.";
    QTest::newRow("no shader programs") << SceneSupport::NoShaderPrograms
                                        << "^OpenGL shaders are not available here \\(.+\\): a still picture is shown$"
                                        << "missing: shader programs\\. ";
    QTest::newRow("no framebuffer objects")
        << SceneSupport::NoFramebufferObjects
        << "^OpenGL framebuffer objects are not available here \\(.+\\): a still picture is shown$"
        << "missing: framebuffer objects\\. ";
    // addLack is given just the enum value and no build output, so the log has to say that the
    // driver gave none.
    QTest::newRow("a program the driver gives no log for")
        << SceneSupport::SceneProgramFails
        << "^The scene's shaders do not build here \\(.+\\): a still picture is shown$"
        << "missing: a build of the scene's shader program \\(the driver gave no build log\\)\\. ";
}

void TestSceneSupport::eachLackIsSaid()
{
    QFETCH(SceneSupport::Lack, lack);
    QFETCH(QString, notice);
    QFETCH(QString, missing);

    // What this machine's context offers, with the one lack added.
    QOpenGLContext context;
    QOffscreenSurface surface;
    QVERIFY(context.create());
    // The context's format is read after create(), when it holds what was really granted. The
    // surface needs a matching format, set before its own create(), for makeCurrent to work.
    surface.setFormat(context.format());
    surface.create();
    QVERIFY(context.makeCurrent(&surface));
    SceneSupport found = lack == SceneSupport::NoContext ? SceneSupport() : SceneSupport::ofCurrentContext();
    context.doneCurrent();
    // Both starting points, the default-constructed one included, count as drawable, so the change
    // checked below comes from addLack alone.
    QVERIFY(found.drawable());
    found.addLack(lack);
    QVERIFY(!found.drawable());

    QVERIFY2(QRegularExpression(notice).match(found.notice()).hasMatch(), qPrintable(found.notice()));
    // The row's pattern accepts any text in the brackets; this ties it to the renderer actually
    // found.
    if (lack != SceneSupport::NoContext)
        QVERIFY(found.notice().contains(found.renderer()));

    // One plain line, never an empty log.
    const QString log = QString::fromUtf8(found.log());
    QVERIFY(log.startsWith(QStringLiteral("The scene cannot be drawn here; ")));
    QVERIFY(log.endsWith(QLatin1Char('\n')));
    // Together with the check that the log ends in a newline, a count of one rules out a break
    // inside the text.
    QCOMPARE(log.count(QLatin1Char('\n')), 1);
    QVERIFY2(QRegularExpression(missing).match(log).hasMatch(), qPrintable(log));
    if (lack != SceneSupport::NoContext)
        QVERIFY(log.contains(QStringLiteral("renderer \"%1\", version \"%2\"").arg(found.renderer(), found.version())));
    // The test's own display is this machine's.
    QVERIFY2(log.endsWith(QStringLiteral(": no.\n")), qPrintable(log));
}

// Contexts and offscreen surfaces need a GUI application object, which the guiless main would not
// create.
QTEST_MAIN(TestSceneSupport)
#include "tst_scenesupport.moc"
