// POSIX implementation of the host services, linked into the program only.
#include "platform/src/Fatal_Error.hpp"
#include "platform/src/Host.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include <poll.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/uio.h>
#include <unistd.h>

namespace Host {

namespace {

constexpr nanoseconds nanoseconds_per_second = 1'000'000'000;

std::timespec to_timespec(nanoseconds instant) {
    return {.tv_sec = instant / nanoseconds_per_second,
            .tv_nsec = instant % nanoseconds_per_second};
}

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

using piece_vector = std::array<iovec, max_pieces>;

// Empty pieces are left out: a write of nothing would look like a device making no progress.
std::size_t gather(std::span<const std::string_view> pieces, piece_vector& vector) {
    std::size_t count = 0;
    for (const std::string_view piece : pieces) {
        if (!piece.empty()) {
            // writev(2) never writes through iov_base; the cast only meets its C signature.
            vector.at(count) = {.iov_base = const_cast<char*>(piece.data()), // NOLINT
                                .iov_len = piece.size()};
            ++count;
        }
    }
    return count;
}

// Steps over the pieces that went out whole, then trims the one cut short.
std::size_t step_over(piece_vector& vector, std::size_t first, std::size_t count,
                      std::size_t written) {
    while (first < count && written >= vector.at(first).iov_len) {
        written -= vector.at(first).iov_len;
        ++first;
    }
    if (written > 0) {
        iovec& cut = vector.at(first);
        cut.iov_base = static_cast<char*>(cut.iov_base) + written;
        cut.iov_len -= written;
    }
    return first;
}

// 0 when the write should be tried again, else the error that ends it.
int retry_or_error(int descriptor, int error) {
    if (error == EINTR) {
        return 0;
    }
    if (error == EAGAIN || error == EWOULDBLOCK) {
        return wait_until_writable(descriptor);
    }
    return error;
}

// One piece, the progress line's case, goes out with plain write(2) calls and no gathering.
int write_one(int descriptor, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0) {
            if (const int error = retry_or_error(descriptor, errno); error != 0) {
                return error;
            }
        } else if (written == 0) {
            return EIO; // no progress on a non-empty write would otherwise loop for ever
        } else {
            text.remove_prefix(static_cast<std::size_t>(written));
        }
    }
    return 0;
}

int write_whole(int descriptor, std::span<const std::string_view> pieces) {
    if (pieces.size() == 1) {
        return write_one(descriptor, pieces.front());
    }
    if (pieces.size() > max_pieces) {
        return EINVAL;
    }
    piece_vector vector; // NOLINT(cppcoreguidelines-pro-type-member-init): gather fills it
    const std::size_t count = gather(pieces, vector);
    std::size_t first = 0;
    while (count - first > 1) {
        const ssize_t written =
            ::writev(descriptor, &vector.at(first), static_cast<int>(count - first));
        if (written < 0) {
            if (const int error = retry_or_error(descriptor, errno); error != 0) {
                return error;
            }
        } else if (written == 0) {
            return EIO;
        } else {
            first = step_over(vector, first, count, static_cast<std::size_t>(written));
        }
    }
    return first == count
               ? 0
               : write_one(descriptor, {static_cast<const char*>(vector.at(first).iov_base),
                                        vector.at(first).iov_len});
}

} // namespace

void start_process() {
    // The system writes with write(2) only; stdio is made unbuffered all the same so that
    // nothing can ever sit in a buffer.
    static_cast<void>(std::setvbuf(stdout, nullptr, _IONBF, 0));
    static_cast<void>(std::setvbuf(stderr, nullptr, _IONBF, 0));
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN; // NOLINT(cppcoreguidelines-pro-type-union-access)
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
#if defined(__linux__)
    // Linux lets a sleep of an ordinary thread end up to 50 us late so that wake-ups can be
    // merged; measured, 1 ns of slack brings every pass start closer to its grid point.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

nanoseconds monotonic_now() {
    std::timespec reading{};
    if (::clock_gettime(CLOCK_MONOTONIC, &reading) != 0) {
        Fatal_Error::raise(Fatal_Error::kind::host_clock, "read of the monotonic clock", errno);
    }
    return reading.tv_sec * nanoseconds_per_second + reading.tv_nsec;
}

void sleep_until(nanoseconds deadline) {
    const std::timespec until = to_timespec(deadline);
    for (;;) {
        // clock_nanosleep reports its error as the result and leaves errno alone.
        const int error = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        if (error == 0) {
            return;
        }
        if (error != EINTR) {
            Fatal_Error::raise(Fatal_Error::kind::host_clock, "sleep on the monotonic clock",
                               error);
        }
    }
}

int wall_clock(std::timespec& reading) {
    return ::clock_gettime(CLOCK_REALTIME, &reading) == 0 ? 0 : errno;
}

int write_standard_output(std::span<const std::string_view> pieces) {
    return write_whole(STDOUT_FILENO, pieces);
}

void write_standard_error(std::string_view text) {
    const std::array pieces{text};
    static_cast<void>(write_whole(STDERR_FILENO, pieces)); // nowhere left to report a failure
}

std::size_t read_port(std::int32_t /*port*/, std::span<std::byte> /*buffer*/, nanoseconds timeout) {
    // No port driver is attached to this system: the read waits out its timeout and receives
    // nothing.
    if (timeout > 0) {
        sleep_until(monotonic_now() + timeout);
    }
    return 0;
}

void exit(int status) { ::_exit(status); }

} // namespace Host
