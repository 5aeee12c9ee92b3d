// The watch on Wayland. No program sees input meant for another's surfaces, so the watch
// listens where the saver's own input arrives: on the toolkit's connection to the
// compositor, through a seat of its own with a pointer and a keyboard of its own, whose
// events go to a queue of its own that a thread of ours reads and dispatches. The compositor
// sends a client's input to every pointer and keyboard that client has made, so these hear
// what the toolkit's hear, whatever the GUI thread is doing.
//
// Once the user is back, the thread asks the application to quit, which the GUI thread does
// in order between frames. Nothing but the toolkit may take its surfaces off the screen (a
// frame it attached after we had unmapped one would break the protocol, and with it the
// connection), so when the GUI thread does not answer at once, being busy with a frame, the
// watch ends the process itself: the compositor then takes every surface of ours away at
// once. Saver mode has nothing left to save at its end.

#include "InputWatchBackend.h"
#include "MoveCount.h"
#include "ShortTurns.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

// How long a GUI thread that is not drawing takes to start quitting, with room to spare:
// it is between frames, waiting for events.
constexpr std::chrono::milliseconds guiAnswerWait(50);
// The newest seat whose events every handler below knows.
constexpr uint32_t seatVersion = 5;

constexpr char stop = 'q';

class WaylandInputWatch : public InputWatchBackend
{
public:
    ~WaylandInputWatch() override
    {
        if (m_thread.joinable()) {
            tell(stop);
            m_thread.join();
        }
        releaseDevices();
        if (m_seat)
            wl_seat_destroy(m_seat);
        if (m_registry)
            wl_registry_destroy(m_registry);
        if (m_queue)
            wl_event_queue_destroy(m_queue);
        for (const int fd : m_wake) {
            if (fd >= 0)
                ::close(fd);
        }
        if (m_keymap)
            xkb_keymap_unref(m_keymap);
        if (m_xkb)
            xkb_context_unref(m_xkb);
    }

    // Binds our seat on the toolkit's connection; false where there is none.
    bool open()
    {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        m_display = native ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display")) : nullptr;
        if (!m_display || ::pipe2(m_wake, O_CLOEXEC) != 0)
            return false;
        m_xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        m_queue = wl_display_create_queue(m_display);
        auto *display = static_cast<wl_display *>(wl_proxy_create_wrapper(m_display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(display), m_queue);
        m_registry = wl_display_get_registry(display);
        wl_proxy_wrapper_destroy(display);
        wl_registry_add_listener(m_registry, &registryListener, this);
        // The globals, then the seat's devices: in place before the windows are shown.
        if (wl_display_roundtrip_queue(m_display, m_queue) < 0 || !m_seat)
            return false;
        wl_display_roundtrip_queue(m_display, m_queue);
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { guiAnswered(); });
        m_thread = std::thread([this] { run(); });
        return true;
    }

    // The compositor says which surfaces have the input; the windows need no naming.
    void watch(WId) override {}
    void forget(WId) override {}

private:
    void tell(char request)
    {
        while (::write(m_wake[1], &request, 1) < 0 && errno == EINTR) {
        }
    }

