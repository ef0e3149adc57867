// POSIX implementation of the host services, linked into the program only.
#include "platform/src/Host.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/prctl.h>

// The C library has the call but no header declares it.
extern "C" int capset(cap_user_header_t header, cap_user_data_t data);
#endif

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

// --- Real time ----------------------------------------------------------------------------------

// Refusals are expected (no capability, a low RLIMIT_RTPRIO) and are not errors: the program
// then runs under the policy it was started with.
void take_real_time_policy() {
    const int started_under = ::sched_getscheduler(0);
    if (started_under < 0) {
        return;
    }
    const int policy = started_under & ~SCHED_RESET_ON_FORK;
    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        // The caller chose the policy and priority; the program only keeps children from
        // inheriting them.
        sched_param kept{};
        if (::sched_getparam(0, &kept) == 0) {
            static_cast<void>(::sched_setscheduler(0, policy | SCHED_RESET_ON_FORK, &kept));
        }
        return;
    }
    if (policy != SCHED_OTHER) {
        return; // batch, idle, deadline: a choice of the caller's, not a default
    }
    errno = 0; // -1 is a nice value too; only errno tells a failure
    const int nice_value = ::getpriority(PRIO_PROCESS, 0);
    if (errno == 0 && nice_value > 0) {
        return; // started to yield to others: the caller's choice as well
    }
    sched_param wanted{};
    wanted.sched_priority = real_time_priority;
    if (::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &wanted) == 0) {
        return;
    }
    // An ordinary user may take up to RLIMIT_RTPRIO without any capability.
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
        wanted.sched_priority =
            static_cast<int>(std::min<rlim_t>(limit.rlim_cur, rlim_t{real_time_priority}));
        static_cast<void>(::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &wanted));
    }
}

// Far more than a pass needs; touched once the memory is locked, so that the stack is mapped and
// locked before the first pass. Unlocked, it is left alone: touching it then would only add
// resident memory.
constexpr std::size_t loop_stack_depth = 32768;
constexpr std::size_t page_stride = 1024; // less than any page size

// How much of RLIMIT_STACK is already spent, from the top of the stack (the program's name, above
// its arguments and environment) down to this frame. The kernel refuses to grow the stack past
// the limit, and a refused growth is a SIGSEGV with no report.
// Addresses are compared as numbers: the two ends lie in one mapping but in no one object.
// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
std::size_t stack_in_use() {
#if defined(__linux__)
    volatile char here = 0;
    const auto down_to = reinterpret_cast<std::uintptr_t>(&here);
    const auto* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (name != nullptr) {
        const auto top = reinterpret_cast<std::uintptr_t>(name) + std::strlen(name) + 1;
        if (top > down_to) {
            return top - down_to;
        }
    }
#endif
    return 0;
}
// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)

std::size_t page_size() {
#if defined(__linux__)
    return static_cast<std::size_t>(::getauxval(AT_PAGESZ));
#else
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
}

// Bytes of stack still to be had below this frame, with a page kept as a margin.
std::size_t stack_available() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    const std::size_t page = std::max<std::size_t>(page_size(), 4096);
    const std::size_t spent = stack_in_use() + page;
    return limit.rlim_cur > spent ? static_cast<std::size_t>(limit.rlim_cur) - spent : 0;
}

[[gnu::noinline]] void touch_stack(std::size_t depth) {
    // Writes through volatile, which the compiler must keep: one in every page gets it mapped,
    // from the top down, as the stack grows.
    auto* area = static_cast<volatile char*>(__builtin_alloca(depth));
    for (std::size_t at = depth; at > 0; at -= std::min(at, page_stride)) {
        area[at - 1] = 0;
    }
}

// Once the policy and the lock are set, nothing else the program does needs a privilege; a
// capability the bounding set keeps could come back through an exec.
void give_back_privileges() {
#if defined(__linux__)
    // Refused once (no CAP_SETPCAP), refused for every capability; EINVAL is past the last one
    // this kernel knows.
    for (unsigned long capability = 0; capability < 64; ++capability) {
        if (::prctl(PR_CAPBSET_DROP, capability, 0UL, 0UL, 0UL) != 0) {
            break;
        }
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0UL, 0UL, 0UL);
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> none{};
    static_cast<void>(::capset(&header, none.data()));
    ::prctl(PR_SET_NO_NEW_PRIVS, 1UL, 0UL, 0UL, 0UL);
#endif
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
    // merged; measured, 1 ns of slack brings every pass start closer to its grid point. (0
    // would restore the default.)
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

real_time_grant enter_real_time() {
    real_time_grant grant{.error = 0, .memory_locked = false, .stack_touched = 0};
    const std::size_t available = stack_available();
    if (available < loop_stack_need) {
        grant.error = ENOMEM;
        return grant;
    }
    take_real_time_policy();
    // Locks every page now mapped, the program and its data, and every page mapped later, the
    // stack touched next included; refused (RLIMIT_MEMLOCK, no CAP_IPC_LOCK), the program goes
    // on unlocked.
    grant.memory_locked = ::mlockall(MCL_CURRENT | MCL_FUTURE) == 0;
    if (grant.memory_locked) {
        grant.stack_touched = std::min(loop_stack_depth, available);
        touch_stack(grant.stack_touched);
    }
    give_back_privileges();
    return grant;
}

int monotonic_now(nanoseconds& now) {
    std::timespec reading{};
    if (::clock_gettime(CLOCK_MONOTONIC, &reading) != 0) {
        return errno;
    }
    now = static_cast<nanoseconds>(reading.tv_sec) * nanoseconds_per_second + reading.tv_nsec;
    return 0;
}

int sleep_until(nanoseconds deadline) {
    const std::timespec until = to_timespec(deadline);
    for (;;) {
        // clock_nanosleep reports its error as the result and leaves errno alone.
        const int error = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        if (error != EINTR) {
            return error;
        }
    }
}

int wall_clock(std::timespec& reading) {
    return ::clock_gettime(CLOCK_REALTIME, &reading) == 0 ? 0 : errno;
}

int write_standard_output(std::string_view text) { return write_whole(STDOUT_FILENO, text); }

void write_standard_error(std::string_view text) {
    static_cast<void>(write_whole(STDERR_FILENO, text)); // nowhere left to report a failure
}

std::size_t read_port(std::int32_t /*port*/, std::span<std::byte> /*buffer*/, nanoseconds timeout) {
    // No port driver is attached to this system: the read waits out its timeout and receives
    // nothing.
    nanoseconds now = 0;
    if (timeout > 0 && monotonic_now(now) == 0) {
        static_cast<void>(sleep_until(now + timeout));
    }
    return 0;
}

void exit(int status) { ::_exit(status); }

} // namespace Host
