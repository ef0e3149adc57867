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
#include <cstddef>

#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

// The C library has the calls but no header declares them.
extern "C" int capget(cap_user_header_t header, cap_user_data_t data);
extern "C" int capset(cap_user_header_t header, cap_user_data_t data);
#endif
// Valgrind runs its tools inside the process, and a sanitizer's runtime runs inside it too: a
// filter of the program's calls would refuse theirs. Where valgrind's header is installed, the
// program can tell that it runs under valgrind; a sanitized build is known when it is compiled.
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define TERVOK_SANITIZED 1 // NOLINT(cppcoreguidelines-macro-usage): selects what is compiled
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TERVOK_SANITIZED 1 // NOLINT(cppcoreguidelines-macro-usage): selects what is compiled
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
        // inheriting them, unless the caller did that too (as the service does).
        if (started_under != policy) {
            return;
        }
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

#if defined(__linux__)
struct capability_sets {
    __user_cap_header_struct header;
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data;
};

capability_sets no_capabilities() {
    return {.header = {.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0}, .data = {}};
}

bool holds_any(const capability_sets& sets) {
    return std::any_of(sets.data.begin(), sets.data.end(), [](const __user_cap_data_struct& set) {
        return set.effective != 0 || set.permitted != 0 || set.inheritable != 0;
    });
}
#endif

// Once the policy and the lock are set, nothing else the program does needs a privilege; a
// capability the bounding set keeps could come back through an exec. Calls that would change
// nothing are not made, so a process started with nothing (as its service starts it) makes no
// privileged call at all.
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
    capability_sets held = no_capabilities();
    if (::capget(&held.header, held.data.data()) != 0 || holds_any(held)) {
        capability_sets none = no_capabilities();
        static_cast<void>(::capset(&none.header, none.data.data()));
    }
    ::prctl(PR_SET_NO_NEW_PRIVS, 1UL, 0UL, 0UL, 0UL);
#endif
}

// What the kernel says is left after the give-back. A call that fails here leaves the answer
// unknown, which counts as kept: the check fails closed.
privileges_left privileges_kept() {
    privileges_left left{.unreadable = false,
                         .permitted = false,
                         .effective = false,
                         .ambient = false,
                         .gainable = false};
#if defined(__linux__)
    capability_sets held = no_capabilities();
    if (::capget(&held.header, held.data.data()) != 0) {
        left.unreadable = true;
    } else {
        for (const __user_cap_data_struct& set : held.data) {
            left.permitted = left.permitted || set.permitted != 0;
            left.effective = left.effective || set.effective != 0;
        }
    }
    // EINVAL is past the last capability this kernel knows, or a kernel without ambient sets.
    for (unsigned long capability = 0; capability < 64; ++capability) {
        const int is_set = ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0UL, 0UL);
        if (is_set != 0) {
            left.ambient = is_set == 1 || errno != EINVAL;
            break;
        }
    }
    left.gainable = ::prctl(PR_GET_NO_NEW_PRIVS, 0UL, 0UL, 0UL, 0UL) != 1;
#endif
    return left;
}

// --- The loop's own system calls ---------------------------------------------------------------

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__) || defined(__arm__)) &&     \
    !defined(TERVOK_SANITIZED)
// NOLINTNEXTLINE(cppcoreguidelines-macro-usage): other targets cannot compile the filter
#define TERVOK_HAS_CALL_FILTER 1

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the filter reads the low word first");

#if defined(__x86_64__)
constexpr std::uint32_t filter_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t filter_architecture = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t filter_architecture = AUDIT_ARCH_ARM;
#endif

// Every call the loop makes but write, whose descriptor is checked apart: the sleep and its
// restart after a stop, the clock reads where there is no vDSO, the wait for room in a full
// non-blocking output (poll or ppoll, as the C library makes it), and the exit. A 32-bit target
// makes the 64-bit time forms.
constexpr std::array loop_calls {
    __NR_clock_nanosleep, __NR_clock_gettime, __NR_ppoll, __NR_exit_group, __NR_restart_syscall,
#if defined(__NR_poll)
        __NR_poll,
#endif
#if defined(__NR_clock_nanosleep_time64)
        __NR_clock_nanosleep_time64, __NR_clock_gettime64, __NR_ppoll_time64,
#endif
};

constexpr sock_filter statement(std::uint16_t code, std::uint32_t operand) {
    return {.code = code, .jt = 0, .jf = 0, .k = operand};
}
constexpr sock_filter jump_if_equal(std::uint32_t operand, std::size_t from, std::size_t if_true,
                                    std::size_t if_false) {
    return {.code = BPF_JMP | BPF_JEQ | BPF_K,
            .jt = static_cast<std::uint8_t>(if_true - from - 1),
            .jf = static_cast<std::uint8_t>(if_false - from - 1),
            .k = operand};
}

