#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A Wayland desktop of the test's own: sway on its headless back end with the software
// renderer, started as an unprivileged user (sway refuses to run as root) in a runtime
// folder of its own, with or without XWayland, and driven from outside as a user would:
// keys through wtype, the pointer through the virtual-pointer protocol
// (tarvelin-virtual-pointer), pictures through grim, outputs through swaymsg.
class WaylandSession
{
public:
    // Outputs start at this size, small enough for the software renderer to draw the scene.
    static constexpr int outputWidth = 320;
    static constexpr int outputHeight = 180;

    enum class Outputs {
        // The compositor's own headless outputs, which can be added but never removed.
        Headless,
        // Windows of an outer compositor (headless itself), which go when they are closed.
        Nested,
    };

    explicit WaylandSession(bool withXWayland, Outputs outputs = Outputs::Headless);
    ~WaylandSession();
    Q_DISABLE_COPY(WaylandSession)

    // Empty when the compositor came up; otherwise what went wrong.
    QString failure() const { return m_failure; }

    // The environment of a program started in the session as an idle tool starts it: a
    // Wayland session that the toolkit recognises by itself, DISPLAY only with XWayland.
    QProcessEnvironment environment() const;
    // The session's X display (":N"), empty without XWayland.
    QString xDisplay() const { return m_xDisplay; }

    // A command to the compositor; its reply, or an empty text when it failed.
    QByteArray swaymsg(const QStringList &arguments) const;
    QStringList outputs() const;
    // Adds an output and returns its name, or an empty text.
    QString addOutput() const;
    // Nested outputs only.
    bool removeOutput(const QString &name) const;
    // The process's windows in the compositor's tree; layer surfaces are not in it.
    int windowsOf(qint64 pid) const;

    // What one output shows; the file stays for a person to look at. Null on failure.
    QImage screenshot(const QString &output, const QString &file) const;

    // The key (an XKB name: "space", "s", "Escape") pressed and let go on a new virtual
    // keyboard, once the seat has taken it in; that many times, back to back.
    bool key(const QString &name, int times = 1) const;
    // Moves back to back, gapMs apart in the events' own time, or a left click.
    bool moves(int count, int gapMs) const;
    bool click() const;
    // The MIME types on the clipboard.
    QStringList clipboardTypes() const;

    // Whether the process holds a connection to the session's XWayland.
    bool connectedToXWayland(qint64 pid) const;

    // Ends the compositor at once, as a crash would.
    void kill();

private:
    struct Compositor
    {
        QProcess process;
        QString socket;
        QString ipc;
    };

    // Starts sway on the back end, inside the outer compositor when one is named; what went
    // wrong, or an empty text.
    QString start(Compositor &compositor, const QString &name, const QString &configuration, const QString &backend,
                  const QString &outerSocket);
    QByteArray swaymsgTo(const Compositor &compositor, const QStringList &arguments) const;
    bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr) const;
    QString findXDisplay();
    bool admitToXDisplay();

    QTemporaryDir m_home;
    QString m_runtime;
    QString m_xDisplay;
    QString m_failure;
    // The one the program runs in, and the one that shows its outputs where it is nested.
    Compositor m_sway;
    Compositor m_outer;
};
