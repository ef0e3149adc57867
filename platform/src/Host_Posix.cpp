// POSIX implementation of the host services, linked into the program only.
#include "platform/src/Fatal_Error.hpp"
#include "platform/src/Host.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <unistd.h>

namespace Host {

namespace {

constexpr nanoseconds nanoseconds_per_second = 1'000'000'000;

std::timespec to_timespec(nanoseconds instant) {
    std::timespec result{};
    result.tv_sec = static_cast<std::time_t>(instant / nanoseconds_per_second);
    result.tv_nsec = static_cast<decltype(result.tv_nsec)>(instant % nanoseconds_per_second);
    return result;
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

void ignore_signal(int signal) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN; // NOLINT(cppcoreguidelines-pro-type-union-access)
    sigemptyset(&ignore.sa_mask);
    ::sigaction(signal, &ignore, nullptr);
}

// What the program asks for: no child it started would inherit the real-time policy.
constexpr int real_time_policy = SCHED_FIFO | SCHED_RESET_ON_FORK;

bool is_real_time(int policy) {
    const int base = policy & ~SCHED_RESET_ON_FORK;
    return base == SCHED_FIFO || base == SCHED_RR;
}

// Refusals are expected (no capability, a low RLIMIT_RTPRIO) and are not errors: the program
// then runs under the ordinary scheduler as it would anyway.
void take_real_time_policy() {
    if (is_real_time(::sched_getscheduler(0))) {
        return; // whoever started the process chose its policy and priority
    }
    sched_param wanted{};
    wanted.sched_priority = real_time_priority;
    if (::sched_setscheduler(0, real_time_policy, &wanted) == 0) {
        return;
    }
    // An ordinary user may take up to RLIMIT_RTPRIO without any capability.
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
        wanted.sched_priority =
            static_cast<int>(std::min<rlim_t>(limit.rlim_cur, rlim_t{real_time_priority}));
        static_cast<void>(::sched_setscheduler(0, real_time_policy, &wanted));
    }
}

// Far more than a pass needs (a few hundred bytes of frames and two line buffers); touched once
// the memory is locked, so that the stack is mapped and locked before the first pass. Unlocked,
// it is left alone: touching it then would only add resident memory.
constexpr std::size_t loop_stack_depth = 32768;

constexpr std::size_t page_stride = 1024; // less than any page size

[[gnu::noinline]] void touch_stack() {
    // Writes through volatile, which the compiler must keep: one in every page gets it mapped.
    std::array<volatile char, loop_stack_depth> depth; // NOLINT(*-member-init): written below
    for (std::size_t at = 0; at < depth.size(); at += page_stride) {
        depth[at] = 0; // NOLINT(*-constant-array-index): the walk stays inside the array
    }
}

} // namespace

void start_process() {
    // The standard streams are unbuffered by construction: every line goes from its own buffer
    // to write(2) at once, and stdio is never used. Setting stdio's buffering as well would
    // change no byte of output and cost some 60 kB of resident memory, for the stdio code it
    // pulls in.
    ignore_signal(SIGPIPE);
    ignore_signal(SIGXFSZ);
#if defined(__linux__)
    // Linux lets a sleep of an ordinary thread end up to 50 us late so that wake-ups can be
    // merged; measured, 1 ns of slack brings every pass start closer to its grid point.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

void enter_real_time() {
    take_real_time_policy();
    // Locks every page now mapped, the program and its data, and every page mapped later, the
    // stack touched next included; refused (RLIMIT_MEMLOCK, no CAP_IPC_LOCK), the program goes
    // on unlocked.
    if (::mlockall(MCL_CURRENT | MCL_FUTURE) == 0) {
        touch_stack();
    }
}

nanoseconds monotonic_now() {
    std::timespec reading{};
    if (::clock_gettime(CLOCK_MONOTONIC, &reading) != 0) {
        Fatal_Error::raise(Fatal_Error::kind::host_clock, "read of the monotonic clock", errno);
    }
    return static_cast<nanoseconds>(reading.tv_sec) * nanoseconds_per_second + reading.tv_nsec;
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

std::timespec wall_clock() {
    std::timespec reading{};
    // A failed call leaves the record unsettled; using it would print a garbage time stamp.
    if (::clock_gettime(CLOCK_REALTIME, &reading) != 0) {
        Fatal_Error::raise(Fatal_Error::kind::host_clock, "read of the real-time clock", errno);
    }
    return reading;
}

void write_standard_output(std::string_view text, std::string_view what,
                           Fatal_Error::source_location where) {
    if (const int error = write_whole(STDOUT_FILENO, text); error != 0) {
        Fatal_Error::raise(Fatal_Error::kind::device, what, error, where);
    }
}

void write_standard_error(std::string_view text) {
    static_cast<void>(write_whole(STDERR_FILENO, text)); // nowhere left to report a failure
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