constexpr std::uint32_t low_word_of_first_argument = offsetof(seccomp_data, args);
#if defined(__x86_64__)
constexpr std::size_t x32_checks = 1; // x32 calls share the architecture, with a flag bit
#else
constexpr std::size_t x32_checks = 0;
#endif
constexpr std::size_t filter_length = loop_calls.size() + x32_checks + 11;

// Architecture, then (on x86-64) no x32 call, then the loop's calls, then write to descriptor 1
// or 2 alone; the last two statements refuse and allow.
constexpr std::array<sock_filter, filter_length> make_filter() {
    std::array<sock_filter, filter_length> program{};
    constexpr std::size_t refuse = filter_length - 2;
    constexpr std::size_t allow = filter_length - 1;
    std::size_t at = 0;
    program.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    program.at(at) = jump_if_equal(filter_architecture, at, at + 1, refuse);
    ++at;
    program.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
#if defined(__x86_64__)
    program.at(at) = {.code = BPF_JMP | BPF_JGE | BPF_K,
                      .jt = static_cast<std::uint8_t>(refuse - at - 1),
                      .jf = 0,
                      .k = 0x40000000U}; // __X32_SYSCALL_BIT
    ++at;
#endif
    for (const long call : loop_calls) {
        program.at(at) = jump_if_equal(static_cast<std::uint32_t>(call), at, allow, at + 1);
        ++at;
    }
    program.at(at) = jump_if_equal(__NR_write, at, at + 1, refuse);
    ++at;
    program.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, low_word_of_first_argument + 4);
    program.at(at) = jump_if_equal(0, at, at + 1, refuse);
    ++at;
    program.at(at++) = statement(BPF_LD | BPF_W | BPF_ABS, low_word_of_first_argument);
    program.at(at) = jump_if_equal(STDOUT_FILENO, at, allow, at + 1);
    ++at;
    program.at(at) = jump_if_equal(STDERR_FILENO, at, allow, refuse);
    ++at;
    program.at(at++) = statement(BPF_RET | BPF_K, SECCOMP_RET_TRAP);
    program.at(at++) = statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    if (at != filter_length) {
        program.at(filter_length) = {}; // out of range: a length that is wrong does not compile
    }
    return program;
}

constexpr std::array<sock_filter, filter_length> loop_filter = make_filter();

bool under_valgrind() {
#if __has_include(<valgrind/valgrind.h>)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

forbidden_call_report report_forbidden_call = nullptr;

// The trapped call was not made; the report ends the process with the calls allowed.
void on_forbidden_call(int /*signal*/, siginfo_t* info, void* /*context*/) {
    report_forbidden_call(info->si_syscall);
}
#endif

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
    real_time_grant grant{.error = 0, .left = {}};
    if (stack_available() < loop_stack_need) {
        grant.error = ENOMEM;
        return grant;
    }
    take_real_time_policy();
    // Locks every page of the program, its data, its stack and its libraries, now and later, once
    // it is first touched: the first pass touches what the loop needs, and from then on the loop
    // takes no page fault, with half the resident memory of locking every page mapped. A kernel
    // older than 4.4 knows no MCL_ONFAULT and locks every page. Refused (RLIMIT_MEMLOCK, no
    // CAP_IPC_LOCK), the program goes on unlocked.
    if (::mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) != 0 && errno == EINVAL) {
        static_cast<void>(::mlockall(MCL_CURRENT | MCL_FUTURE));
    }
    give_back_privileges();
    grant.left = privileges_kept();
    return grant;
}

void confine_system_calls(forbidden_call_report report) {
#if defined(TERVOK_HAS_CALL_FILTER)
    if (under_valgrind()) {
        return;
    }
    report_forbidden_call = report;
    struct sigaction trap {};
    trap.sa_sigaction = on_forbidden_call; // NOLINT(cppcoreguidelines-pro-type-union-access)
    trap.sa_flags = SA_SIGINFO;
    sigfillset(&trap.sa_mask); // nothing interrupts the report
    sigset_t trapped{};
    sigemptyset(&trapped);
    sigaddset(&trapped, SIGSYS);
    // A blocked SIGSYS would make the kernel kill the process without a report.
    if (::sigaction(SIGSYS, &trap, nullptr) != 0 ||
        ::sigprocmask(SIG_UNBLOCK, &trapped, nullptr) != 0) {
        return;
    }
    // The kernel copies the program; its interface takes it writable.
    std::array<sock_filter, filter_length> filter = loop_filter;
    sock_fprog program{.len = static_cast<unsigned short>(filter.size()), .filter = filter.data()};
    static_cast<void>(::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0UL, 0UL));
#else
    static_cast<void>(report);
#endif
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
