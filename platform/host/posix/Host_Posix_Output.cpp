// The POSIX host's standard streams: whole writes, whatever the descriptor does.
#include "platform/host/Host.hpp"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace Host {

namespace {

// A descriptor someone else made non-blocking answers EAGAIN when full; waiting for room keeps
// the line whole instead of failing it.
int wait_until_writable(int descriptor) {
    pollfd watched{.fd = descriptor, .events = POLLOUT, .revents = 0};
    while (::poll(&watched, 1, -1) < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// The one whole-write loop: 0 once every byte is out, else the error that stopped it.
int write_whole(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written > 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
        } else if (written == 0) {
            return EIO; // no progress on a non-empty write would otherwise loop for ever
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (const int error = wait_until_writable(descriptor); error != 0) {
                return error;
            }
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

} // namespace

int write_standard_output(std::string_view text) { return write_whole(STDOUT_FILENO, text); }

void write_standard_error(std::string_view text) {
    static_cast<void>(write_whole(STDERR_FILENO, text)); // nowhere left to report a failure
}

} // namespace Host
