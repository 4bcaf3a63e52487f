/*
 * Asks the X server for its RandR modes over the connection Qt already holds. Each request is
 * followed at once by a wait for its reply. Where a step fails, it adds nothing, so callers see a
 * shorter or empty list and no error.
 */
#include "game/video_modes.h"

#include <QGuiApplication>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace orvane {

namespace {

// xcb replies are allocated with malloc, so they are released with free, not delete.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

void AddRandrModes(QList<QSize>& sizes) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* const connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    const Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 3), nullptr),
        &std::free);
    // The request for current resources exists since RandR 1.3; an older server would refuse it.
    if (!version || (version->major_version == 1 && version->minor_version < 3))
        return;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem > 0;
         xcb_screen_next(&roots)) {
        const Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
            xcb_randr_get_screen_resources_current_reply(
                connection, xcb_randr_get_screen_resources_current(connection, roots.data->root), nullptr),
            &std::free);
        // A failed request gives a null reply, and the other X screens are still read.
        if (!resources)
            continue;
        // The array lies inside the reply, so it is valid only while resources lives.
        const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(resources.get());
        const int count = xcb_randr_get_screen_resources_current_modes_length(resources.get());
        for (int i = 0; i < count; ++i)
            sizes.append(QSize(modes[i].width, modes[i].height));
    }
}

} // namespace

QList<QSize> VideoModes() {
    QList<QSize> sizes;
    AddRandrModes(sizes);
    return sizes;
}

} // namespace orvane
