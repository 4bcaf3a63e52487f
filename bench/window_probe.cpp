// Starts a program on the current X display and reports, in milliseconds from its start, when its
// top-level window named <title> is mapped and when each pixel <dx>,<dy> inside that window first has
// its colour <rrggbb>. Watching the server's events directly keeps the probe's own delay to a few
// milliseconds, where polling with command-line tools added a tenth of a second.
//   bench_window_probe <title> <timeout s> <dx,dy,rrggbb>... -- <program> [arguments...]
// Prints "mapped <ms>" followed by " shown <ms>" for each pixel, in the order given, and exits 0, or
// exits 1 on a timeout.
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string WindowName(xcb_connection_t* c, xcb_window_t window) {
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr),
        &std::free);
    if (!reply)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// The colour at (x, y) of the root window as rrggbb, or 0xFFFFFFFF when it cannot be read.
std::uint32_t RootPixel(xcb_connection_t* c, xcb_window_t root, int x, int y) {
    const Reply<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
            nullptr),
        &std::free);
    if (!reply || xcb_get_image_data_length(reply.get()) < 4)
        return 0xFFFFFFFFu;
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, xcb_get_image_data(reply.get()), 4);
    return pixel & 0xFFFFFFu;
}

} // namespace

int main(int argc, char** argv) {
    struct Check {
        int dx = 0, dy = 0;
        std::uint32_t colour = 0;
        double shown = -1; // ms; not yet
    };
    std::vector<Check> checks;
    int program = 3;
    for (; program < argc && std::strcmp(argv[program], "--") != 0; ++program) {
        Check check;
        unsigned colour = 0;
        if (std::sscanf(argv[program], "%d,%d,%x", &check.dx, &check.dy, &colour) != 3)
            break;
        check.colour = colour;
        checks.push_back(check);
    }
    ++program;
    if (argc < 4 || checks.empty() || program >= argc) {
        std::fprintf(stderr, "usage: %s <title> <timeout s> <dx,dy,rrggbb>... -- <program> [arguments...]\n",
                     argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const double timeoutMs = std::atof(argv[2]) * 1000;

    xcb_connection_t* const c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "cannot connect to the X display\n");
        return 2;
    }
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(c, &xcb_disconnect);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    const Clock::time_point start = Clock::now();
    pid_t child = -1;
    if (::posix_spawn(&child, argv[program], nullptr, nullptr, argv + program, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[program]);
        return 2;
    }
    const auto end = [&](int status) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        return status;
    };

    xcb_window_t window = XCB_NONE;
    double mapped = 0;
    while (window == XCB_NONE) {
        if (MsSince(start) > timeoutMs)
            return end(1);
        const Reply<xcb_generic_event_t> event(xcb_poll_for_event(c), &std::free);
        if (!event) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY)
            continue;
        const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event.get());
        if (WindowName(c, map->window) == title) {
            window = map->window;
            mapped = MsSince(start);
        }
    }
    for (std::size_t waiting = checks.size(); waiting > 0;) {
        if (MsSince(start) > timeoutMs)
            return end(1);
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
        for (Check& check : checks) {
            if (geometry && check.shown < 0 &&
                RootPixel(c, root, geometry->x + check.dx, geometry->y + check.dy) == check.colour) {
                check.shown = MsSince(start);
                --waiting;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("mapped %.0f", mapped);
    for (const Check& check : checks)
        std::printf(" shown %.0f", check.shown);
    std::printf("\n");
    return end(0);
}
