// Moves and clicks of a pointer that does not exist, through the compositor's virtual-pointer
// protocol: the tests' stand-in for a user's mouse on Wayland, where no client reaches another's
// input. Each command is one run of the tool:
//   tarvelin-virtual-pointer [--settle MS] moves COUNT GAP_MS   COUNT moves, GAP_MS apart in
//                                                              the events' own time
//   tarvelin-virtual-pointer [--settle MS] click               the left button, pressed and let go;
//                                                              prints the time of the press
//                                                              (CLOCK_MONOTONIC, in microseconds)
// The pointer first goes to the middle of the left half of the layout, then waits MS (default 1000) before
// anything else: the seat takes the new device in, and the surface under it takes the pointer.
// Exits 1 when the compositor has no virtual pointers.

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t extent = 10000;

struct Globals
{
    zwlr_virtual_pointer_manager_v1 *manager = nullptr;
};

void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        static_cast<Globals *>(data)->manager = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}

void globalRemoved(void *, wl_registry *, uint32_t)
{
}

const wl_registry_listener registryListener = {global, globalRemoved};

uint32_t nowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

void moveTo(wl_display *display, zwlr_virtual_pointer_v1 *pointer, uint32_t time, uint32_t x, uint32_t y)
{
    zwlr_virtual_pointer_v1_motion_absolute(pointer, time, x, y, extent, extent);
    zwlr_virtual_pointer_v1_frame(pointer);
    wl_display_roundtrip(display);
}

int usage()
{
    std::fprintf(stderr, "usage: tarvelin-virtual-pointer [--settle MS] moves COUNT GAP_MS | click\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int settleMs = 1000;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--settle") == 0) {
        settleMs = std::atoi(argv[2]);
        first = 3;
    }
    if (argc <= first)
        return usage();
    const std::string command = argv[first];
    if (!(command == "click" && argc == first + 1) && !(command == "moves" && argc == first + 3))
        return usage();

    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "tarvelin-virtual-pointer: no Wayland compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager) {
        std::fprintf(stderr, "tarvelin-virtual-pointer: the compositor has no virtual pointers\n");
        return 1;
    }
    zwlr_virtual_pointer_v1 *pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, nullptr);
    uint32_t time = nowMs();
    moveTo(display, pointer, time, extent / 4, extent / 2);
    usleep(useconds_t(settleMs) * 1000);

    if (command == "click") {
        time = nowMs();
        zwlr_virtual_pointer_v1_button(pointer, time, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_flush(display);
        timespec pressed {};
        clock_gettime(CLOCK_MONOTONIC, &pressed);
        std::printf("%lld\n", static_cast<long long>(pressed.tv_sec) * 1000000 + pressed.tv_nsec / 1000);
        zwlr_virtual_pointer_v1_button(pointer, time + 50, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
    } else {
        const int count = std::atoi(argv[first + 1]);
        const uint32_t gapMs = uint32_t(std::atoi(argv[first + 2]));
        // The events carry their times; sent at once, each is still its gap after the last.
        time = nowMs();
        for (int i = 1; i <= count; ++i) {
            time += gapMs;
            const uint32_t offset = extent / 100 * uint32_t(1 + i % 10);
            moveTo(display, pointer, time, extent / 4 + offset, extent / 2);
        }
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    wl_registry_destroy(registry);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
