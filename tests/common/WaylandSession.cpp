#include "WaylandSession.h"

#include "BoundedWait.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <unistd.h>

namespace {

// sway will not run as root; the tests run as root here, so it runs as nobody. An ordinary
// user runs it as themselves.
constexpr uid_t unprivileged = 65534;

bool chownTree(const QString &path)
{
    if (::geteuid() != 0)
        return true;
    return ::chown(QFile::encodeName(path).constData(), unprivileged, unprivileged) == 0;
}

// Every surface of the compositor's tree that belongs to the process, windows and layer
// surfaces alike, found by the process id the tree gives.
int countNodes(const QJsonValue &node, const std::function<bool(const QJsonObject &)> &counts)
{
    const QJsonObject object = node.toObject();
    int count = counts(object) ? 1 : 0;
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : object.value(QLatin1String(children)).toArray())
            count += countNodes(child, counts);
    }
    return count;
}

} // namespace

WaylandSession::WaylandSession(bool withXWayland)
{
    if (!m_home.isValid()) {
        m_failure = QStringLiteral("no folder for the session");
        return;
    }
    m_runtime = m_home.filePath(QStringLiteral("runtime"));
    const QString config = m_home.filePath(QStringLiteral("sway.conf"));
    QFile file(config);
    if (!QDir().mkdir(m_runtime) || !QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        || !file.open(QIODevice::WriteOnly)) {
        m_failure = QStringLiteral("cannot prepare the session's folders");
        return;
    }
    file.write(QStringLiteral("output * resolution %1x%2\nxwayland %3\n")
                   .arg(outputWidth)
                   .arg(outputHeight)
                   .arg(withXWayland ? QStringLiteral("enable") : QStringLiteral("disable"))
                   .toUtf8());
    file.close();
    if (!chownTree(m_home.path()) || !chownTree(m_runtime) || !chownTree(config)) {
        m_failure = QStringLiteral("cannot hand the session's folders to the unprivileged user");
        return;
    }

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    m_sway.setProcessEnvironment(environment);
    m_sway.setStandardOutputFile(QProcess::nullDevice());
    m_sway.setStandardErrorFile(m_home.filePath(QStringLiteral("sway.log")));
    if (::geteuid() == 0) {
        m_sway.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(unprivileged),
                                                 QStringLiteral("--regid=%1").arg(unprivileged),
                                                 QStringLiteral("--clear-groups"), QStringLiteral("sway"),
                                                 QStringLiteral("-c"), config});
    } else {
        m_sway.start(QStringLiteral("sway"), {QStringLiteral("-c"), config});
    }
    if (!m_sway.waitForStarted(scaledMs(bounds::toolMs))) {
        m_failure = QStringLiteral("sway did not start: ") + m_sway.errorString();
        return;
    }
    // The compositor takes its socket's name itself; the folder is ours alone.
    const bool ready = waitUntil(
        [this] {
            const QDir runtime(m_runtime);
            const QStringList sockets = runtime.entryList({QStringLiteral("wayland-?")}, QDir::System);
            const QStringList ipc = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            if (sockets.isEmpty() || ipc.isEmpty() || m_sway.state() != QProcess::Running)
                return m_sway.state() != QProcess::Running;
            m_socket = sockets.first();
            m_ipc = runtime.filePath(ipc.first());
            return !outputs().isEmpty();
        },
        bounds::programMs);
    if (!ready || m_socket.isEmpty()) {
        m_failure = QStringLiteral("sway did not come up; see ") + m_home.filePath(QStringLiteral("sway.log"));
        return;
    }
    if (withXWayland) {
        m_xDisplay = findXDisplay();
        if (m_xDisplay.isEmpty())
            m_failure = QStringLiteral("sway's XWayland did not say which display it is");
    }
}

WaylandSession::~WaylandSession()
{
    if (m_sway.state() != QProcess::NotRunning) {
        m_sway.terminate();
        if (!m_sway.waitForFinished(scaledMs(bounds::toolMs)))
            kill();
    }
}

