/*
 * Runs one sway process, or two with one nested in the other, and drives it through command-line
 * tools. The constructor prepares a runtime folder, starts the compositors and, when asked, finds
 * the X display and gets access to it; the first step that goes wrong leaves its text in
 * m_failure, and the later steps are skipped. Each start records the socket names that the other
 * methods rely on: environment() hands them to programs, and swaymsgTo() addresses a compositor by
 * them. Queries and input go through run(), which starts a tool in that environment and waits for
 * it to end, so they block the caller and need a session that came up.
 */
#include "WaylandSession.h"

#include "BoundedWait.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <unistd.h>

namespace {

// sway will not run as root; the tests run as root here, so it runs as nobody. An ordinary
// user runs it as themselves.
constexpr uid_t unprivileged = 65534;

// Changes the owner of the one path given and of nothing below it, so the constructor calls it for
// the home folder and again for the runtime folder. For an ordinary user it does nothing and
// reports success, since sway then runs as that same user.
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
    // A value that is no object, as after a failed query, becomes an empty object: it has no
    // children, so the recursion ends there. The node itself counts as well as what lies below it:
    // a container that does not match, with one match in "nodes" and one in "floating_nodes",
    // gives 0 + 1 + 1 = 2.
    const QJsonObject object = node.toObject();
    int count = counts(object) ? 1 : 0;
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : object.value(QLatin1String(children)).toArray())
            count += countNodes(child, counts);
    }
    return count;
}

} // namespace

WaylandSession::WaylandSession(bool withXWayland, Outputs outputs)
{
    if (!m_home.isValid()) {
        m_failure = QStringLiteral("no folder for the session");
        return;
    }
    // XDG_RUNTIME_DIR is expected to belong to its user with mode 0700, hence the exact
    // permissions and the change of owner. The home folder changes hands too, because commands
    // that sway executes write there; see findXDisplay().
    m_runtime = m_home.filePath(QStringLiteral("runtime"));
    if (!QDir().mkdir(m_runtime) || !QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        || !chownTree(m_home.path()) || !chownTree(m_runtime)) {
        m_failure = QStringLiteral("cannot prepare the session's folders for the unprivileged user");
        return;
    }
    const QString xwayland = withXWayland ? QStringLiteral("enable") : QStringLiteral("disable");
    // The wildcard sizes outputs that are added later as well as the first one: each gets "output
    // * resolution 320x180".
    const QString ownOutputs = QStringLiteral("output * resolution %1x%2\nxwayland %3\n")
                                   .arg(outputWidth)
                                   .arg(outputHeight)
                                   .arg(xwayland);
    if (outputs == Outputs::Headless) {
        m_failure = start(m_sway, QStringLiteral("sway"), ownOutputs, QStringLiteral("headless"), QString());
    } else {
        // The outer compositor shows the inner one's outputs as windows of their own size.
        m_failure = start(m_outer, QStringLiteral("outer"),
                          QStringLiteral("xwayland disable\nfor_window [app_id=\"wlroots\"] floating enable\n"),
                          QStringLiteral("headless"), QString());
        // The inner compositor needs the outer one's socket name, which start() fills in, so the
        // outer one has to be up first.
        if (m_failure.isEmpty())
            m_failure = start(m_sway, QStringLiteral("sway"), ownOutputs, QStringLiteral("wayland"), m_outer.socket);
    }
    // Both steps send commands to m_sway and so need its IPC socket. An X display that is found
    // but does not admit the user still counts as a failure of the session.
    if (m_failure.isEmpty() && withXWayland) {
        m_xDisplay = findXDisplay();
        if (m_xDisplay.isEmpty())
            m_failure = QStringLiteral("sway's XWayland did not say which display it is");
        else if (!admitToXDisplay())
            m_failure = QStringLiteral("XWayland does not let the test's user in");
    }
}

WaylandSession::~WaylandSession()
{
    // The inner compositor ends before the outer one, whose client it is when nested. Each is
    // asked to end first and killed only if it outstays the wait. m_home is the first member
    // declared and so the last destroyed: the folder is removed after both processes are done with
    // it.
    for (Compositor *compositor : {&m_sway, &m_outer}) {
        if (compositor->process.state() != QProcess::NotRunning) {
            compositor->process.terminate();
            if (!compositor->process.waitForFinished(scaledMs(bounds::toolMs))) {
                compositor->process.kill();
                compositor->process.waitForFinished(scaledMs(bounds::toolMs));
            }
        }
    }
}

