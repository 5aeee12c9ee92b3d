// On X11: the window's background pixmap, sent on the toolkit's own connection so that it
// reaches the server before the toolkit maps the window. On Wayland nothing is set.

#include "WindowBackdrop.h"

#include <QGuiApplication>
#include <QImage>
#include <QWidget>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <algorithm>

namespace {

xcb_connection_t *toolkitConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return static_cast<xcb_connection_t *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForIntegration("connection"));
}

// Pixels of depth 24 and 32 go to the server as 32 bits each, in its byte order; QImage's
// RGB32 is that layout on a little-endian server, which is what X servers on the machines we
// run on are. Anything else keeps no backdrop.
bool takesRgb32(xcb_connection_t *connection, uint8_t depth)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32))
        return false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    }
    return false;
}

uint8_t windowDepth(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const uint8_t depth = geometry ? geometry->depth : 0;
    free(geometry);
    return depth;
}

// In bands of rows, each within the largest request the server takes.
void putImage(xcb_connection_t *connection, xcb_pixmap_t pixmap, xcb_gcontext_t gc, const QImage &image,
              uint8_t depth)
{
    const uint32_t largestRequestBytes = xcb_get_maximum_request_length(connection) * 4;
    const int lineBytes = image.bytesPerLine();
    const int rowsPerBand = std::max(1, int((largestRequestBytes - 64) / uint32_t(lineBytes)));
    for (int row = 0; row < image.height(); row += rowsPerBand) {
        const int rows = std::min(rowsPerBand, image.height() - row);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(image.width()), uint16_t(rows), 0,
                      int16_t(row), 0, depth, uint32_t(rows * lineBytes), image.constScanLine(row));
    }
}

} // namespace

bool WindowBackdrop::supported()
{
    return toolkitConnection() != nullptr;
}

bool WindowBackdrop::show(QWidget *window, const QImage &picture)
{
    xcb_connection_t *connection = toolkitConnection();
    if (!connection || picture.isNull())
        return false;
    const xcb_window_t native = xcb_window_t(window->winId());
    const uint8_t depth = windowDepth(connection, native);
    if (!takesRgb32(connection, depth))
        return false;
    QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    if (depth == 32) {
        // A window with an alpha channel takes the alpha from these bits: opaque.
        pixels = pixels.convertToFormat(QImage::Format_ARGB32);
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, depth, pixmap, native, uint16_t(pixels.width()), uint16_t(pixels.height()));
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, pixmap, 0, nullptr);
    putImage(connection, pixmap, gc, pixels, depth);
    xcb_free_gc(connection, gc);
    const uint32_t background = pixmap;
    xcb_change_window_attributes(connection, native, XCB_CW_BACK_PIXMAP, &background);
    // The window holds the pixmap for as long as it shows it.
    xcb_free_pixmap(connection, pixmap);
    // A window mapped already shows it at once.
    xcb_clear_area(connection, 0, native, 0, 0, 0, 0);
    xcb_flush(connection);
    return true;
}

void WindowBackdrop::clear(QWidget *window)
{
    xcb_connection_t *connection = toolkitConnection();
    if (!connection || !window->internalWinId())
        return;
    const uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(connection, xcb_window_t(window->internalWinId()), XCB_CW_BACK_PIXMAP, &none);
    xcb_flush(connection);
}
