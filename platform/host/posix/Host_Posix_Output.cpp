// The POSIX host's standard streams: whole writes, whatever the descriptor does.
#include "platform/host/Host.hpp"

#include <cerrno>
#include <cstddef>
#include <string_view>

#include <poll.h>
#include <unistd.h>

namespace Host {

namespace {

// How long a whole write may wait for room: each wait's timeout (poll's, -1: none) and how many
// waits it may make (-1: any number).
struct patience {
    int wait_timeout_ms;
    int waits;
};

// Standard output waits as long as its reader takes.
constexpr patience for_ever{.wait_timeout_ms = -1, .waits = -1};

// A fatal report that nobody reads (a full pipe that nobody drains) must not keep the process
// from ending: it waits at most three seconds in all, room for a report cut twice.
constexpr patience report_patience{.wait_timeout_ms = 1000, .waits = 3};

// 0 once there is room, ETIMEDOUT when the timeout passed without, else the error of the wait.
int wait_until_writable(int descriptor, int timeout_ms) {
    pollfd watched{.fd = descriptor, .events = POLLOUT, .revents = 0};
    for (;;) {
        const int ready = ::poll(&watched, 1, timeout_ms);
        if (ready > 0) {
            return 0;
        }
        if (ready == 0) {
            return ETIMEDOUT;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

// POSIX lets EWOULDBLOCK be a second name for EAGAIN; on Linux it is, so one comparison tells
// both. A C library where they differ stops the build here instead of missing one of them.
static_assert(EWOULDBLOCK == EAGAIN, "a full non-blocking output answers EAGAIN alone");

// The one whole-write loop: 0 once every byte is out, else the error that stopped it. A
// descriptor someone else made non-blocking answers EAGAIN when full; waiting for room keeps the
// text whole instead of failing it. With bounded patience, room is waited for before every
// write, so that a blocking descriptor cannot hold the write beyond it either.
int write_whole(int descriptor, std::string_view text, patience left) {
    const bool bounded = left.waits >= 0;
    while (!text.empty()) {
        if (bounded) {
            if (left.waits == 0) {
                return ETIMEDOUT;
            }
            --left.waits;
            if (const int error = wait_until_writable(descriptor, left.wait_timeout_ms);
                error != 0) {
                return error;
            }
        }
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written > 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0) {
            return EIO; // no progress on a non-empty write would otherwise loop for ever
        } else if (errno == EAGAIN) {
            if (bounded) {
                continue; // the next turn waits, within the patience left
            }
            if (const int error = wait_until_writable(descriptor, -1); error != 0) {
                return error;
            }
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

} // namespace

int write_standard_output(std::string_view text) {
    return write_whole(STDOUT_FILENO, text, for_ever);
}

void write_standard_error(std::string_view text) {
    // Nowhere is left to report a failure of the report itself.
    static_cast<void>(write_whole(STDERR_FILENO, text, report_patience));
}

} // namespace Host
