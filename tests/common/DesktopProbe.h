#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

// Looks at and drives an X display from outside, as a user or another program would:
// xdotool for input, xwininfo for geometry, xclip for the clipboard, and a connection
// of its own for the windows a program shows.
class DesktopProbe
{
public:
    explicit DesktopProbe(const QString &display);

    // The display with two monitors that the multi-monitor tests run on, named by
    // TARVELIN_DUAL_DISPLAY (tools/test.sh makes it); empty when none is named.
    static QString dualDisplay();
    static constexpr const char *dualDisplayMissing =
        "TARVELIN_DUAL_DISPLAY must name an X display with two monitors";

    QString display() const { return m_display; }
    QProcessEnvironment environment() const;

    // Starts the program (the test's own copy of the built one, unless named) on this display
    // with the given arguments.
    void start(QProcess &process, const QStringList &arguments, const QString &program = QString()) const;

    // The windows on the root that the process made (by their _NET_WM_PID) and that are
    // mapped where they can be seen.
    QList<qulonglong> visibleWindows(qint64 pid) const;
    QRect geometry(qulonglong window) const;
    QString title(qulonglong window) const;
    QList<QRect> screens() const;

    // What the window, or the whole screen, shows; the file stays for a person to look at.
    // A null image when nothing could be taken.
    QImage screenshot(qulonglong window, const QString &file) const;
    QImage screenshotOfScreen(const QString &file) const;

    void moveTo(const QPoint &position) const;
    // Moves through every point in a burst, as a quick flick of the mouse does.
    void moveAlong(const QList<QPoint> &path) const;
    void click(int button = 1) const;
    void key(const QString &keys) const;
    // The key pressed and let go that many times, back to back.
    void keyRepeated(const QString &key, int times) const;
    void focus(qulonglong window) const;

    // Leaves a plain empty text on the clipboard, so an image found later is a new one.
    void clearClipboard() const;
    QStringList clipboardTargets() const;
    QByteArray clipboard(const QString &target) const;

    // True when the pointer shows no visible pixel where it stands.
    bool pointerIsBlank() const;

    // Runs a tool to its end and returns what it printed.
    QByteArray run(const QString &program, const QStringList &arguments) const;

private:
    QImage importImage(const QString &window, const QString &file) const;

    QString m_display;
};

// Waits for a started program to end by itself, within a bound (scaled, see BoundedWait.h);
// false when it did not.
bool waitForExit(QProcess &process, int milliseconds);
