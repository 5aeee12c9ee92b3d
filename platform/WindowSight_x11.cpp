// Sight on X11, asked on a connection of our own so that the events we select do not touch
// the toolkit's. The server reports when a window becomes wholly covered or visible again
// (VisibilityNotify); it says nothing when a window stops being viewable because an
// ancestor, such as a preview's host, was unmapped or minimised, so every ancestor's
// mapping is watched too. A compositing manager makes every window count as uncovered;
// then only the mapping tells.

#include "WindowSightBackend.h"

#include "WindowSight.h"

#include <QHash>
#include <QSocketNotifier>
#include <QVector>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template<typename T>
Reply<T> reply(T *pointer)
{
    return Reply<T>(pointer, &std::free);
}

struct Watched
{
    bool viewable = true;
    bool covered = false;
    bool seen() const { return viewable && !covered; }
};

} // namespace

class X11WindowSight : public WindowSightBackend
{
public:
    WindowSight *sight = nullptr;
    xcb_connection_t *connection = nullptr;
    QScopedPointer<QSocketNotifier> notifier;
    QHash<WId, Watched> windows;

    ~X11WindowSight() override
    {
        notifier.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    bool isUsable() const { return connection && !xcb_connection_has_error(connection); }

    void select(xcb_window_t window, uint32_t events)
    {
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &events);
    }

    // Every map, unmap and reparenting from the window up to the root reaches us. A window
    // that is gone meanwhile only earns an error event, which is ignored.
    void watchAncestors(xcb_window_t window)
    {
        select(window, XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        for (;;) {
            const auto tree = reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
            if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root)
                return;
            window = tree->parent;
            select(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        }
    }

    bool isViewable(xcb_window_t window)
    {
        const auto attributes = reply(xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // Takes in what the server said and tells of every window whose sight changed.
    void readEvents()
    {
        QHash<WId, bool> before;
        for (auto window = windows.cbegin(); window != windows.cend(); ++window)
            before.insert(window.key(), window->seen());
        // Answers to our questions may bring more events with them: ask until none are left.
        for (;;) {
            bool mappingChanged = false;
            bool treeChanged = false;
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
                switch (event->response_type & 0x7f) {
                case XCB_VISIBILITY_NOTIFY: {
                    const auto *visibility = reinterpret_cast<xcb_visibility_notify_event_t *>(event);
                    const auto window = windows.find(visibility->window);
                    // Reported only for a viewable window.
                    if (window != windows.end()) {
                        window->viewable = true;
                        window->covered = visibility->state == XCB_VISIBILITY_FULLY_OBSCURED;
                    }
                    break;
                }
                case XCB_MAP_NOTIFY:
                case XCB_UNMAP_NOTIFY:
                    mappingChanged = true;
                    break;
                case XCB_REPARENT_NOTIFY:
                    mappingChanged = treeChanged = true;
                    break;
                default:
                    break;
                }
                std::free(event);
            }
            if (!mappingChanged)
                break;
            for (auto window = windows.begin(); window != windows.end(); ++window) {
                if (treeChanged)
                    watchAncestors(xcb_window_t(window.key()));
                window->viewable = isViewable(xcb_window_t(window.key()));
            }
        }
        if (xcb_connection_has_error(connection))
            notifier->setEnabled(false);
        for (auto window = windows.cbegin(); window != windows.cend(); ++window) {
            if (before.value(window.key(), true) != window->seen())
                emit sight->seenChanged(window.key(), window->seen());
        }
    }

    void watch(WId window) override
    {
        if (!isUsable())
            return;
        const auto id = xcb_window_t(window);
        // Selected before asking, so that no change between the two goes unnoticed.
        watchAncestors(id);
        Watched watched;
        watched.viewable = isViewable(id);
        windows.insert(window, watched);
        if (!watched.seen())
            emit sight->seenChanged(window, false);
        // The answers above may have brought events that the socket will not announce again.
        readEvents();
    }

    void forget(WId window) override
    {
        windows.remove(window);
    }
};

std::unique_ptr<WindowSightBackend> newX11WindowSight(WindowSight *sight)
{
    auto x11 = std::make_unique<X11WindowSight>();
    x11->sight = sight;
    x11->connection = xcb_connect(nullptr, nullptr);
    if (!x11->isUsable())
        return x11;
    x11->notifier.reset(new QSocketNotifier(xcb_get_file_descriptor(x11->connection), QSocketNotifier::Read));
    QObject::connect(x11->notifier.data(), &QSocketNotifier::activated, sight,
                     [x11 = x11.get()] { x11->readEvents(); });
    return x11;
}
