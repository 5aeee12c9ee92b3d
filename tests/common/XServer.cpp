/*
 * Wraps one xcb connection and makes its calls synchronous: queries wait for their reply, and the
 * methods that change windows or properties end with sync(), so their effect is in place on
 * return. Replies are held in owning pointers, and a failed query comes back as an empty or "none"
 * value instead of an error. Callers check isValid() first, because the other methods use the
 * connection and the screen without checking them.
 */
#include "XServer.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb hands out replies that the caller frees with free().
template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Takes ownership of a reply. A null pointer, which xcb returns when a request fails, is fine: the
// result tests false and nothing is freed.
template<typename T>
Reply<T> reply(T *pointer)
{
    return Reply<T>(pointer, &std::free);
}

} // namespace

XServer::XServer(const QByteArray &displayName)
{
    int screenNumber = 0;
    // xcb_connect() gives back a connection object even when it fails, which is why the destructor
    // disconnects in either case. m_screen then stays null and isValid() is false.
    m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The display name can carry a screen number: ":1.2" moves the iterator on by two. If the
    // server has fewer screens, m_screen is null.
    for (int i = 0; screens.rem && i < screenNumber; ++i)
        xcb_screen_next(&screens);
    m_screen = screens.rem ? screens.data : nullptr;
}

XServer::~XServer()
{
    xcb_disconnect(m_connection);
}

bool XServer::isValid() const
{
    return m_connection && !xcb_connection_has_error(m_connection) && m_screen;
}

xcb_window_t XServer::root() const
{
    return m_screen->root;
}

xcb_window_t XServer::newId()
{
    return xcb_generate_id(m_connection);
}

void XServer::sync()
{
    // The server handles a connection's requests in order, so the reply to this cheap query shows
    // that all earlier ones are done. The focus itself is of no interest.
    reply(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void XServer::createWindow(xcb_window_t id, const QRect &geometry, quint32 background)
{
    // Override-redirect, so that a window manager, if any, leaves it where it is.
    const uint32_t values[] = {background, 1};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, id, m_screen->root,
                      int16_t(geometry.x()), int16_t(geometry.y()),
                      uint16_t(geometry.width()), uint16_t(geometry.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_connection, id);
    sync();
}

void XServer::createInputOnlyWindow(xcb_window_t id, const QRect &geometry)
{
    const uint32_t values[] = {1};
    // The protocol demands depth 0 and border 0 for an input-only window, and allows it no
    // background.
    xcb_create_window(m_connection, 0, id, m_screen->root, int16_t(geometry.x()), int16_t(geometry.y()),
                      uint16_t(geometry.width()), uint16_t(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(m_connection, id);
    sync();
}

void XServer::destroy(xcb_window_t window)
{
    xcb_destroy_window(m_connection, window);
    sync();
}

void XServer::move(xcb_window_t window, const QPoint &position)
{
    // A negative coordinate survives the cast: -5 becomes 0xfffffffb, and the server reads the low
    // 16 bits as -5 again.
    const uint32_t values[] = {uint32_t(position.x()), uint32_t(position.y())};
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    sync();
}

void XServer::resize(xcb_window_t window, const QSize &size)
{
    // X11 refuses a width or height of 0, so the size must not be empty.
    const uint32_t values[] = {uint32_t(size.width()), uint32_t(size.height())};
    xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    sync();
}

XServer::Geometry XServer::geometry(xcb_window_t window)
{
    const auto answer = reply(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    if (!answer)
        return Geometry();
    return Geometry{QRect(answer->x, answer->y, answer->width, answer->height), answer->border_width};
}

xcb_window_t XServer::parent(xcb_window_t window)
{
    const auto tree = reply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    // The root has no parent, so it yields XCB_NONE just as a failed query does.
    return tree ? tree->parent : XCB_NONE;
}

QVector<xcb_window_t> XServer::children(xcb_window_t window)
{
    const auto tree = reply(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
    if (!tree)
        return {};
    // The list lies inside the reply, so it is copied before the reply is freed. X11 gives the
    // children in stacking order, bottom one first.
    const xcb_window_t *first = xcb_query_tree_children(tree.get());
    return QVector<xcb_window_t>(first, first + xcb_query_tree_children_length(tree.get()));
}

bool XServer::isViewable(xcb_window_t window)
{
    const auto attributes = reply(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    // Viewable means that the window and all its ancestors are mapped; it may still be covered by
    // others.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_atom_t XServer::atom(const char *name)
{
    // The 0 asks the server to create a name it does not know yet, so an unused name still gives a
    // valid atom.
    const auto answer = reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QByteArray XServer::text(xcb_window_t window, const char *property)
{
    // The length limit counts 32-bit units, so up to 4096 bytes are read and a longer property is
    // cut there. A property that is not set gives an empty text.
    const auto answer = reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!answer)
        return QByteArray();
    return QByteArray(static_cast<const char *>(xcb_get_property_value(answer.get())),
                      xcb_get_property_value_length(answer.get()));
}

QVector<quint32> XServer::cardinals(xcb_window_t window, const char *property)
{
    const auto answer = reply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    if (!answer || answer->format != 32)
        return {};
    // The length is in bytes: 12 bytes make 3 items. The property's type is not checked, only its
    // 32-bit format, so lists of windows or atoms can be read this way too.
    const auto *first = static_cast<const quint32 *>(xcb_get_property_value(answer.get()));
    return QVector<quint32>(first, first + xcb_get_property_value_length(answer.get()) / 4);
}

void XServer::setCardinals(xcb_window_t window, const char *property, const QVector<quint32> &values)
{
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_CARDINAL, 32,
                        uint32_t(values.size()), values.constData());
    sync();
}

QVector<xcb_window_t> XServer::topLevelWindowsOf(qint64 pid, WindowFilter filter)
{
    QVector<xcb_window_t> windows;
    // Only direct children of the root are looked at, so a window that a window manager has put
    // inside a frame is not found. One without _NET_WM_PID has an empty owner list and is passed
    // over.
    for (const xcb_window_t window : children(root())) {
        const QVector<quint32> owner = cardinals(window, "_NET_WM_PID");
        if (owner.size() == 1 && owner.constFirst() == pid && (filter == AnyWindow || isViewable(window)))
            windows.append(window);
    }
    return windows;
}

QImage XServer::grab(xcb_window_t window)
{
    const Geometry area = geometry(window);
    // A window that does not exist has an empty rectangle, so it ends here with a null image.
    if (area.rect.isEmpty())
        return QImage();
    const auto image = reply(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(area.rect.width()),
                      uint16_t(area.rect.height()), ~0u),
        nullptr));
    // The test servers use 24-bit colour in 32-bit pixels, least significant byte first:
    // the layout of QImage::Format_RGB32 on this machine.
    if (!image || image->depth != 24
        || xcb_get_image_data_length(image.get()) != area.rect.width() * area.rect.height() * 4
        || xcb_get_setup(m_connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return QImage();
    // This QImage only borrows the reply's pixels, which are freed on return; copy() gives the
    // caller an image that owns its data.
    return QImage(xcb_get_image_data(image.get()), area.rect.width(), area.rect.height(),
                  area.rect.width() * 4, QImage::Format_RGB32)
        .copy();
}

xcb_window_t XServer::childUnderPointer(xcb_window_t window)
{
    const auto pointer = reply(xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, window), nullptr));
    // The answer is a direct child of `window`, not the innermost window under the pointer.
    return pointer ? pointer->child : XCB_NONE;
}
