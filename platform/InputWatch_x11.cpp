// The watch on X11, on a connection and a thread of our own, with the X Input extension
// (2.1 or later). Raw events of buttons and keys, selected on the root window, reach every
// client that asks, whichever window has the pointer or the focus and whoever holds a grab,
// and take nothing from the toolkit, whose selection of presses on its windows no other
// client may share. Pointer moves come as the windows' own motion events (version 2.2 on),
// which any number of clients may select: raw motion would miss moves made through the
// XTEST extension, which the server reports to windows only. The thread sleeps in poll()
// until the server or the owner has something to say, so it costs nothing while nobody
// touches the machine.

#include "InputWatchBackend.h"
#include "MoveCount.h"
#include "ShortTurns.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

// Turning a wheel reports buttons 4 to 7 (up, down, left, right): no sign of the user's return.
bool isWheel(int button)
{
    return button >= 4 && button <= 7;
}

// The key that copies the picture: S, whatever the modifiers. Asked of the server at each
// press, so a keyboard mapping changed since is no matter; a key that is S in any of the
// keyboard's layouts counts, and the window's own handling, which knows the layout in use,
// decides about it after the frame.
bool isCopyKey(Display *display, int keycode)
{
    int perKeycode = 0;
    KeySym *symbols = XGetKeyboardMapping(display, KeyCode(keycode), 1, &perKeycode);
    if (!symbols)
        return false;
    bool copies = false;
    for (int i = 0; i < perKeycode; ++i)
        copies = copies || symbols[i] == XK_s || symbols[i] == XK_S;
    XFree(symbols);
    return copies;
}

// What the owner asks of the thread through the pipe.
constexpr char windowsAdded = 'w';
constexpr char stop = 'q';

} // namespace

class X11InputWatch : public InputWatchBackend
{
public:
    Display *display = nullptr;
    int inputOpcode = -1;
    // Written to by the owner to end the thread.
    int wake[2] = {-1, -1};
    std::thread thread;

    QMutex mutex;
    QVector<Window> windows; // guarded by mutex
    QVector<Window> unselected; // guarded by mutex: windows whose moves the thread is yet to select

    // The thread's own.
    MoveCount moves;
    // Where the last move took the pointer on the whole screen; a motion event that leaves
    // it there, as a touchpad's scrolling does, is no move.
    double lastX = -1.0;
    double lastY = -1.0;
    bool userIsBack = false;
    // Where one client selects the extension's motion events on a window, no client gets the
    // core ones there; the toolkit takes the extension's for the pointer from version 2.2 on.
    bool watchesMoves = false;

    ~X11InputWatch() override
    {
        if (thread.joinable()) {
            tell(stop);
            thread.join();
        }
        for (const int fd : wake) {
            if (fd >= 0)
                ::close(fd);
        }
        if (display)
            XCloseDisplay(display);
    }

    // Connects and selects the raw events; false where there is nothing to watch with.
    bool open()
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return false;
        int firstEvent = 0;
        int firstError = 0;
        if (!XQueryExtension(display, "XInputExtension", &inputOpcode, &firstEvent, &firstError))
            return false;
        // Before 2.1 raw events went only to a client that grabbed the device. The server
        // answers with the lower of its version and ours.
        int major = 2;
        int minor = 2;
        if (XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
            return false;
        watchesMoves = minor >= 2;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawKeyPress);
        // Master devices only: every slave device's input reaches us once, through its master.
        XIEventMask mask = {XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
        // In place on the server before the caller goes on: no input after this goes unseen.
        XSync(display, False);
        return ::pipe2(wake, O_CLOEXEC) == 0;
    }

    void tell(char request)
    {
        while (::write(wake[1], &request, 1) < 0 && errno == EINTR) {
        }
    }

    // True when the owner asked the thread to stop.
    bool readRequests()
    {
        char requests[16];
        const ssize_t count = ::read(wake[0], requests, sizeof requests);
        if (count <= 0)
            return count == 0 || errno != EINTR;
        if (std::find(requests, requests + count, stop) != requests + count)
            return true;
        selectMoves();
        return false;
    }

    void selectMoves()
    {
        QVector<Window> added;
        {
            QMutexLocker lock(&mutex);
            added.swap(unselected);
        }
        if (!watchesMoves)
            return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_Motion);
        XIEventMask mask = {XIAllMasterDevices, int(sizeof bits), bits};
        for (const Window window : qAsConst(added))
            XISelectEvents(display, window, &mask, 1);
        XFlush(display);
    }

    void run()
    {
        ::pthread_setname_np(::pthread_self(), "InputWatch");
        ShortTurns::askForThisThread();
        pollfd sources[] = {{ConnectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
        for (;;) {
            // XPending reads what the socket holds without blocking; events an answer
            // brought along are in the queue already and would not wake poll() again.
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                handle(event);
            }
            if (::poll(sources, 2, -1) < 0 && errno != EINTR)
                return;
            if ((sources[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return;
            if (sources[1].revents != 0 && readRequests())
                return;
        }
    }

    void handle(XEvent &event)
    {
        XGenericEventCookie &cookie = event.xcookie;
        if (userIsBack || cookie.type != GenericEvent || cookie.extension != inputOpcode)
            return;
        if (!XGetEventData(display, &cookie))
            return;
        userIsBack = isUserBack(cookie.evtype, cookie.data);
        XFreeEventData(display, &cookie);
        if (userIsBack)
            takeWindowsAway();
    }

    bool isUserBack(int type, const void *data)
    {
        switch (type) {
        case XI_RawButtonPress:
            return !isWheel(static_cast<const XIRawEvent *>(data)->detail);
        case XI_RawKeyPress:
            return !isCopyKey(display, static_cast<const XIRawEvent *>(data)->detail);
        case XI_Motion:
            return isMoveTooMany(*static_cast<const XIDeviceEvent *>(data));
        default:
            return false;
        }
    }

    bool isMoveTooMany(const XIDeviceEvent &event)
    {
        if (event.root_x == lastX && event.root_y == lastY)
            return false;
        lastX = event.root_x;
        lastY = event.root_y;
        return moves.userIsBack(quint32(event.time));
    }

    // Off the screen now, from this connection; the GUI thread ends the program in order
    // once it is done with its frame. A window destroyed meanwhile earns an error, which
    // goes to the process's handler of X errors; the toolkit's ignores it.
    void takeWindowsAway()
    {
        {
            QMutexLocker lock(&mutex);
            for (const Window window : qAsConst(windows))
                XUnmapWindow(display, window);
        }
        XFlush(display);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }

    void watch(WId window) override
    {
        if (!thread.joinable())
            return;
        {
            QMutexLocker lock(&mutex);
            if (windows.contains(Window(window)))
                return;
            windows.append(Window(window));
            unselected.append(Window(window));
        }
        // The connection is the thread's alone.
        tell(windowsAdded);
    }

    void forget(WId window) override
    {
        QMutexLocker lock(&mutex);
        windows.removeAll(Window(window));
        unselected.removeAll(Window(window));
    }
};

std::unique_ptr<InputWatchBackend> newX11InputWatch()
{
    auto watch = std::make_unique<X11InputWatch>();
    if (!watch->open())
        return nullptr;
    watch->thread = std::thread([platform = watch.get()] { platform->run(); });
    return watch;
}
