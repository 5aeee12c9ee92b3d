/*
 * Tries out OpenGL and turns what it finds into a set of lacks, from which the notice and the log
 * text are made. A probe makes its own context, reads what that offers, and builds the scene's
 * program only if nothing is lacking so far. The look at a context that is already current shares
 * the reading step but builds nothing.
 */
#include "SceneSupport.h"

#include "RemoteSession.h"
#include "ScenePass.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QStringList>

namespace {

// A null answer from the driver becomes an empty string; runs of white space shrink to single
// spaces, which keeps the log to one line.
QString glText(QOpenGLFunctions *gl, GLenum name)
{
    return QString::fromLatin1(reinterpret_cast<const char *>(gl->glGetString(name))).simplified();
}

} // namespace

const SceneSupport &SceneSupport::here()
{
    // Initialised on the first call only, so a lack that appears later in the run does not change
    // this answer.
    static const SceneSupport found = probe();
    return found;
}

SceneSupport SceneSupport::probe()
{
    SceneSupport found;
    // Read before any early return, so that the log can name the kind of session even without a
    // context.
    found.m_remote = RemoteSession::active();
    // Without an OpenGL integration the toolkit refuses the context; nothing else is tried.
    QOpenGLContext context;
    if (!context.create()) {
        found.addLack(NoContext);
        return found;
    }
    QOffscreenSurface surface;
    // The surface takes the format the context really got, since makeCurrent() needs the two to be
    // compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        found.addLack(NoContext);
        return found;
    }
    found.readContext(&context);
    if (found.drawable())
        found.buildSceneProgram();
    // The program built above is already destroyed here, while its context was still current.
    context.doneCurrent();
    return found;
}

SceneSupport SceneSupport::ofCurrentContext()
{
    // The result may count as drawable; a caller whose own build failed has to add that lack
    // itself.
    SceneSupport found;
    found.m_remote = RemoteSession::active();
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (context)
        found.readContext(context);
    else
        found.addLack(NoContext);
    return found;
}

void SceneSupport::readContext(QOpenGLContext *context)
{
    // Only what OpenGL 1.0 itself offers is called here, which every context resolves; the
    // toolkit's feature tests read the version and the extension list and call nothing more.
    QOpenGLFunctions *gl = context->functions();
    m_vendor = glText(gl, GL_VENDOR);
    m_renderer = glText(gl, GL_RENDERER);
    m_version = glText(gl, GL_VERSION);
    // Pairs compare the major number first: (1, 5) is below (2, 0), (2, 1) is not.
    const QPair<int, int> version = context->format().version();
    m_versionNumber = version.first * 10 + version.second;
    if (version < qMakePair(2, 0))
        addLack(NoOpenGL2);
    if (!QOpenGLShaderProgram::hasOpenGLShaderPrograms(context))
        addLack(NoShaderPrograms);
    // The toolkit draws an OpenGL widget into a framebuffer object and composes the window
    // from it; without them not even the dialog around the view would show.
    if (!gl->hasOpenGLFeature(QOpenGLFunctions::Framebuffers))
        addLack(NoFramebufferObjects);
}

void SceneSupport::buildSceneProgram()
{
    QOpenGLShaderProgram program;
    if (ScenePass::build(program))
        return;
    addLack(SceneProgramFails);
    // Copied out because the program, and its log with it, ends with this function. It may be
    // empty, which log() allows for.
    m_buildLog = program.log().toUtf8();
}

QString SceneSupport::driver() const
{
    return QStringList{m_renderer, m_version}.join(QLatin1Char(' ')).trimmed();
}

// The tests run from the most basic lack to the most specific and the first match wins: a context
// lacking both OpenGL 2.0 and shader programs is reported for its version alone.
QString SceneSupport::notice() const
{
    if (m_lacks & NoContext)
        return tr("OpenGL is not available here: a still picture is shown");
    if (m_lacks & NoOpenGL2)
        return tr("OpenGL 2.0 is not available here (%1): a still picture is shown").arg(driver());
    if (m_lacks & NoShaderPrograms)
        return tr("OpenGL shaders are not available here (%1): a still picture is shown").arg(driver());
    if (m_lacks & NoFramebufferObjects)
        return tr("OpenGL framebuffer objects are not available here (%1): a still picture is shown").arg(driver());
    if (m_lacks & SceneProgramFails)
        return tr("The scene's shaders do not build here (%1): a still picture is shown").arg(driver());
    return QString();
}

QByteArray SceneSupport::log() const
{
    // A build log is returned alone, without the line on driver and session.
    if (!m_buildLog.isEmpty())
        return m_buildLog;
    QStringList missing;
    if (m_lacks & NoContext)
        missing << QStringLiteral("an OpenGL context (none could be made)");
    // The stored number is split again: 14 gives 1.4.
    if (m_lacks & NoOpenGL2)
        missing << QStringLiteral("OpenGL 2.0 (the context offers %1.%2)").arg(m_versionNumber / 10).arg(m_versionNumber % 10);
    if (m_lacks & NoShaderPrograms)
        missing << QStringLiteral("shader programs");
    if (m_lacks & NoFramebufferObjects)
        missing << QStringLiteral("framebuffer objects");
    if (m_lacks & SceneProgramFails)
        missing << QStringLiteral("a build of the scene's shader program (the driver gave no build log)");
    const QString driver = m_lacks & NoContext
        ? QStringLiteral("OpenGL vendor, renderer and version unknown")
        : QStringLiteral("OpenGL vendor \"%1\", renderer \"%2\", version \"%3\"").arg(m_vendor, m_renderer, m_version);
    // All four texts go into one arg() call, so a percent sign and digit in a driver's name are
    // not taken for a place marker.
    const QString line = QStringLiteral("The scene cannot be drawn here; missing: %1. %2. %3: %4.\n")
                             .arg(missing.join(QStringLiteral(", ")), driver,
                                  QString::fromLatin1(RemoteSession::kind()),
                                  m_remote ? QStringLiteral("yes") : QStringLiteral("no"));
    return line.toUtf8();
}
