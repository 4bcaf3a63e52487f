#include "skin/native_background.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace orvane {

void SetNativeBackground(QWidget& window, const QImage& picture) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb") || picture.isNull() ||
        !window.testAttribute(Qt::WA_WState_Created))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* const connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    const auto target = xcb_window_t(window.winId());
    const xcb_screen_t* const screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // the pixmap must have the window's depth; a window of another depth (with an alpha channel) keeps
    // the toolkit's background
    const xcb_get_geometry_reply_t* const geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, target), nullptr);
    const int depth = geometry ? geometry->depth : 0;
    std::free(const_cast<xcb_get_geometry_reply_t*>(geometry));
    if (depth != 24 || screen->root_depth != 24)
        return;

    // 24-bit pixels travel as 32-bit words in the byte order of the image's RGB32 format
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, 24, pixmap, target, std::uint16_t(pixels.width()),
                      std::uint16_t(pixels.height()));
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, pixmap, 0, nullptr);
    // rows in requests well under the server's request limit
    const int rowsPerRequest = std::max(1, (256 * 1024) / int(pixels.bytesPerLine()));
    for (int y = 0; y < pixels.height(); y += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, pixels.height() - y);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(pixels.width()),
                      std::uint16_t(rows), 0, std::int16_t(y), 0, 24,
                      std::uint32_t(rows * pixels.bytesPerLine()), pixels.constScanLine(y));
    }
    xcb_free_gc(connection, gc);
    xcb_change_window_attributes(connection, target, XCB_CW_BACK_PIXMAP, &pixmap);
    // the window holds the pixmap from now on
    xcb_free_pixmap(connection, pixmap);
    xcb_flush(connection);
}

} // namespace orvane
