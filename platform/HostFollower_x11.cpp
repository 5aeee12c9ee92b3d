// Following on X11, on a connection and a thread of our own: the server tells every client
// that asks (StructureNotify) when the host's window changes its size, and when ours does.
// Ours is set to the host's size whenever the two differ, so whoever else sizes it (the
// toolkit, to a size in its own logical pixels) is answered too. The thread sleeps in poll()
// until the server or the owner has something to say.

#include "HostFollower.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

struct HostFollower::Platform
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t child = XCB_NONE;
    xcb_window_t host = XCB_NONE;
    // Written to by the owner to end the thread.
    int wake[2] = {-1, -1};
    std::thread thread;

    // The thread's own.
    HostWindow::Size hostSize;
    HostWindow::Size childSize;

    ~Platform()
    {
        if (thread.joinable()) {
            const char stop = 'q';
            while (::write(wake[1], &stop, 1) < 0 && errno == EINTR) {
            }
            thread.join();
        }
        for (const int fd : wake) {
            if (fd >= 0)
                ::close(fd);
        }
        if (connection)
            xcb_disconnect(connection);
    }

    // Selects the changes of both windows and reads their sizes; false when either is gone.
    bool open()
    {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection))
            return false;
        const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, host, XCB_CW_EVENT_MASK, &events);
        xcb_change_window_attributes(connection, child, XCB_CW_EVENT_MASK, &events);
        // Selected before asking, so that no change between the two goes unnoticed.
        if (!readSize(host, hostSize) || !readSize(child, childSize))
            return false;
        return ::pipe2(wake, O_CLOEXEC) == 0;
    }

    bool readSize(xcb_window_t window, HostWindow::Size &size)
    {
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        if (!geometry)
            return false;
        size = {geometry->width, geometry->height};
        std::free(geometry);
        return true;
    }

    void fit()
    {
        if (childSize.width == hostSize.width && childSize.height == hostSize.height)
            return;
        if (hostSize.width <= 0 || hostSize.height <= 0)
            return;
        const uint32_t size[] = {uint32_t(hostSize.width), uint32_t(hostSize.height)};
        xcb_configure_window(connection, child, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_flush(connection);
        // Until the server says otherwise.
        childSize = hostSize;
    }

    void run()
    {
        ::pthread_setname_np(::pthread_self(), "HostFollower");
        fit();
        pollfd sources[] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {wake[0], POLLIN, 0}};
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                const bool gone = handle(event);
                std::free(event);
                if (gone) {
                    endWithHost();
                    return;
                }
            }
            if (xcb_connection_has_error(connection))
                return;
            if (::poll(sources, 2, -1) < 0 && errno != EINTR)
                return;
            if (sources[1].revents != 0)
                return;
        }
    }

    // The GUI thread is asked to end the program; unless the owner stops this thread first,
    // which it does as the program ends, the process ends here after a moment.
    void endWithHost()
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        pollfd owner = {wake[0], POLLIN, 0};
        int ready = -1;
        do {
            ready = ::poll(&owner, 1, patienceMs);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0)
            ::_exit(0);
    }

    // True when either window is gone.
    bool handle(const xcb_generic_event_t *event)
    {
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
            const HostWindow::Size size{configure->width, configure->height};
            if (configure->window == host)
                hostSize = size;
            else if (configure->window == child)
                childSize = size;
            fit();
            return false;
        }
        case XCB_DESTROY_NOTIFY:
            return true;
        default:
            return false;
        }
    }
};

HostFollower::HostFollower(std::uintptr_t child, HostWindow::Handle host)
    : m_platform(new Platform)
{
    m_platform->child = xcb_window_t(child);
    m_platform->host = xcb_window_t(host);
    if (m_platform->open())
        m_platform->thread = std::thread([platform = m_platform.data()] { platform->run(); });
}

HostFollower::~HostFollower() = default;

bool HostFollower::isFollowing() const
{
    return m_platform->thread.joinable();
}