QString WaylandSession::start(Compositor &compositor, const QString &name, const QString &configuration,
                              const QString &backend, const QString &outerSocket)
{
    const QString config = m_home.filePath(name + QStringLiteral(".conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configuration.toUtf8()) < 0)
        return QStringLiteral("cannot write ") + config;
    file.close();
    const QDir runtime(m_runtime);
    // Both compositors share the runtime folder, so a new one is known by the names that were not
    // there before. If the outer one made wayland-1, the list holds it, and a wayland-2 that
    // appears later is the inner one's. The single "?" leaves out lock files such as
    // wayland-1.lock, and QDir::System is needed for sockets to be listed at all.
    const QStringList socketsBefore = runtime.entryList({QStringLiteral("wayland-?")}, QDir::System);
    const QStringList ipcBefore = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);

    // Built from nothing instead of from the test's own environment, so that no DISPLAY or
    // WAYLAND_DISPLAY of the surrounding desktop reaches sway. PATH is passed on because setpriv
    // finds sway through it, and sway's own exec commands find their programs.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    environment.insert(QStringLiteral("WLR_BACKENDS"), backend);
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    if (!outerSocket.isEmpty())
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), outerSocket);
    QProcess &process = compositor.process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    const QString log = m_home.filePath(name + QStringLiteral(".log"));
    process.setStandardErrorFile(log);
    // setpriv replaces itself with sway, so the process id that QProcess holds is sway's own, and
    // terminate() and kill() reach it directly.
    if (::geteuid() == 0) {
        process.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(unprivileged),
                                                  QStringLiteral("--regid=%1").arg(unprivileged),
                                                  QStringLiteral("--clear-groups"), QStringLiteral("sway"),
                                                  QStringLiteral("-c"), config});
    } else {
        process.start(QStringLiteral("sway"), {QStringLiteral("-c"), config});
    }
    if (!process.waitForStarted(scaledMs(bounds::toolMs)))
        return QStringLiteral("sway did not start: ") + process.errorString();
    // The compositor names its sockets itself; the folder is the session's alone.
    const bool ready = waitUntil(
        [&] {
            // A sway that has already ended will make no sockets; returning true stops the wait
            // early, and the check after the wait tells this case from success.
            if (process.state() != QProcess::Running)
                return true;
            for (const QString &socket : runtime.entryList({QStringLiteral("wayland-?")}, QDir::System)) {
                if (!socketsBefore.contains(socket))
                    compositor.socket = socket;
            }
            for (const QString &ipc : runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System)) {
                if (!ipcBefore.contains(ipc))
                    compositor.ipc = runtime.filePath(ipc);
            }
            // Socket files can exist before anything answers on them, so the compositor counts as
            // ready once it has also replied to a query.
            return !compositor.socket.isEmpty() && !compositor.ipc.isEmpty()
                && !swaymsgTo(compositor, {QStringLiteral("-t"), QStringLiteral("get_outputs")}).isEmpty();
        },
        bounds::programMs);
    if (!ready || process.state() != QProcess::Running)
        return QStringLiteral("sway did not come up; see ") + log;
    return QString();
}

QString WaylandSession::findXDisplay()
{
    // XWayland comes with the session, and sway hands its DISPLAY to what it starts.
    const QString file = m_home.filePath(QStringLiteral("display"));
    // The shell that sway starts writes the file, not this process, and the command returns
    // without waiting for it. The file may therefore be absent or still empty at first; both leave
    // `display` empty and the polling goes on. After the time limit the result is empty, which the
    // constructor turns into a failure.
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

bool WaylandSession::admitToXDisplay()
{
    // XWayland admits its own user's programs alone; the session's user admits ours, which
    // run as whoever runs the test.
    const QString user = qEnvironmentVariable("USER", ::geteuid() == 0 ? QStringLiteral("root") : QString());
    // The reply does not say that xhost has finished, so access is tested by actually connecting:
    // xdpyinfo is started anew on each try and exits with 0 once the display lets it in.
    swaymsg({QStringLiteral("exec"), QStringLiteral("xhost +si:localuser:%1").arg(user)});
    return waitUntil(
        [this] {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), m_xDisplay);
            QProcess probe;
            probe.setProcessEnvironment(environment);
            probe.start(QStringLiteral("xdpyinfo"), QStringList());
            return probe.waitForStarted() && finishWithin(probe, bounds::toolMs) && probe.exitCode() == 0;
        },
        bounds::toolMs);
}

QProcessEnvironment WaylandSession::environment() const
{
    // Starts from the test's environment and removes what would lead a program elsewhere: an
    // inherited DISPLAY points to another X server, QT_QPA_PLATFORM would fix the toolkit's
    // choice, and libwayland prefers WAYLAND_SOCKET to WAYLAND_DISPLAY. DISPLAY returns only when
    // the session has an X display of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_SOCKET"));
    if (!m_xDisplay.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), m_xDisplay);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_sway.socket);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    environment.insert(QStringLiteral("SWAYSOCK"), m_sway.ipc);
    return environment;
}

