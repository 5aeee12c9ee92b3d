#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFlags>
#include <QString>

class QOpenGLContext;

// Whether this system can draw the scene, found before the first view is made: a view that
// cannot draw shows black, a window that holds an OpenGL widget the toolkit cannot compose
// shows nothing at all, and a driver without OpenGL 2 leaves entry points unresolved that
// the toolkit would call anyway. Where the scene cannot be drawn, the views show a still
// picture of it instead (QtSnakeStill), and the log says why.
class SceneSupport
{
    Q_DECLARE_TR_FUNCTIONS(SceneSupport)

public:
    // What the scene needs and a system may lack; the first one lacking names the notice.
    enum Lack {
        NoContext = 0x1,
        NoOpenGL2 = 0x2,
        NoShaderPrograms = 0x4,
        NoFramebufferObjects = 0x8,
        SceneProgramFails = 0x10,
    };
    Q_DECLARE_FLAGS(Lacks, Lack)

    // This process's answer, found once on first use; needs the application object.
    static const SceneSupport &here();
    // Looks now, in a context of its own on an offscreen surface: what the context offers,
    // and whether the scene's program builds from the bundle.
    static SceneSupport probe();
    // What the current context offers, with nothing built; for a view whose own build failed.
    static SceneSupport ofCurrentContext();

    bool drawable() const { return m_lacks == Lacks(); }
    Lacks lacks() const { return m_lacks; }
    void addLack(Lack lack) { m_lacks |= lack; }

    // As the driver names itself; empty without a context.
    QString vendor() const { return m_vendor; }
    QString renderer() const { return m_renderer; }
    QString version() const { return m_version; }
    // The scene program's build log, when a build was tried and the driver gave one.
    QByteArray buildLog() const { return m_buildLog; }
    bool remoteSession() const { return m_remote; }

    // The short line a still picture shows in its corner: what is missing and on what.
    QString notice() const;
    // What Tarvelin.log holds: the build log where there is one, otherwise one plain line
    // naming what is missing, the driver, and whether the session is a remote one.
    QByteArray log() const;

private:
    void readContext(QOpenGLContext *context);
    void buildSceneProgram();
    QString driver() const;

    Lacks m_lacks;
    QString m_vendor;
    QString m_renderer;
    QString m_version;
    // The version the context reports, as major * 10 + minor.
    int m_versionNumber = 0;
    QByteArray m_buildLog;
    bool m_remote = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SceneSupport::Lacks)