    void run()
    {
        ::pthread_setname_np(::pthread_self(), "InputWatch");
        ShortTurns::askForThisThread();
        const int connection = wl_display_get_fd(m_display);
        for (;;) {
            // Events the toolkit's reading brought in for us first; then a read of our own,
            // which every thread that reads the connection takes part in.
            while (wl_display_prepare_read_queue(m_display, m_queue) != 0) {
                if (wl_display_dispatch_queue_pending(m_display, m_queue) < 0)
                    return;
            }
            wl_display_flush(m_display);
            pollfd sources[] = {{connection, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(sources, 2, -1) < 0) {
                wl_display_cancel_read(m_display);
                if (errno == EINTR)
                    continue;
                return;
            }
            if (sources[1].revents != 0) {
                wl_display_cancel_read(m_display);
                return;
            }
            // A compositor gone is the toolkit's to answer; it ends the program.
            if ((sources[0].revents & POLLIN) != 0) {
                if (wl_display_read_events(m_display) < 0)
                    return;
            } else {
                wl_display_cancel_read(m_display);
                if ((sources[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                    return;
            }
            if (wl_display_dispatch_queue_pending(m_display, m_queue) < 0)
                return;
        }
    }

    void userIsBack()
    {
        if (m_userIsBack)
            return;
        m_userIsBack = true;
        QMetaObject::invokeMethod(
            qApp, [this] {
                guiAnswered();
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_answer.wait_for(lock, guiAnswerWait, [this] { return m_guiAnswered; }))
            return;
        // Nothing is flushed: a GUI thread held in a write to standard error holds its lock.
        ::_exit(0);
    }

    void guiAnswered()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_guiAnswered = true;
        }
        m_answer.notify_all();
    }

    void releaseDevices()
    {
        if (m_pointer)
            wl_pointer_destroy(m_pointer);
        if (m_keyboard)
            wl_keyboard_destroy(m_keyboard);
        m_pointer = nullptr;
        m_keyboard = nullptr;
    }

    // The key that copies the picture: S in any layout or level of the keyboard's map, as
    // on X11; the window's own handling, which knows the layout in use, decides about it.
    bool isCopyKey(uint32_t key) const
    {
        if (!m_keymap)
            return false;
        // Wayland's key codes are the kernel's; XKB's start 8 higher.
        const xkb_keycode_t code = key + 8;
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(m_keymap, code);
        for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(m_keymap, code, layout);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                const xkb_keysym_t *symbols = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(m_keymap, code, layout, level, &symbols);
                if (std::any_of(symbols, symbols + count,
                                [](xkb_keysym_t symbol) { return symbol == XKB_KEY_s || symbol == XKB_KEY_S; }))
                    return true;
            }
        }
        return false;
    }

    void readKeymap(uint32_t format, int fd, uint32_t size)
    {
        if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
            void *text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (text != MAP_FAILED) {
                xkb_keymap *keymap = xkb_keymap_new_from_buffer(m_xkb, static_cast<const char *>(text), size - 1,
                                                                XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
                ::munmap(text, size);
                if (keymap) {
                    if (m_keymap)
                        xkb_keymap_unref(m_keymap);
                    m_keymap = keymap;
                }
            }
        }
        ::close(fd);
    }

    void moved(uint32_t time, wl_fixed_t x, wl_fixed_t y)
    {
        // A motion that leaves the pointer where it was is no move.
        if (x == m_lastX && y == m_lastY)
            return;
        m_lastX = x;
        m_lastY = y;
        if (m_moves.userIsBack(time))
            userIsBack();
    }

    static void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
    {
        auto *watch = static_cast<WaylandInputWatch *>(data);
        // One seat is where the user sits; a second one is left alone.
        if (watch->m_seat || std::strcmp(interface, wl_seat_interface.name) != 0)
            return;
        watch->m_seat = static_cast<wl_seat *>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, seatVersion)));
        wl_seat_add_listener(watch->m_seat, &seatListener, watch);
    }

    static void globalRemoved(void *, wl_registry *, uint32_t) {}

    static void capabilities(void *data, wl_seat *seat, uint32_t capabilities)
    {
        auto *watch = static_cast<WaylandInputWatch *>(data);
        const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
        const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
        if (pointer && !watch->m_pointer) {
            watch->m_pointer = wl_seat_get_pointer(seat);
            wl_pointer_add_listener(watch->m_pointer, &pointerListener, watch);
        } else if (!pointer && watch->m_pointer) {
            wl_pointer_destroy(watch->m_pointer);
            watch->m_pointer = nullptr;
        }
        if (keyboard && !watch->m_keyboard) {
            watch->m_keyboard = wl_seat_get_keyboard(seat);
            wl_keyboard_add_listener(watch->m_keyboard, &keyboardListener, watch);
        } else if (!keyboard && watch->m_keyboard) {
            wl_keyboard_destroy(watch->m_keyboard);
            watch->m_keyboard = nullptr;
        }
    }

    static void seatName(void *, wl_seat *, const char *) {}

    static void pointerEnter(void *data, wl_pointer *, uint32_t, wl_surface *, wl_fixed_t x, wl_fixed_t y)
    {
        // Where the pointer is now, in the surface it came into: the place moves start from.
        auto *watch = static_cast<WaylandInputWatch *>(data);
        watch->m_lastX = x;
        watch->m_lastY = y;
    }

    static void pointerLeave(void *, wl_pointer *, uint32_t, wl_surface *) {}

    static void pointerMotion(void *data, wl_pointer *, uint32_t time, wl_fixed_t x, wl_fixed_t y)
    {
        static_cast<WaylandInputWatch *>(data)->moved(time, x, y);
    }

    static void pointerButton(void *data, wl_pointer *, uint32_t, uint32_t, uint32_t, uint32_t state)
    {
        // A wheel comes as axis events, never as a button.
        if (state == WL_POINTER_BUTTON_STATE_PRESSED)
            static_cast<WaylandInputWatch *>(data)->userIsBack();
    }

    static void pointerAxis(void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) {}
    static void pointerFrame(void *, wl_pointer *) {}
    static void pointerAxisSource(void *, wl_pointer *, uint32_t) {}
    static void pointerAxisStop(void *, wl_pointer *, uint32_t, uint32_t) {}
    static void pointerAxisDiscrete(void *, wl_pointer *, uint32_t, int32_t) {}
    static void pointerAxisValue120(void *, wl_pointer *, uint32_t, int32_t) {}

    static void keymap(void *data, wl_keyboard *, uint32_t format, int32_t fd, uint32_t size)
    {
        static_cast<WaylandInputWatch *>(data)->readKeymap(format, fd, size);
    }

    static void keyboardEnter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) {}
    static void keyboardLeave(void *, wl_keyboard *, uint32_t, wl_surface *) {}

    static void key(void *data, wl_keyboard *, uint32_t, uint32_t, uint32_t key, uint32_t state)
    {
        auto *watch = static_cast<WaylandInputWatch *>(data);
        if (state == WL_KEYBOARD_KEY_STATE_PRESSED && !watch->isCopyKey(key))
            watch->userIsBack();
    }

    static void modifiers(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void repeatInfo(void *, wl_keyboard *, int32_t, int32_t) {}

    static const wl_registry_listener registryListener;
    static const wl_seat_listener seatListener;
    static const wl_pointer_listener pointerListener;
    static const wl_keyboard_listener keyboardListener;

    wl_display *m_display = nullptr;
    wl_event_queue *m_queue = nullptr;
    wl_registry *m_registry = nullptr;
    wl_seat *m_seat = nullptr;
    // Made and dispatched on the thread once it runs.
    wl_pointer *m_pointer = nullptr;
    wl_keyboard *m_keyboard = nullptr;
    xkb_context *m_xkb = nullptr;
    xkb_keymap *m_keymap = nullptr;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;

    // The thread's own.
    MoveCount m_moves;
    wl_fixed_t m_lastX = -1;
    wl_fixed_t m_lastY = -1;
    bool m_userIsBack = false;

    std::mutex m_mutex;
    std::condition_variable m_answer;
    bool m_guiAnswered = false; // guarded by m_mutex
};