// True only if the program started, ended in time, did not crash and returned 0. What it printed
// is handed over even when it failed, but `output` is left untouched if it never started.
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
    return swaymsgTo(m_sway, arguments);
}

QByteArray WaylandSession::swaymsgTo(const Compositor &compositor, const QStringList &arguments) const
{
    QByteArray reply;
    // The environment's SWAYSOCK names m_sway, so the explicit -s is what lets a command reach
    // m_outer.
    if (!run(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-s"), compositor.ipc} + arguments, &reply))
        return QByteArray();
    return reply;
}

QStringList WaylandSession::outputs() const
{
    QStringList names;
    // A failed query parses to an empty array, so the result is then an empty list, the same as
    // with no active output.
    const QJsonArray outputs = QJsonDocument::fromJson(swaymsg({QStringLiteral("-t"), QStringLiteral("get_outputs")})).array();
    for (const QJsonValue &output : outputs) {
        if (output.toObject().value(QLatin1String("active")).toBool())
            names << output.toObject().value(QLatin1String("name")).toString();
    }
    return names;
}

QString WaylandSession::addOutput() const
{
    // The new output is recognised by comparison: with HEADLESS-1 listed before and HEADLESS-1 and
    // HEADLESS-2 after, the result is HEADLESS-2. It may take a moment to become active, hence the
    // polling.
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
    // sway 1.7 can neither unplug nor turn off a headless output; an output that is a window
    // of the outer compositor goes when that window is closed.
    if (m_outer.ipc.isEmpty())
        return false;
    // True means that the outer compositor accepted the command. The output may still be listed
    // for a moment, so a caller that needs it gone has to wait for outputs() to change.
    return !swaymsgTo(m_outer, {QStringLiteral("[title=\"wlroots - %1\"] kill").arg(name)}).isEmpty();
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
    // run() returns after grim has ended, so the file is complete when it is read back.
    if (!run(QStringLiteral("grim"), {QStringLiteral("-o"), output, file}))
        return QImage();
    return QImage(file);
}

bool WaylandSession::key(const QString &name, int times) const
{
    // A new virtual keyboard reaches the clients only after the seat has taken it in; a
    // key sent at once is lost.
    QStringList arguments{QStringLiteral("-s"), QString::number(scaledMs(1500))};
    // All presses go into one wtype call, so they share one keyboard and one settling pause: three
    // times "space" becomes "-s <pause> -k space -k space -k space".
    for (int i = 0; i < times; ++i)
        arguments << QStringLiteral("-k") << name;
    return run(QStringLiteral("wtype"), arguments);
}

bool WaylandSession::moves(int count, int gapMs) const
{
    // The settling time is scaled, as in key(), but gapMs is passed on as given.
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

bool WaylandSession::connectedToXWayland(qint64 pid) const
{
    // Every socket of the machine with its peer and its owners: the process's sockets whose
    // peer belongs to XWayland.
    QByteArray table;
    // Without the table the answer is true, so a check that a program stays off XWayland cannot
    // pass merely because ss failed.
    if (!run(QStringLiteral("ss"), {QStringLiteral("-xpH")}, &table))
        return true;
    QHash<QString, QString> owners;
    QList<QPair<QString, QString>> links;
    for (const QByteArray &line : table.split('\n')) {
        // After simplified() the fields are separated by single spaces: field 5 is the socket's
        // own inode, field 7 its peer's, and the owners follow from field 8 on. In "u_str ESTAB 0
        // 0 * 500 * 501 users:((...))", socket 500 is linked to 501. Shorter lines, such as the
        // empty one at the end, are skipped.
        const QStringList fields = QString::fromUtf8(line).simplified().split(QLatin1Char(' '));
        if (fields.size() < 8)
            continue;
        const QString users = fields.mid(8).join(QLatin1Char(' '));
        owners.insert(fields.at(5), users);
        links.append({fields.at(5), fields.at(7)});
    }
    // The comma ends the number, so that process 12 is not found in "pid=123,". Links are checked
    // after the whole table is read, because a peer's owners may stand on a later line.
    const QString ours = QStringLiteral("pid=%1,").arg(pid);
    for (const auto &link : qAsConst(links)) {
        if (owners.value(link.first).contains(ours) && owners.value(link.second).contains(QLatin1String("\"Xwayland\"")))
            return true;
    }
    return false;
}

void WaylandSession::kill()
{
    // Waiting here lets the process state settle, so the destructor finds this compositor ended
    // and passes over it. A nested session's outer compositor keeps running.
    m_sway.process.kill();
    m_sway.process.waitForFinished(scaledMs(bounds::toolMs));
}
