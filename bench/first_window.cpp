// Starts a program and prints the milliseconds from its exec to the map of its first top-level window on
// the X server of DISPLAY (menus, tool tips and other override-redirect windows aside), and to the first
// paint of that window (the first time pixels of it differ from the screen's background behind it), then
// ends it. Used by bench/startup_vs_bare_qt.sh, on an X server of its own with nothing else on screen.
// Usage: first_window [--timeout SECONDS] PROGRAM [ARGUMENT...]
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Rows of the window (in root coordinates, clipped to the screen) compared with the background.
struct TSample {
    int16_t X, Y;
    uint16_t Width;
};

std::vector<uint8_t> Pixels(xcb_connection_t* connection, xcb_drawable_t drawable, const TSample& sample,
                            uint16_t height = 1) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, sample.X, sample.Y, sample.Width, height, ~0u),
        nullptr);
    if (!reply)
        return {};
    const uint8_t* data = xcb_get_image_data(reply);
    std::vector<uint8_t> pixels(data, data + xcb_get_image_data_length(reply));
    std::free(reply);
    return pixels;
}

void End(pid_t child) {
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    double timeoutSeconds = 60;
    if (argc > 2 && std::strcmp(argv[1], "--timeout") == 0) {
        timeoutSeconds = std::atof(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: first_window [--timeout SECONDS] PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "first_window: no X server\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const int screenWidth = screens.data->width_in_pixels, screenHeight = screens.data->height_in_pixels;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    // A round trip, so that the server reports the maps from the start on.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    // The screen before the program runs: what a window shows where it has not drawn yet.
    const std::vector<uint8_t> screen = Pixels(connection, root, {0, 0, uint16_t(screenWidth)}, uint16_t(screenHeight));
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[first], argv + first);
        std::fprintf(stderr, "first_window: cannot run %s: %s\n", argv[first], std::strerror(errno));
        _exit(127);
    }
    pollfd watched{xcb_get_file_descriptor(connection), POLLIN, 0};
    xcb_window_t window = XCB_NONE;
    double mapped = 0;
    std::vector<TSample> samples;
    std::vector<std::vector<uint8_t>> background;
    while (MillisecondsSince(start) < timeoutSeconds * 1000) {
        while (window == XCB_NONE) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection);
            if (!event)
                break;
            if ((event->response_type & ~0x80) == XCB_MAP_NOTIFY &&
                !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect) {
                mapped = MillisecondsSince(start);
                window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
                xcb_get_geometry_reply_t* geometry =
                    xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
                if (geometry) {
                    // Eight rows across the window, read from the root window: the window's own pixels once
                    // it has drawn them, the screen from before while it has not.
                    const int left = std::max(0, int(geometry->x)),
                              right = std::min(screenWidth, geometry->x + geometry->width);
                    for (int row = 0; row < 8 && right > left; ++row) {
                        const int y = geometry->y + (row * 2 + 1) * geometry->height / 16;
                        if (y >= 0 && y < screenHeight)
                            samples.push_back({int16_t(left), int16_t(y), uint16_t(right - left)});
                    }
                    std::free(geometry);
                }
            }
            std::free(event);
        }
        if (window != XCB_NONE) {
            if (background.empty())
                for (const TSample& sample : samples) {
                    const size_t from = (size_t(sample.Y) * size_t(screenWidth) + size_t(sample.X)) * 4;
                    background.emplace_back(screen.begin() + ptrdiff_t(from),
                                            screen.begin() + ptrdiff_t(from + size_t(sample.Width) * 4));
                }
            bool painted = false;
            for (size_t i = 0; i < samples.size() && !painted; ++i) {
                const std::vector<uint8_t> pixels = Pixels(connection, root, samples[i]);
                for (size_t p = 0; p + 2 < pixels.size() && p + 2 < background[i].size(); p += 4)
                    if (pixels[p] != background[i][p] || pixels[p + 1] != background[i][p + 1] ||
                        pixels[p + 2] != background[i][p + 2]) {
                        painted = true;
                        break;
                    }
            }
            if (painted || samples.empty()) {
                std::printf("%.3f %.3f\n", mapped, painted ? MillisecondsSince(start) : -1.0);
                End(child);
                xcb_disconnect(connection);
                return 0;
            }
        }
        if (xcb_connection_has_error(connection))
            break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "first_window: %s ended without a window\n", argv[first]);
            xcb_disconnect(connection);
            return 1;
        }
        poll(&watched, 1, window == XCB_NONE ? 50 : 0);
        if (window != XCB_NONE)
            usleep(200);
    }
    std::fprintf(stderr, "first_window: no window of %s\n", argv[first]);
    End(child);
    xcb_disconnect(connection);
    return 1;
}
