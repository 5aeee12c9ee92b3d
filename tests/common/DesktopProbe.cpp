/*
 * Drives and inspects one X display, mostly by running a command-line tool for each request and
 * parsing what it prints. Every tool gets its display through environment(), so the display the
 * test itself runs on plays no part. Window lists and the pointer's picture come from direct
 * connections, opened and dropped within the call. No state is kept between calls apart from the
 * display's name, so each answer is read afresh.
 */
#include "DesktopProbe.h"

#include "BoundedWait.h"
#include "ProgramFiles.h"
#include "XServer.h"

#include <QFile>
#include <QRegularExpression>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

QString DesktopProbe::dualDisplay()
{
    return qEnvironmentVariable("TARVELIN_DUAL_DISPLAY");
}

DesktopProbe::DesktopProbe(const QString &display)
    : m_display(display)
{
}

QProcessEnvironment DesktopProbe::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces any DISPLAY the test inherited; the rest, such as PATH, stays as the tools need it.
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    return environment;
}

void DesktopProbe::start(QProcess &process, const QStringList &arguments, const QString &program) const
{
    process.setProcessEnvironment(environment());
    // Error messages show up in the test's own error stream, while standard output stays readable
    // through the QProcess.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program.isEmpty() ? ownProgram() : program, arguments);
    process.waitForStarted(bounds::toolMs);
}

QByteArray DesktopProbe::run(const QString &program, const QStringList &arguments) const
{
    return runWithin(program, arguments, environment());
}

QList<qulonglong> DesktopProbe::visibleWindows(qint64 pid) const
{
    // Asked of the server window by window, so that a window going while we look is
    // simply not counted. A search through xdotool gives up and prints nothing when any
    // window on the display goes halfway through it, which reads as the program having no
    // window at all; the toolkit makes and drops small hidden windows for OpenGL while its
    // visible ones are up.
    XServer server(m_display.toLocal8Bit());
    QList<qulonglong> windows;
    // A display that can't be reached gives the same empty list as a process without windows.
    if (!server.isValid())
        return windows;
    for (const xcb_window_t window : server.topLevelWindowsOf(pid, XServer::ViewableOnly))
        windows << window;
    return windows;
}

QRect DesktopProbe::geometry(qulonglong window) const
{
    const QString info = QString::fromLocal8Bit(
        run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}));
    // Picks one number out of the printed text by its label. The sign is optional because a window
    // may start left of or above the screen. A label that isn't found gives an empty capture and
    // so 0, which makes the geometry of a vanished window an empty rectangle at the origin.
    auto field = [&](const char *name) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(name)));
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                 field("Height"));
}

QString DesktopProbe::title(qulonglong window) const
{
    return QString::fromLocal8Bit(
               run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(window)}))
        .trimmed();
}

QImage DesktopProbe::screenshot(qulonglong window, const QString &file) const
{
    return importImage(QString::number(window), file);
}

QImage DesktopProbe::screenshotOfScreen(const QString &file) const
{
    return importImage(QStringLiteral("root"), file);
}

QImage DesktopProbe::importImage(const QString &window, const QString &file) const
{
    // An earlier picture under the same name must not pass for this one.
    QFile::remove(file);
    // If the tool writes nothing, no file is left to load and the returned image is null.
    run(QStringLiteral("import"), {QStringLiteral("-window"), window, file});
    return QImage(file);
}

QList<QRect> DesktopProbe::screens() const
{
    const QString monitors = QString::fromLocal8Bit(
        run(QStringLiteral("xrandr"), {QStringLiteral("--listactivemonitors")}));
    // Lines such as " 0: +*DUMMY0 1280/338x720/190+0+0  DUMMY0".
    const QRegularExpression pattern(QStringLiteral("(\\d+)/\\d+x(\\d+)/\\d+\\+(\\d+)\\+(\\d+)"));
    QList<QRect> screens;
    auto matches = pattern.globalMatch(monitors);
    while (matches.hasNext()) {
        const auto match = matches.next();
        // The sample line captures 1280, 720, 0 and 0: size first, then position, with the
        // millimetres skipped. QRect wants the position first, hence captures 3 and 4 before 1 and
        // 2. The heading line has no such group and doesn't match.
        screens << QRect(match.captured(3).toInt(), match.captured(4).toInt(),
                         match.captured(1).toInt(), match.captured(2).toInt());
    }
    return screens;
}

void DesktopProbe::moveTo(const QPoint &position) const
{
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(position.x()),
                                    QString::number(position.y())});
}

void DesktopProbe::moveAlong(const QList<QPoint> &path) const
{
    // One xdotool command, so the moves reach the X server back to back.
    QStringList arguments;
    // Points (1,2) and (3,4) become "mousemove 1 2 mousemove 3 4", which xdotool works through in
    // order.
    for (const QPoint &position : path)
        arguments << QStringLiteral("mousemove") << QString::number(position.x()) << QString::number(position.y());
    run(QStringLiteral("xdotool"), arguments);
}

void DesktopProbe::click(int button) const
{
    run(QStringLiteral("xdotool"), {QStringLiteral("click"), QString::number(button)});
}

void DesktopProbe::key(const QString &keys) const
{
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

void DesktopProbe::keyRepeated(const QString &key, int times) const
{
    // Three times "a" gives "key a a a" in one process, so no start-up time falls between the
    // presses.
    QStringList arguments = {QStringLiteral("key")};
    for (int i = 0; i < times; ++i)
        arguments << key;
    run(QStringLiteral("xdotool"), arguments);
}

void DesktopProbe::focus(qulonglong window) const
{
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window)});
}

void DesktopProbe::clearClipboard() const
{
    QProcess xclip;
    xclip.setProcessEnvironment(environment());
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-i")});
    // xclip reads its input to the end before it takes the selection. Closing the channel with
    // nothing written gives it an empty text; left open, it would go on waiting.
    xclip.closeWriteChannel();
    if (!finishWithin(xclip, bounds::toolMs))
        qWarning("xclip did not take the clipboard within %g s; killed", bounds::toolMs / 1000.0);
}

QStringList DesktopProbe::clipboardTargets() const
{
    const QString targets = QString::fromLocal8Bit(clipboard(QStringLiteral("TARGETS")));
    // xclip prints one target per line. With no output the list is empty, not a list of one empty
    // text.
    return targets.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray DesktopProbe::clipboard(const QString &target) const
{
    return run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                         QStringLiteral("-t"), target, QStringLiteral("-o")});
}

bool DesktopProbe::pointerIsBlank() const
{
    // A failed connection, like a failed image request below, answers false, so true always rests
    // on a picture that was really read.
    Display *connection = XOpenDisplay(m_display.toLocal8Bit().constData());
    if (!connection)
        return false;
    bool blank = false;
    if (XFixesCursorImage *image = XFixesGetCursorImage(connection)) {
        // Blank until a pixel proves otherwise.
        blank = true;
        for (int i = 0; i < image->width * image->height; ++i) {
            // Each element holds one 32-bit ARGB pixel in an unsigned long, which may be wider, so
            // the mask keeps just the alpha byte: 0x80ffffff gives 0x80, which is visible. Colour
            // doesn't matter where alpha is 0.
            if ((image->pixels[i] >> 24) & 0xff)
                blank = false;
        }
        // The pixels lie in the same allocation as the image, so this frees both.
        XFree(image);
    }
    XCloseDisplay(connection);
    return blank;
}

bool waitForExit(QProcess &process, int milliseconds)
{
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first.
    return process.state() == QProcess::NotRunning || process.waitForFinished(scaledMs(milliseconds));
}