const wl_registry_listener WaylandInputWatch::registryListener = {&WaylandInputWatch::global,
                                                                  &WaylandInputWatch::globalRemoved};
const wl_seat_listener WaylandInputWatch::seatListener = {&WaylandInputWatch::capabilities,
                                                          &WaylandInputWatch::seatName};
const wl_pointer_listener WaylandInputWatch::pointerListener = {
    &WaylandInputWatch::pointerEnter,      &WaylandInputWatch::pointerLeave, &WaylandInputWatch::pointerMotion,
    &WaylandInputWatch::pointerButton,     &WaylandInputWatch::pointerAxis,  &WaylandInputWatch::pointerFrame,
    &WaylandInputWatch::pointerAxisSource, &WaylandInputWatch::pointerAxisStop,
    &WaylandInputWatch::pointerAxisDiscrete, &WaylandInputWatch::pointerAxisValue120};
const wl_keyboard_listener WaylandInputWatch::keyboardListener = {
    &WaylandInputWatch::keymap,    &WaylandInputWatch::keyboardEnter, &WaylandInputWatch::keyboardLeave,
    &WaylandInputWatch::key,       &WaylandInputWatch::modifiers,     &WaylandInputWatch::repeatInfo};

} // namespace

std::unique_ptr<InputWatchBackend> newWaylandInputWatch()
{
    auto watch = std::make_unique<WaylandInputWatch>();
    if (!watch->open())
        return nullptr;
    return watch;
}