QString WaylandSession::findXDisplay()
{
    // XWayland comes with the session, and sway hands its DISPLAY to what it starts.
    const QString file = m_home.filePath(QStringLiteral("display"));
    swaymsg({QStringLiteral("exec"), QStringLiteral("echo \"$DISPLAY\" > %1").arg(file)});
    QString display;
    waitUntil(
        [&] {
            QFile written(file);
            if (written.open(QIODevice::ReadOnly))
                display = QString::fromUtf8(written.readAll().trimmed());
            return !display.isEmpty();
        },
        bounds::toolMs);
    return display;
}

QProcessEnvironment WaylandSession::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_SOCKET"));
    if (!m_xDisplay.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), m_xDisplay);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    environment.insert(QStringLiteral("SWAYSOCK"), m_ipc);
    return environment;
}

bool WaylandSession::run(const QString &program, const QStringList &arguments, QByteArray *output) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForStarted(scaledMs(bounds::toolMs)))
        return false;
    const bool finished = finishWithin(process, bounds::toolMs);
    if (output)
        *output = process.readAllStandardOutput();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray WaylandSession::swaymsg(const QStringList &arguments) const
{
    QByteArray reply;
    if (!run(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-s"), m_ipc} + arguments, &reply))
        return QByteArray();
    return reply;
}

QStringList WaylandSession::outputs() const
{
    QStringList names;
    const QJsonArray outputs = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_outputs")})).array();
    for (const QJsonValue &output : outputs) {
        if (output.toObject().value(QLatin1String("active")).toBool())
            names << output.toObject().value(QLatin1String("name")).toString();
    }
    return names;
}

QString WaylandSession::addOutput() const
{
    const QStringList before = outputs();
    if (swaymsg({QStringLiteral("create_output")}).isEmpty())
        return QString();
    QString added;
    waitUntil(
        [&] {
            for (const QString &name : outputs()) {
                if (!before.contains(name))
                    added = name;
            }
            return !added.isEmpty();
        },
        bounds::toolMs);
    return added;
}

bool WaylandSession::removeOutput(const QString &name) const
{
    return !swaymsg({QStringLiteral("output"), name, QStringLiteral("unplug")}).isEmpty();
}

int WaylandSession::windowsOf(qint64 pid) const
{
    const QJsonDocument tree = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_tree")}));
    return countNodes(tree.object(), [pid](const QJsonObject &node) {
        return node.value(QLatin1String("pid")).toInt() == pid;
    });
}

QImage WaylandSession::screenshot(const QString &output, const QString &file) const
{
    if (!run(QStringLiteral("grim"), {QStringLiteral("-o"), output, file}))
        return QImage();
    return QImage(file);
}

bool WaylandSession::key(const QString &name) const
{
    // A new virtual keyboard reaches the clients only after the seat has taken it in; a
    // key sent at once is lost.
    return run(QStringLiteral("wtype"), {QStringLiteral("-s"), QString::number(scaledMs(1500)), QStringLiteral("-k"), name});
}

bool WaylandSession::moves(int count, int gapMs) const
{
    return run(QStringLiteral(TARVELIN_VIRTUAL_POINTER),
               {QStringLiteral("--settle"), QString::number(scaledMs(1000)), QStringLiteral("moves"),
                QString::number(count), QString::number(gapMs)});
}

bool WaylandSession::click() const
{
    return run(QStringLiteral(TARVELIN_VIRTUAL_POINTER),
               {QStringLiteral("--settle"), QString::number(scaledMs(1000)), QStringLiteral("click")});
}

QStringList WaylandSession::clipboardTypes() const
{
    QByteArray types;
    if (!run(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")}, &types))
        return QStringList();
    return QString::fromUtf8(types).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void WaylandSession::kill()
{
    m_sway.kill();
    m_sway.waitForFinished(scaledMs(bounds::toolMs));
}
