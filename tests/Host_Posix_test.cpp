// The POSIX host itself, with its system calls wrapped at link time (-Wl,--wrap=...) so that
// interruptions, short writes and errors can be injected, and with the real sleep interrupted by
// a real signal.
#include "platform/host/Host.hpp"
#include "platform/host/posix/Host_Posix_Filter.hpp"
#include "platform/host/posix/Host_Posix_Real_Time.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

// One scripted answer of the faked write. The two negative values of accept are marks, so only
// zero and above are byte counts; 0 is a write that succeeds without taking anything.
struct write_step {
    long accept; ///< bytes to take; -1: fail with error; -2: take everything
    int error;
};
// What fake_write falls back on once its script is empty, so a script lists only the calls before
// the one that takes the rest.
constexpr write_step take_all{-2, 0};

// The arguments of one sleep, with the deadline copied at the call because the pointer given
// belongs to the caller.
struct sleep_call {
    clockid_t clock;
    int flags;
    std::timespec deadline;
};

struct fake_calls {
    bool writes_faked = false;
    int faked_descriptor = STDOUT_FILENO; ///< the stream whose writes are faked
    std::deque<write_step> write_script;
    std::string written;
    int write_calls = 0;
    int poll_calls = 0;
    std::deque<int> poll_errors;   ///< what faked polls fail with, in turn; 0 or none left: room
    bool poll_never_ready = false; ///< a faked poll times out instead
    std::vector<int> poll_timeouts;
    bool sleeps_faked = false;
    std::deque<int> sleep_results;
    std::vector<sleep_call> sleeps;
    int interrupted_sleeps = 0;
    int clock_error = 0; ///< what a clock read fails with; 0: the real clock
};
// Global because the wrappers have the C library's signatures and so no parameter through which a
// test could hand them its state.
fake_calls fake; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// A kernel that grants real-time priorities up to a ceiling: 99 for a privileged process, the
// RLIMIT_RTPRIO of an ordinary one. These calls are always faked, so no test changes the
// scheduling of the test process itself.
struct scheduling_fake {
    int policy = SCHED_OTHER; ///< as sched_getscheduler reports it
    int scheduler_error = 0;  ///< what sched_getscheduler fails with
    int getparam_error = 0;   ///< what sched_getparam fails with
    int nice_error = 0;       ///< what getpriority fails with
    int priority = 0;         ///< as sched_getparam reports it
    int nice = 0;             ///< as getpriority reports it
    int ceiling = 0;          ///< highest priority sched_setscheduler grants
    rlim_t rtprio_limit = 0;
    rlim_t stack_limit = RLIM_INFINITY;
    int rtprio_limit_error = 0; ///< what getrlimit(RLIMIT_RTPRIO) fails with
    int stack_limit_error = 0;  ///< what getrlimit(RLIMIT_STACK) fails with
    bool execfn_faked = false;  ///< getauxval(AT_EXECFN) answers execfn
    const char* execfn = nullptr;
    int mlock_result = 0;
    bool mlock_onfault_unknown = false;        ///< a kernel older than 4.4
    std::vector<std::pair<int, int>> requests; ///< policy and priority asked for
    std::vector<int> mlock_flags;
    std::vector<std::pair<int, unsigned long>> prctls; ///< option and first argument, as set
    // The privileges the process holds, as the calls that read them report them.
    unsigned long known_capabilities = 41;    ///< as Linux 6 knows them
    std::uint32_t capabilities = 0xFFFFFFFFU; ///< every word of the permitted set
    std::uint32_t effective = 0xFFFFFFFFU;    ///< every word of the effective set
    std::uint32_t inheritable = 0xFFFFFFFFU;  ///< every word of the inheritable set
    int capget_error = 0;
    int capset_error = 0;
    bool ambient = false; ///< kept within the permitted set, as the kernel keeps it
    bool ambient_clear_refused = false;
    int ambient_read_error = 0;
    bool bounding = true;               ///< capabilities in the bounding set
    bool bounding_drop_refused = false; ///< no CAP_SETPCAP
    bool bounding_drop_ignored = false; ///< a drop that reports success and changes nothing
    int bounding_read_error = 0;        ///< what PR_CAPBSET_READ fails with
    bool no_new_privs = false;
    bool no_new_privs_refused = false;
    bool no_new_privs_unreadable = false;
    int capsets = 0;
    bool capset_cleared_all = false;
    int seccomp_error = 0;                    ///< prctl(PR_SET_SECCOMP) refused with it
    long seccomp_answer = 0;                  ///< seccomp(2): 0, -1 (ENOSYS) or a thread id
    std::vector<unsigned long> seccomp_flags; ///< the flags of each seccomp(2) call
    std::size_t seccomp_length = 0;           ///< the length of the program it was given
    int sigaction_error = 0;                  ///< what setting the SIGSYS handler fails with
    int sigprocmask_error = 0;                ///< what unblocking SIGSYS fails with
    const sock_fprog* seccomp_program = nullptr;
};
scheduling_fake kernel; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

} // namespace

extern "C" {
ssize_t __real_write(int descriptor, const void* bytes, std::size_t count);
int __real_clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* left);
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
int __real___clock_nanosleep_time64(clockid_t clock, int flags, const timespec* until,
                                    timespec* left);
#endif
int __real_poll(pollfd* watched, nfds_t count, int timeout);
int __real_clock_gettime(clockid_t clock, timespec* reading);
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
int __real___clock_gettime64(clockid_t clock, timespec* reading);
#endif
unsigned long __real_getauxval(unsigned long type);
int __real_sigaction(int signal, const struct sigaction* action, struct sigaction* old);
int __real_sigprocmask(int how, const sigset_t* set, sigset_t* old);
int __real_getrlimit(int resource, rlimit* limit);
int __real_getrlimit64(int resource, rlimit* limit);
int __real_prctl(int option, unsigned long a2, unsigned long a3, unsigned long a4,
                 unsigned long a5);
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
int __real___prctl_time64(int option, unsigned long a2, unsigned long a3, unsigned long a4,
                          unsigned long a5);
#endif
long __real_syscall(long number, long a1, long a2, long a3, long a4, long a5, long a6);

} // extern "C"

namespace {

// The real sleep of this build's time interface.
int real_clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* left) {
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
    // The renamed call must be matched by its own real function: timespec has 64-bit seconds here,
    // which the plain clock_nanosleep of a 32-bit target would misread.
    return __real___clock_nanosleep_time64(clock, flags, until, left);
#else
    return __real_clock_nanosleep(clock, flags, until, left);
#endif
}

} // namespace

namespace {

// Takes what the script allows of the offered bytes, or fails as it says.
ssize_t fake_write(std::string_view offered) {
    // Counted before the script is looked at, so failed and interrupted attempts count as well as
    // those that take bytes.
    ++fake.write_calls;
    write_step step = take_all;
    if (!fake.write_script.empty()) {
        step = fake.write_script.front();
        fake.write_script.pop_front();
    }
    // Both marks must be dealt with before the cast below: -1 as a size_t is the largest value
    // there is, and the minimum would then take the whole offer.
    if (step.accept == -1) {
        errno = step.error;
        return -1;
    }
    // The minimum keeps a step from taking more than is offered. Of 19 bytes in steps of 3, six
    // calls take 18 and the seventh, offered 1 byte, takes 1 and not 3.
    const std::size_t taken = step.accept == -2
                                  ? offered.size()
                                  : std::min(offered.size(), static_cast<std::size_t>(step.accept));
    fake.written += offered.substr(0, taken);
    return static_cast<ssize_t>(taken);
}

} // namespace

extern "C" {

ssize_t __wrap_write(int descriptor, const void* bytes, std::size_t count) {
    if (!fake.writes_faked || descriptor != fake.faked_descriptor) { // reports: standard error
        return __real_write(descriptor, bytes, count);
    }
    return fake_write({static_cast<const char*>(bytes), count});
}

int __wrap_clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* left) {
    // Recorded before the call and for real sleeps too, so each attempt leaves one entry, whether
    // it is interrupted or not.
    fake.sleeps.push_back({clock, flags, *until});
    if (!fake.sleeps_faked) {
        const int result = real_clock_nanosleep(clock, flags, until, left);
        // clock_nanosleep returns its error number and leaves errno alone, hence the comparison
        // with the result itself.
        fake.interrupted_sleeps += result == EINTR ? 1 : 0;
        return result;
    }
    int result = 0;
    // A faked sleep returns at once and no time passes. The time left is not filled in, which
    // matches an absolute sleep, where the kernel does not report it either.
    if (!fake.sleep_results.empty()) {
        result = fake.sleep_results.front();
        fake.sleep_results.pop_front();
    }
    return result;
}

// With the 64-bit time interface of a 32-bit target the C library's header renames the call.
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
int __wrap___clock_nanosleep_time64(clockid_t clock, int flags, const timespec* until,
                                    timespec* left) {
    return __wrap_clock_nanosleep(clock, flags, until, left);
}
#endif

__attribute__((no_sanitize("address", "undefined"))) int __wrap_clock_gettime(clockid_t clock,
                                                                              timespec* reading) {
    if (fake.clock_error != 0) {
        errno = fake.clock_error;
        return -1;
    }
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
    return __real___clock_gettime64(clock, reading);
#else
    return __real_clock_gettime(clock, reading);
#endif
}

#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
int __wrap___clock_gettime64(clockid_t clock, timespec* reading) {
    return __wrap_clock_gettime(clock, reading);
}
#endif

// The name of the program, where the host finds the top of its stack; anything else is real. The
// sanitizers' runtimes may make these four calls before they are set up, so they are not
// instrumented.
__attribute__((no_sanitize("address", "undefined"))) unsigned long
__wrap_getauxval(unsigned long type) {
    if (type == AT_EXECFN && kernel.execfn_faked) {
        return reinterpret_cast<unsigned long>(kernel.execfn);
    }
    return __real_getauxval(type);
}

// Only the host's SIGSYS handler and its unblocking can be refused; the rest is real.
__attribute__((no_sanitize("address", "undefined"))) int
__wrap_sigaction(int signal, const struct sigaction* action, struct sigaction* old) {
    if (signal == SIGSYS && action != nullptr && kernel.sigaction_error != 0) {
        errno = kernel.sigaction_error;
        return -1;
    }
    return __real_sigaction(signal, action, old);
}

__attribute__((no_sanitize("address", "undefined"))) int
__wrap_sigprocmask(int how, const sigset_t* set, sigset_t* old) {
    if (how == SIG_UNBLOCK && kernel.sigprocmask_error != 0) {
        errno = kernel.sigprocmask_error;
        return -1;
    }
    return __real_sigprocmask(how, set, old);
}

int __wrap_sched_getscheduler(pid_t /*pid*/) {
    if (kernel.scheduler_error != 0) {
        errno = kernel.scheduler_error;
        return -1;
    }
    return kernel.policy;
}

int __wrap_sched_getparam(pid_t /*pid*/, sched_param* param) {
    if (kernel.getparam_error != 0) {
        errno = kernel.getparam_error;
        return -1;
    }
    param->sched_priority = kernel.priority;
    return 0;
}

int __wrap_getpriority(int /*which*/, id_t /*who*/) {
    if (kernel.nice_error != 0) {
        errno = kernel.nice_error;
        return -1;
    }
    return kernel.nice;
}

// Options the host sets are recorded and granted, for the capabilities the kernel knows. Anything
// else (the sanitizers' runtimes) reaches the kernel.
int __wrap_prctl(int option, ...) {
    std::va_list arguments;
    va_start(arguments, option);
    std::array<unsigned long, 4> argument{};
    for (unsigned long& each : argument) {
        each = va_arg(arguments, unsigned long);
    }
    va_end(arguments);
    switch (option) {
    case PR_SET_TIMERSLACK:
        kernel.prctls.emplace_back(option, argument[0]);
        return 0;
    case PR_CAP_AMBIENT:
        if (argument[0] == PR_CAP_AMBIENT_IS_SET) {
            if (argument[1] >= kernel.known_capabilities || kernel.ambient_read_error != 0) {
                errno = kernel.ambient_read_error != 0 ? kernel.ambient_read_error : EINVAL;
                return -1;
            }
            return kernel.ambient ? 1 : 0;
        }
        kernel.prctls.emplace_back(option, argument[0]);
        if (kernel.ambient_clear_refused) {
            errno = EPERM;
            return -1;
        }
        kernel.ambient = false;
        return 0;
    case PR_SET_NO_NEW_PRIVS:
        kernel.prctls.emplace_back(option, argument[0]);
        if (kernel.no_new_privs_refused) {
            errno = EPERM;
            return -1;
        }
        kernel.no_new_privs = true;
        return 0;
    case PR_GET_NO_NEW_PRIVS:
        if (kernel.no_new_privs_unreadable) {
            errno = EINVAL;
            return -1;
        }
        return kernel.no_new_privs ? 1 : 0;
    case PR_CAPBSET_DROP:
        kernel.prctls.emplace_back(option, argument[0]);
        if (kernel.bounding_drop_refused || argument[0] >= kernel.known_capabilities) {
            errno = kernel.bounding_drop_refused ? EPERM : EINVAL;
            return -1;
        }
        kernel.bounding = kernel.bounding && kernel.bounding_drop_ignored;
        return 0;
    case PR_CAPBSET_READ:
        if (argument[0] >= kernel.known_capabilities || kernel.bounding_read_error != 0) {
            errno = kernel.bounding_read_error != 0 ? kernel.bounding_read_error : EINVAL;
            return -1;
        }
        return kernel.bounding ? 1 : 0;
    case PR_SET_SECCOMP:
        kernel.prctls.emplace_back(option, argument[0]);
        kernel.seccomp_program = reinterpret_cast<const sock_fprog*>(argument[1]);
        if (kernel.seccomp_error != 0) {
            errno = kernel.seccomp_error;
            return -1;
        }
        return 0;
    default:
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
        return __real___prctl_time64(option, argument[0], argument[1], argument[2], argument[3]);
#else
        return __real_prctl(option, argument[0], argument[1], argument[2], argument[3]);
#endif
    }
}

// With the 64-bit time interface of a 32-bit target the C library's header renames the call.
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
int __wrap___prctl_time64(int option, unsigned long a2, unsigned long a3, unsigned long a4,
                          unsigned long a5) {
    return __wrap_prctl(option, a2, a3, a4, a5);
}
#endif

// seccomp(2) is recorded and answered as the fake kernel says; any other call (the sanitizers'
// runtimes) reaches the kernel.
long __wrap_syscall(long number, ...) {
    std::va_list arguments;
    va_start(arguments, number);
    std::array<long, 6> argument{};
    for (long& each : argument) {
        each = va_arg(arguments, long);
    }
    va_end(arguments);
    if (number != SYS_seccomp) {
        return __real_syscall(number, argument[0], argument[1], argument[2], argument[3],
                              argument[4], argument[5]);
    }
    EXPECT_EQ(argument[0], SECCOMP_SET_MODE_FILTER);
    kernel.seccomp_flags.push_back(static_cast<unsigned long>(argument[1]));
    kernel.seccomp_program = reinterpret_cast<const sock_fprog*>(argument[2]);
    kernel.seccomp_length = kernel.seccomp_program->len;
    if (kernel.seccomp_answer < 0) {
        errno = ENOSYS;
    }
    return kernel.seccomp_answer;
}

int __wrap_capget(cap_user_header_t header, cap_user_data_t data) {
    if (kernel.capget_error != 0 || header->version != _LINUX_CAPABILITY_VERSION_3) {
        errno = kernel.capget_error != 0 ? kernel.capget_error : EINVAL;
        return -1;
    }
    for (int word = 0; word < _LINUX_CAPABILITY_U32S_3; ++word) {
        data[word] = {kernel.effective, kernel.capabilities, kernel.inheritable};
    }
    return 0;
}

int __wrap_capset(cap_user_header_t header, cap_user_data_t data) {
    ++kernel.capsets;
    kernel.capset_cleared_all = header->version == _LINUX_CAPABILITY_VERSION_3;
    for (int word = 0; word < _LINUX_CAPABILITY_U32S_3; ++word) {
        const __user_cap_data_struct& set = data[word];
        kernel.capset_cleared_all = kernel.capset_cleared_all && set.effective == 0 &&
                                    set.permitted == 0 && set.inheritable == 0;
    }
    if (kernel.capset_error != 0) {
        errno = kernel.capset_error;
        return -1;
    }
    kernel.capabilities = 0;
    kernel.effective = 0;
    kernel.inheritable = 0;
    kernel.ambient = false; // nothing ambient outside the permitted set
    return 0;
}

int __wrap_sched_setscheduler(pid_t /*pid*/, int policy, const sched_param* param) {
    // Noted before the ceiling is applied, so a refused first request and a lower second one both
    // appear, in order.
    kernel.requests.emplace_back(policy, param->sched_priority);
    if (param->sched_priority > kernel.ceiling) {
        errno = EPERM;
        return -1;
    }
    // Kept with the SCHED_RESET_ON_FORK bit if the caller passed it, as sched_getscheduler reports
    // it on Linux.
    kernel.policy = policy;
    return 0;
}

// Only the real-time limit is faked: the rest is real. The sanitizers' runtimes read limits
// before they are set up, so these two must not be instrumented.
__attribute__((no_sanitize("address", "undefined"))) int __wrap_getrlimit(int resource,
                                                                          rlimit* limit) {
    const int error = resource == RLIMIT_RTPRIO  ? kernel.rtprio_limit_error
                      : resource == RLIMIT_STACK ? kernel.stack_limit_error
                                                 : 0;
    if (error != 0) {
        errno = error;
        return -1;
    }
    if (resource == RLIMIT_RTPRIO) {
        *limit = {kernel.rtprio_limit, kernel.rtprio_limit};
        return 0;
    }
    if (resource == RLIMIT_STACK) {
        *limit = {kernel.stack_limit, kernel.stack_limit};
        return 0;
    }
    return __real_getrlimit(resource, limit);
}
// Where the large-file interface renames the call (32-bit targets).
__attribute__((no_sanitize("address", "undefined"))) int __wrap_getrlimit64(int resource,
                                                                            rlimit* limit) {
    return resource == RLIMIT_RTPRIO || resource == RLIMIT_STACK
               ? __wrap_getrlimit(resource, limit)
               : __real_getrlimit64(resource, limit);
}

int __wrap_mlockall(int flags) {
    kernel.mlock_flags.push_back(flags);
    // An older kernel refuses flags it does not know with EINVAL; the same request without
    // MCL_ONFAULT goes on to mlock_result below.
    if (kernel.mlock_onfault_unknown && (flags & MCL_ONFAULT) != 0) {
        errno = EINVAL;
        return -1;
    }
    if (kernel.mlock_result != 0) {
        errno = EPERM;
    }
    return kernel.mlock_result;
}

int __wrap_poll(pollfd* watched, nfds_t count, int timeout) {
    ++fake.poll_calls;
    if (fake.writes_faked) {
        fake.poll_timeouts.push_back(timeout);
        if (fake.poll_never_ready) {
            return 0;
        }
        const int error = fake.poll_errors.empty() ? 0 : fake.poll_errors.front();
        if (!fake.poll_errors.empty()) {
            fake.poll_errors.pop_front();
        }
        if (error != 0) {
            errno = error;
            return -1;
        }
        watched[0].revents = POLLOUT;
        return 1;
    }
    return __real_poll(watched, count, timeout);
}

// Where the C library's fortified poll can tell the array's size (glibc 2.41 with Clang 19), the
// call is to __poll_chk.
int __wrap___poll_chk(pollfd* watched, nfds_t count, int timeout, std::size_t /*size*/) {
    return __wrap_poll(watched, count, timeout);
}
}

namespace {

class HostPosix : public ::testing::Test {
protected:
    // Both records are rebuilt before each test, since they are global and would otherwise carry
    // counts and scripts over. Tests that loop over rows repeat this themselves for each row.
    void SetUp() override {
        fake = fake_calls{};
        kernel = scheduling_fake{};
    }
    // Turns the faked writes and sleeps off as soon as the test is done, so that nothing run
    // between tests meets them.
    void TearDown() override { fake = fake_calls{}; }
};

struct write_case {
    const char* name;
    std::vector<write_step> script;
    std::vector<int> poll_errors;
    int expected_calls;
    int expected_polls;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name; it would
// otherwise dump the structure's bytes.
void PrintTo(const write_case& row, std::ostream* out) { *out << row.name; }

class HostPosixWrite : public HostPosix, public ::testing::WithParamInterface<write_case> {};

TEST_P(HostPosixWrite, LineGoesOutWholeAndOnceWhateverTheWritesTake) {
    fake.writes_faked = true;
    fake.write_script.assign(GetParam().script.begin(), GetParam().script.end());
    fake.poll_errors.assign(GetParam().poll_errors.begin(), GetParam().poll_errors.end());

    EXPECT_EQ(Host::write_standard_output(" 17: 5:WARNING:abc\n"), 0);
    EXPECT_EQ(fake.written, " 17: 5:WARNING:abc\n");
    EXPECT_EQ(fake.write_calls, GetParam().expected_calls);
    EXPECT_EQ(fake.poll_calls, GetParam().expected_polls);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, HostPosixWrite,
    ::testing::Values(
        write_case{"AllAtOnce", {}, {}, 1, 0},
        write_case{"ThreeBytesAtATime", std::vector<write_step>(7, write_step{3, 0}), {}, 7, 0},
        write_case{"CutOnce", {{16, 0}}, {}, 2, 0},
        write_case{"CutTwice", {{15, 0}, {3, 0}}, {}, 3, 0},
        write_case{"InterruptedTwice", {{-1, EINTR}, {4, 0}, {-1, EINTR}}, {}, 4, 0},
        write_case{"WouldBlockWaitsForRoom", {{-1, EAGAIN}, {2, 0}, {-1, EAGAIN}}, {}, 4, 2},
        write_case{"WaitInterruptedWaitsAgain", {{-1, EAGAIN}}, {EINTR, EINTR}, 2, 3}),
    [](const ::testing::TestParamInfo<write_case>& row) { return row.param.name; });

TEST_F(HostPosix, FailedWriteReportsTheErrorAndKeepsWhatWasTaken) {
    struct failure_case {
        std::vector<write_step> script;
        std::vector<int> poll_errors;
        int expected_error;
        std::string expected_written;
    };
    for (const failure_case& row : {
             failure_case{{{-1, ENOSPC}}, {}, ENOSPC, ""},
             failure_case{{{-1, EPIPE}}, {}, EPIPE, ""},
             failure_case{{{-1, EBADF}}, {}, EBADF, ""},
             failure_case{{{5, 0}, {-1, EFBIG}}, {}, EFBIG, " 1: 2"}, // a limit cuts the line
             failure_case{{{0, 0}}, {}, EIO, ""},                     // no progress: never a spin
             failure_case{{{-1, EAGAIN}}, {EINVAL}, EINVAL, ""},      // a failed wait: never a spin
             failure_case{{{-1, EAGAIN}}, {EINTR, EINVAL}, EINVAL, ""},
         }) {
        fake = fake_calls{};
        fake.writes_faked = true;
        fake.write_script.assign(row.script.begin(), row.script.end());
        fake.poll_errors.assign(row.poll_errors.begin(), row.poll_errors.end());
        EXPECT_EQ(Host::write_standard_output(" 1: 2 computed...   \r"), row.expected_error);
        EXPECT_EQ(fake.written, row.expected_written);
    }
}

// Standard output waits for room as long as its reader takes (poll without a timeout), only when
// a write would block. A fatal report waits for room before every write, a second at most each
// time and three times in all, so that a report nobody reads does not keep the process from
// ending: then it is given up, with what was taken of it written.
TEST_F(HostPosix, ReportWaitsForRoomOnStandardErrorWithinItsBound) {
    struct report_case {
        std::vector<write_step> script;
        bool never_ready;
        std::string expected_written;
        int expected_writes;
    };
    const std::string report = "tervok: fatal\n";
    for (const report_case& row : {
             report_case{{}, false, report, 1},
             report_case{{{-1, EINTR}}, false, report, 2},
             report_case{{{-1, EAGAIN}}, false, report, 2},
             report_case{{{4, 0}, {3, 0}}, false, report, 3},              // cut twice: still whole
             report_case{{{4, 0}, {3, 0}, {2, 0}}, false, "tervok: f", 3}, // a third: given up
             report_case{{{-1, EAGAIN}, {-1, EAGAIN}, {-1, EAGAIN}}, false, "", 3},
             report_case{{}, true, "", 0}, // never any room: given up after the first wait
             report_case{{{0, 0}}, false, "", 1},
         }) {
        fake = fake_calls{};
        fake.writes_faked = true;
        fake.faked_descriptor = STDERR_FILENO;
        fake.write_script.assign(row.script.begin(), row.script.end());
        fake.poll_never_ready = row.never_ready;
        Host::write_standard_error(report);
        EXPECT_EQ(fake.written, row.expected_written);
        EXPECT_EQ(fake.write_calls, row.expected_writes);
        EXPECT_LE(fake.poll_timeouts.size(), 3U);
        for (const int timeout : fake.poll_timeouts) {
            EXPECT_EQ(timeout, 1000);
        }
    }
    fake = fake_calls{};
    fake.writes_faked = true;
    fake.write_script = {{-1, EAGAIN}};
    EXPECT_EQ(Host::write_standard_output("line\r"), 0);
    EXPECT_EQ(fake.poll_timeouts, std::vector<int>{-1});
}

// A report goes out whole as a line does; when standard error fails, nothing is left to tell.
TEST_F(HostPosix, ReportGoesOutWholeAndItsFailureEndsIt) {
    fake.writes_faked = true;
    fake.faked_descriptor = STDERR_FILENO;
    fake.write_script = {{7, 0}, {-1, EINTR}};
    Host::write_standard_error("tervok: fatal device error\n");
    EXPECT_EQ(fake.written, "tervok: fatal device error\n");
    EXPECT_EQ(fake.write_calls, 3);

    fake.written.clear();
    fake.write_calls = 0;
    fake.write_script = {{7, 0}, {-1, EBADF}};
    Host::write_standard_error("tervok: fatal device error\n");
    EXPECT_EQ(fake.written, "tervok:");
    EXPECT_EQ(fake.write_calls, 2);
}

TEST(HostPosixProcess, ErrorTextNamesTheErrorOrSaysItIsUnknown) {
    struct text_case {
        int error;
        std::string_view expected;
    };
    for (const text_case& row : {
             text_case{EINTR, "Interrupted system call"},
             text_case{ENOSPC, "No space left on device"},
             text_case{0, "Success"},
             text_case{-1, "unknown error"},
             text_case{100000, "unknown error"},
         }) {
        EXPECT_EQ(std::string_view(Host::error_text(row.error)), row.expected) << row.error;
    }
}

TEST(HostPosixProcessDeathTest, ExitEndsTheProcessWithTheStatusAtOnce) {
    for (const int status : {0, 1, 3}) {
        EXPECT_EXIT(Host::exit(status), ::testing::ExitedWithCode(status), "") << status;
    }
}

// The clocks never fail for a valid clock; should the kernel refuse (a filter of the caller's),
// the error is handed back and the reading left as it was.
TEST_F(HostPosix, ClockReadsHandBackTheirFailure) {
    fake.clock_error = EPERM;
    Host::nanoseconds now = 17;
    EXPECT_EQ(Host::monotonic_now(now), EPERM);
    EXPECT_EQ(now, 17);
    std::timespec reading{};
    EXPECT_EQ(Host::wall_clock(reading), EPERM);
}

// Sleeping again until the same absolute time adds no delay per interruption, whereas a relative
// sleep restarted would drift. The deadline of 123,456,789,012 ns splits into 123 s and
// 456,789,012 ns.
TEST_F(HostPosix, SleepResumesAfterInterruptionWithTheSameAbsoluteDeadline) {
    fake.sleeps_faked = true;
    fake.sleep_results = {EINTR, EINTR, 0};
    const Host::nanoseconds deadline = 123'456'789'012;
    EXPECT_EQ(Host::sleep_until(deadline), 0);
    ASSERT_EQ(fake.sleeps.size(), 3U);
    for (const sleep_call& made : fake.sleeps) {
        EXPECT_EQ(made.clock, CLOCK_MONOTONIC);
        EXPECT_EQ(made.flags, TIMER_ABSTIME);
        EXPECT_EQ(made.deadline.tv_sec, 123);
        EXPECT_EQ(made.deadline.tv_nsec, 456'789'012);
    }

    // The second half starts from an empty record. One EINTR is retried, then EINVAL comes back as
    // the result of sleep_until.
    fake = fake_calls{};
    fake.sleeps_faked = true;
    fake.sleep_results = {EINTR, EINVAL};
    EXPECT_EQ(Host::sleep_until(deadline), EINVAL) << "any other failure is reported";
}

TEST_F(HostPosix, PortReadWithoutDeviceWaitsOutItsTimeoutAndReceivesNothing) {
    fake.sleeps_faked = true;
    std::array<std::byte, 8> buffer{};
    buffer.fill(std::byte{0x5A});
    Host::nanoseconds before = 0;
    ASSERT_EQ(Host::monotonic_now(before), 0);
    EXPECT_EQ(Host::read_port(21, buffer, 30'000'000), 0U);
    ASSERT_EQ(fake.sleeps.size(), 1U);
    const Host::nanoseconds until =
        fake.sleeps[0].deadline.tv_sec * 1'000'000'000 + fake.sleeps[0].deadline.tv_nsec;
    EXPECT_GE(until, before + 30'000'000);
    EXPECT_EQ(buffer[0], std::byte{0x5A});

    // No timeout, or no clock to wait on: no wait at all.
    struct no_wait_case {
        Host::nanoseconds timeout;
        int clock_error;
    };
    for (const no_wait_case& row : {
             no_wait_case{0, 0},
             no_wait_case{-1, 0},
             no_wait_case{30'000'000, EPERM},
         }) {
        SCOPED_TRACE(row.timeout);
        fake.sleeps.clear();
        fake.clock_error = row.clock_error;
        EXPECT_EQ(Host::read_port(21, buffer, row.timeout), 0U);
        EXPECT_TRUE(fake.sleeps.empty());
        EXPECT_EQ(buffer[0], std::byte{0x5A});
    }
}

// The type a signal handler may write to; volatile because the change comes from outside the
// normal flow of the code.
volatile std::sig_atomic_t alarms = 0; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
// A handler is needed at all because SIGALRM kills the process by default, and an ignored signal
// would not interrupt the sleep.
void count_alarm(int /*signal*/) { alarms = alarms + 1; }

TEST_F(HostPosix, RealSleepInterruptedBySignalsNeverReturnsBeforeItsDeadline) {
    struct sigaction handler {};
    handler.sa_handler = count_alarm; // no SA_RESTART: every alarm interrupts the sleep
    sigemptyset(&handler.sa_mask);
    ASSERT_EQ(::sigaction(SIGALRM, &handler, nullptr), 0);
    // The interval comes first and the first expiry second, each 1000 us, so a sleep of 20 ms
    // meets about twenty alarms.
    const itimerval every_millisecond{{0, 1000}, {0, 1000}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every_millisecond, nullptr), 0);

    Host::nanoseconds deadline = 0;
    ASSERT_EQ(Host::monotonic_now(deadline), 0);
    deadline += 20'000'000;
    EXPECT_EQ(Host::sleep_until(deadline), 0);
    Host::nanoseconds woke = 0;
    ASSERT_EQ(Host::monotonic_now(woke), 0);

    // A first expiry of zero disarms the timer, so the checks below and later tests run without
    // alarms.
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    EXPECT_GE(woke, deadline);
    // Each interrupted attempt is followed by exactly one more, and the last one completes: n
    // interruptions make n + 1 calls. It also holds for n = 0, so the number seen goes into the
    // test report below.
    EXPECT_EQ(fake.sleeps.size(), static_cast<std::size_t>(fake.interrupted_sleeps) + 1);
    RecordProperty("interrupted_sleeps", fake.interrupted_sleeps);
}

// With the two signals ignored, a write to a closed pipe or past the size limit returns EPIPE or
// EFBIG, where the default action would end the process.
TEST_F(HostPosix, StartIgnoresBrokenPipesAndFileSizeLimitsAndTakesTheLeastTimerSlack) {
    Host::start_process();
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        struct sigaction current {};
        // With no new action given, sigaction only reads the current one. The dispositions are the
        // real ones of the test process, as sigaction is not wrapped.
        ASSERT_EQ(::sigaction(signal, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_IGN) << signal;
    }
    // 1 ns, the least there is: 0 would restore the default of 50 us.
    EXPECT_EQ(kernel.prctls,
              (std::vector<std::pair<int, unsigned long>>{{PR_SET_TIMERSLACK, 1UL}}));

    std::timespec reading{};
    EXPECT_EQ(Host::wall_clock(reading), 0);
    EXPECT_GE(reading.tv_nsec, 0);
    EXPECT_LT(reading.tv_nsec, 1'000'000'000);
}

// One start-up: the scheduling the process was started with, what the kernel would grant, and the
// requests and final policy that must follow. Empty requests mean the caller's choice is left
// alone.
struct real_time_case {
    const char* name;
    int started_under;
    int priority; ///< of a real-time start
    int nice;
    int stale_errno; ///< what errno holds when start-up begins
    int ceiling;
    rlim_t rtprio_limit;
    int mlock_result;
    std::vector<std::pair<int, int>> expected_requests;
    int expected_policy;
};

void PrintTo(const real_time_case& row, std::ostream* out) { *out << row.name; }

class HostPosixRealTime : public HostPosix, public ::testing::WithParamInterface<real_time_case> {};

// The flag travels in the same integer as the policy. It makes children start under ordinary
// scheduling, so real-time priority is not inherited.
constexpr int fifo = SCHED_FIFO | SCHED_RESET_ON_FORK;
constexpr int round_robin = SCHED_RR | SCHED_RESET_ON_FORK;

// Sets that could not be read count against this too: without a reading there is no ground to say
// that nothing is left.
bool nothing_left(const Host_Posix_Real_Time::privileges_left& left) {
    return !left.unreadable && !left.permitted && !left.effective && !left.inheritable &&
           !left.ambient && !left.bounding && !left.gainable;
}

TEST_P(HostPosixRealTime, TakesWhatItMayHaveKeepsTheCallersChoiceAndGivesEverythingBack) {
    const real_time_case& row = GetParam();
    kernel.policy = row.started_under;
    kernel.priority = row.priority;
    kernel.nice = row.nice;
    kernel.ceiling = row.ceiling;
    kernel.rtprio_limit = row.rtprio_limit;
    kernel.mlock_result = row.mlock_result;
    kernel.ambient = true;

    // Set directly before the call, so that no other call in between can overwrite the stale
    // value.
    errno = row.stale_errno;
    const Host_Posix_Real_Time::real_time_grant grant = Host_Posix_Real_Time::enter_real_time();

    // Zero in all rows, also where priority or memory lock is refused: start-up goes on without
    // them.
    EXPECT_EQ(grant.error, 0);
    EXPECT_EQ(kernel.requests, row.expected_requests);
    EXPECT_EQ(kernel.policy, row.expected_policy);
    // One attempt even in the rows where locking fails with EPERM; only a kernel that does not
    // know the flag is asked a second time.
    EXPECT_EQ(kernel.mlock_flags, (std::vector<int>{MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT}));

    // Then every privilege goes: the bounding set to the last capability the kernel knows, the
    // ambient set, the three sets of the process, and no new ones through an exec; and the
    // kernel, asked again, says nothing is left.
    std::vector<std::pair<int, unsigned long>> given_back;
    // Runs to 41, one past the last capability, because the host finds the end by the first drop
    // that fails: 42 drops in all.
    for (unsigned long capability = 0; capability <= 41; ++capability) {
        given_back.emplace_back(PR_CAPBSET_DROP, capability);
    }
    given_back.emplace_back(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL);
    given_back.emplace_back(PR_SET_NO_NEW_PRIVS, 1UL);
    // The order is compared too. Dropping from the bounding set needs CAP_SETPCAP, so those calls
    // have to come while the process still holds its capabilities.
    EXPECT_EQ(kernel.prctls, given_back);
    EXPECT_EQ(kernel.capsets, 1);
    EXPECT_TRUE(kernel.capset_cleared_all);
    EXPECT_TRUE(nothing_left(grant.left));
}

INSTANTIATE_TEST_SUITE_P(
    Grants, HostPosixRealTime,
    ::testing::Values(
        real_time_case{"Privileged", SCHED_OTHER, 0, 0, 0, 99, 0, 0, {{fifo, 40}}, fifo},
        real_time_case{
            "NegativeNiceStillAsks", SCHED_OTHER, 0, -5, 0, 99, 0, 0, {{fifo, 40}}, fifo},
        real_time_case{
            "NiceOfMinusOneStillAsks", SCHED_OTHER, 0, -1, EPERM, 99, 0, 0, {{fifo, 40}}, fifo},
        real_time_case{"NothingGranted", SCHED_OTHER, 0, 0, 0, 0, 0, -1, {{fifo, 40}}, SCHED_OTHER},
        real_time_case{"LimitBelowThePriority",
                       SCHED_OTHER,
                       0,
                       0,
                       0,
                       20,
                       20,
                       -1,
                       {{fifo, 40}, {fifo, 20}},
                       fifo},
        real_time_case{"LimitOfOne", SCHED_OTHER, 0, 0, 0, 1, 1, -1, {{fifo, 40}, {fifo, 1}}, fifo},
        real_time_case{
            "LimitAboveThePriority", SCHED_OTHER, 0, 0, 0, 60, 60, 0, {{fifo, 40}}, fifo},
        real_time_case{"RoundRobinKeptNotInherited",
                       SCHED_RR,
                       10,
                       0,
                       0,
                       99,
                       0,
                       0,
                       {{round_robin, 10}},
                       round_robin},
        real_time_case{"FifoKeptNotInherited", SCHED_FIFO, 90, 0, 0, 99, 0, 0, {{fifo, 90}}, fifo},
        // As the service starts it: nothing to change, so no call that needs a privilege.
        real_time_case{"FifoResetOnForkKeptUntouched", fifo, 40, 0, 0, 99, 0, 0, {}, fifo},
        real_time_case{"BatchKept", SCHED_BATCH, 0, 0, 0, 99, 0, 0, {}, SCHED_BATCH},
        real_time_case{"IdleKept", SCHED_IDLE, 0, 0, 0, 99, 0, 0, {}, SCHED_IDLE},
        real_time_case{"DeadlineKept", SCHED_DEADLINE, 0, 0, 0, 99, 0, 0, {}, SCHED_DEADLINE},
        real_time_case{"PositiveNiceKept", SCHED_OTHER, 0, 19, 0, 99, 0, 0, {}, SCHED_OTHER},
        // errno is stale from before start-up: only the call's own errno tells a failure.
        real_time_case{
            "PositiveNiceKeptWithStaleErrno", SCHED_OTHER, 0, 19, EPERM, 99, 0, 0, {}, SCHED_OTHER},
        real_time_case{"NiceOfOneKept", SCHED_OTHER, 0, 1, 0, 99, 0, -1, {}, SCHED_OTHER},
        // Reset-on-fork alone is no policy of the caller's: the ordinary one, which asks.
        real_time_case{"OtherResetOnForkStillAsks",
                       SCHED_OTHER | SCHED_RESET_ON_FORK,
                       0,
                       0,
                       0,
                       99,
                       0,
                       0,
                       {{fifo, 40}},
                       fifo}),
    [](const ::testing::TestParamInfo<real_time_case>& row) { return row.param.name; });

// A read the kernel refuses while choosing the policy: nothing is known, so nothing more is asked
// than what is known to be the caller's or the default's.
TEST_F(HostPosix, PolicyReadsRefusedLeaveThePolicyOrAskOnceMore) {
    struct refusal_case {
        const char* name;
        void (*refuse)();
        std::vector<std::pair<int, int>> expected_requests;
    };
    for (const refusal_case& row : {
             refusal_case{"SchedulerUnreadable", [] { kernel.scheduler_error = EPERM; }, {}},
             // The caller's FIFO, its priority unknown: not set again at a guess.
             refusal_case{"PriorityUnreadable",
                          [] {
                              kernel.policy = SCHED_FIFO;
                              kernel.priority = 90;
                              kernel.getparam_error = EPERM;
                          },
                          {}},
             // -1 with errno set is no nice value: nothing says the caller chose to yield.
             refusal_case{"NiceUnreadable",
                          [] {
                              kernel.nice = -1;
                              kernel.nice_error = ESRCH;
                          },
                          {{fifo, 40}}},
             refusal_case{"RealTimeLimitUnreadable",
                          [] {
                              kernel.ceiling = 20;
                              kernel.rtprio_limit = 20;
                              kernel.rtprio_limit_error = EPERM;
                          },
                          {{fifo, 40}}},
         }) {
        SCOPED_TRACE(row.name);
        kernel = scheduling_fake{};
        row.refuse();
        const Host_Posix_Real_Time::real_time_grant grant = Host_Posix_Real_Time::enter_real_time();
        EXPECT_EQ(grant.error, 0);
        EXPECT_EQ(kernel.requests, row.expected_requests);
        EXPECT_EQ(kernel.mlock_flags, (std::vector<int>{MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT}));
        EXPECT_TRUE(nothing_left(grant.left)) << "the give-back does not depend on the policy";
    }
}

// Where the kernel knows no lock on fault, every page is locked instead.
TEST_F(HostPosix, KernelWithoutLockOnFaultLocksEveryPage) {
    // The request with MCL_ONFAULT gets EINVAL and the one without it succeeds, so exactly two
    // calls are expected, in that order.
    kernel.mlock_onfault_unknown = true;
    static_cast<void>(Host_Posix_Real_Time::enter_real_time());
    EXPECT_EQ(kernel.mlock_flags,
              (std::vector<int>{MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT, MCL_CURRENT | MCL_FUTURE}));
}

// What the kernel refuses of the give-back, and what start-up then reports as left.
TEST_F(HostPosix, DropIsReadBackAndWhatIsLeftIsReported) {
    struct drop_case {
        const char* name;
        void (*refuse)();
        int expected_capsets;
        Host_Posix_Real_Time::privileges_left expected;
    };
    using left = Host_Posix_Real_Time::privileges_left;
    //                    unreadable permitted effective inheritable ambient bounding gainable
    constexpr left none{false, false, false, false, false, false, false};
    for (const drop_case& row : {
             drop_case{"NothingRefused", [] {}, 1, none},
             drop_case{"NothingHeldSoNothingSet",
                       [] {
                           kernel.capabilities = 0;
                           kernel.effective = 0;
                           kernel.inheritable = 0;
                           kernel.ambient = false;
                       },
                       0, none},
             drop_case{"CapsetRefused",
                       [] { kernel.capset_error = EPERM; },
                       1,
                       {false, true, true, true, false, false, false}},
             drop_case{"InheritableOnlyAndCapsetRefused",
                       [] {
                           kernel.capabilities = 0;
                           kernel.effective = 0;
                           kernel.ambient = false;
                           kernel.capset_error = EPERM;
                       },
                       1,
                       {false, false, false, true, false, false, false}},
             // Each set held alone is given back.
             drop_case{"PermittedOnlyHeld",
                       [] {
                           kernel.effective = 0;
                           kernel.inheritable = 0;
                       },
                       1, none},
             drop_case{"PermittedOnlyAndCapsetRefused",
                       [] {
                           kernel.effective = 0;
                           kernel.inheritable = 0;
                           kernel.capset_error = EPERM;
                       },
                       1,
                       {false, true, false, false, false, false, false}},
             drop_case{"EffectiveOnlyAndCapsetRefused",
                       [] {
                           kernel.capabilities = 0;
                           kernel.inheritable = 0;
                           kernel.ambient = false;
                           kernel.capset_error = EPERM;
                       },
                       1,
                       {false, false, true, false, false, false, false}},
             // A kernel that knows every capability the two words hold: asked to the last.
             drop_case{"KernelKnowsSixtyFourCapabilities", [] { kernel.known_capabilities = 64; },
                       1, none},
             drop_case{"SixtyFourCapabilitiesAndAmbientClearAndCapsetRefused",
                       [] {
                           kernel.known_capabilities = 64;
                           kernel.ambient = false;
                           kernel.capset_error = EPERM;
                       },
                       1,
                       {false, true, true, true, false, false, false}},
             // The permitted set cleared clears the ambient set with it.
             drop_case{"AmbientClearRefused", [] { kernel.ambient_clear_refused = true; }, 1, none},
             drop_case{"AmbientClearAndCapsetRefused",
                       [] {
                           kernel.ambient_clear_refused = true;
                           kernel.capset_error = EPERM;
                       },
                       1,
                       {false, true, true, true, true, false, false}},
             drop_case{"AmbientUnreadable",
                       [] {
                           kernel.ambient_read_error = EPERM;
                           kernel.capset_error = EPERM;
                       },
                       1,
                       {false, true, true, true, true, false, false}},
             drop_case{"NoNewPrivsRefused",
                       [] { kernel.no_new_privs_refused = true; },
                       1,
                       {false, false, false, false, false, false, true}},
             drop_case{"NoNewPrivsUnreadable",
                       [] { kernel.no_new_privs_unreadable = true; },
                       1,
                       {false, false, false, false, false, false, true}},
             drop_case{"SetsUnreadable",
                       [] { kernel.capget_error = EPERM; },
                       1,
                       {true, false, false, false, false, false, false}},
             // Without CAP_SETPCAP the bounding set cannot change, nor be used once
             // no_new_privs is set.
             drop_case{"BoundingSetUnchangeable", [] { kernel.bounding_drop_refused = true; }, 1,
                       none},
             drop_case{"BoundingSetKeptThoughDropped",
                       [] { kernel.bounding_drop_ignored = true; },
                       1,
                       {false, false, false, false, false, true, false}},
             // A read refused other than past the last capability leaves it unknown: kept.
             drop_case{"BoundingSetUnreadable",
                       [] { kernel.bounding_read_error = EPERM; },
                       1,
                       {false, false, false, false, false, true, false}},
         }) {
        SCOPED_TRACE(row.name);
        kernel = scheduling_fake{};
        kernel.ambient = true;
        row.refuse();
        const left kept = Host_Posix_Real_Time::enter_real_time().left;
        EXPECT_EQ(kernel.capsets, row.expected_capsets);
        EXPECT_EQ(kept.unreadable, row.expected.unreadable);
        EXPECT_EQ(kept.permitted, row.expected.permitted);
        EXPECT_EQ(kept.effective, row.expected.effective);
        EXPECT_EQ(kept.inheritable, row.expected.inheritable);
        EXPECT_EQ(kept.ambient, row.expected.ambient);
        EXPECT_EQ(kept.bounding, row.expected.bounding);
        EXPECT_EQ(kept.gainable, row.expected.gainable);
    }
}

// Bytes from the top of the stack down to this frame, as the host counts them (by the frame's
// address: under AddressSanitizer a local's address may lie on its stack of its own).
std::size_t stack_in_use_here() {
    const auto* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    return reinterpret_cast<std::uintptr_t>(name) + std::strlen(name) + 1 -
           reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

TEST_F(HostPosix, StackLimitTooSmallIsRefusedBeforeAnythingIsTaken) {
    const std::size_t in_use = stack_in_use_here();
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t need = page + Host_Posix_Real_Time::loop_stack_need;
    // A name in the program's own data, below the stack on a native layout; qemu-user may map a
    // 32-bit program above its stack, and there the row that needs it is left out.
    static const char below_the_stack[] = "tervok";
    volatile char here = 0;
    const bool data_below_stack =
        reinterpret_cast<std::uintptr_t>(below_the_stack) < reinterpret_cast<std::uintptr_t>(&here);
    struct stack_case {
        rlim_t limit;
        int read_error; ///< what getrlimit fails with
        bool execfn_faked;
        const char* execfn; ///< where the kernel says the program's name is
        int expected_error;
    };
    for (const stack_case& row : {
             stack_case{RLIM_INFINITY, 0, false, nullptr, 0},
             stack_case{8U << 20U, 0, false, nullptr, 0},
             stack_case{in_use + need + 1024, 0, false, nullptr, 0},
             stack_case{in_use + need - 1024, 0, false, nullptr, ENOMEM},
             stack_case{16384, 0, false, nullptr, ENOMEM},
             stack_case{1, 0, false, nullptr, ENOMEM},    // less than the margin alone
             stack_case{16384, EPERM, false, nullptr, 0}, // unreadable: no limit known
             // No name, or one that is not above this frame: nothing is known to be in use.
             stack_case{need + 1, 0, false, nullptr, ENOMEM},
             stack_case{need + 1, 0, true, nullptr, 0},
             stack_case{need + 1, 0, true, below_the_stack, 0},
         }) {
        if (row.execfn == below_the_stack && !data_below_stack) {
            continue;
        }
        SCOPED_TRACE(row.limit);
        kernel = scheduling_fake{};
        kernel.ceiling = 99;
        kernel.stack_limit = row.limit;
        kernel.stack_limit_error = row.read_error;
        kernel.execfn_faked = row.execfn_faked;
        kernel.execfn = row.execfn;
        const Host_Posix_Real_Time::real_time_grant grant = Host_Posix_Real_Time::enter_real_time();
        EXPECT_EQ(grant.error, row.expected_error);
        if (row.expected_error != 0) {
            EXPECT_TRUE(kernel.requests.empty()) << "nothing is taken before the refusal";
            EXPECT_TRUE(kernel.mlock_flags.empty());
            EXPECT_TRUE(kernel.prctls.empty());
        }
    }
}

// Stands in for the report of a refused call. The filter is only recorded in these tests, so no
// call is trapped through it.
void no_report(const Host_Posix_Filter::refused_call& /*call*/) {}

// The filter goes in last, on every thread, with a handler that reports the refused call. Where
// seccomp(2) is refused (an old kernel, qemu-user) or a thread cannot take the filter (the
// kernel answers that thread's id), this thread takes it through prctl; a kernel that refuses
// that too leaves the process as it was, with nothing said.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
// GCC defines a macro for the address sanitizer, while Clang is asked through __has_feature, which
// other compilers may lack; hence the separate branches.
constexpr bool sanitized = __has_feature(address_sanitizer);
#else
constexpr bool sanitized = false;
#endif

TEST_F(HostPosix, LoopIsConfinedToItsCallsOrGoesOnWhereTheFilterIsRefused) {
    if (sanitized) {
        GTEST_SKIP() << "a sanitizer's runtime makes calls of its own: the filter is not installed";
    }
    struct row {
        long seccomp_answer;
        int prctl_refusal;
        bool through_prctl;
    };
    for (const row& row : {row{0, 0, false}, row{-1, 0, true}, row{-1, EINVAL, true},
                           row{4321, 0, true}, row{4321, EINVAL, true}}) {
        SCOPED_TRACE(testing::Message() << row.seccomp_answer << " " << row.prctl_refusal);
        kernel = scheduling_fake{};
        kernel.seccomp_answer = row.seccomp_answer;
        kernel.seccomp_error = row.prctl_refusal;
        Host_Posix_Filter::confine_system_calls(no_report);
        EXPECT_EQ(kernel.seccomp_flags, std::vector<unsigned long>{SECCOMP_FILTER_FLAG_TSYNC});
        using calls = std::vector<std::pair<int, unsigned long>>;
        const calls expected =
            row.through_prctl ? calls{{PR_SET_SECCOMP, SECCOMP_MODE_FILTER}} : calls{};
        EXPECT_EQ(kernel.prctls, expected);
        ASSERT_NE(kernel.seccomp_program, nullptr);
        EXPECT_EQ(kernel.seccomp_length, Host_Posix_Filter::program().size());
        struct sigaction trap {};
        ASSERT_EQ(::sigaction(SIGSYS, nullptr, &trap), 0);
        EXPECT_NE(trap.sa_flags & SA_SIGINFO, 0);
        sigset_t blocked{};
        ASSERT_EQ(::sigprocmask(SIG_BLOCK, nullptr, &blocked), 0);
        EXPECT_EQ(sigismember(&blocked, SIGSYS), 0);
    }
}

// Valgrind's tools make calls of their own, which the filter would refuse, and have memory of
// their own, which the lock would lock too: under valgrind neither is taken. The ordinary run
// checks that both are; the test host_posix_test.under_valgrind runs this case again under
// valgrind, which sets LD_PRELOAD to its own libraries, and says so.
TEST_F(HostPosix, FilterAndLockAreTakenExceptUnderValgrind) {
    if (sanitized) {
        GTEST_SKIP() << "a sanitizer's runtime makes calls of its own: the filter is not installed";
    }
    const char* const preloaded = std::getenv("LD_PRELOAD");
    const bool under_valgrind = preloaded != nullptr && std::string_view(preloaded).find(
                                                            "vgpreload") != std::string_view::npos;
    if (std::getenv("TERVOK_TEST_UNDER_VALGRIND") != nullptr) {
        ASSERT_TRUE(under_valgrind) << "meant to run under valgrind, and not";
    }
    Host_Posix_Filter::confine_system_calls(no_report);
    EXPECT_EQ(kernel.seccomp_flags.empty() && kernel.prctls.empty(), under_valgrind);
    static_cast<void>(Host_Posix_Real_Time::enter_real_time());
    EXPECT_EQ(kernel.mlock_flags.empty(), under_valgrind);
    RecordProperty("under_valgrind", under_valgrind ? "yes" : "no");
}

// Without its handler, or with SIGSYS blocked, a refused call would kill the process with no
// report: the filter is then not installed at all.
TEST_F(HostPosix, FilterWithoutItsReportIsNotInstalled) {
    if (sanitized) {
        GTEST_SKIP() << "a sanitizer's runtime makes calls of its own: the filter is not installed";
    }
    for (void (*refuse)() :
         {+[] { kernel.sigaction_error = EINVAL; }, +[] { kernel.sigprocmask_error = EINVAL; }}) {
        kernel = scheduling_fake{};
        refuse();
        Host_Posix_Filter::confine_system_calls(no_report);
        EXPECT_TRUE(kernel.seccomp_flags.empty());
        EXPECT_TRUE(kernel.prctls.empty());
    }
}

Host_Posix_Filter::refused_call
    reported{}; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
volatile std::sig_atomic_t reports =
    0; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
void record_report(const Host_Posix_Filter::refused_call& call) {
    reported = call;
    reports = reports + 1;
}

// The handler tells a call the filter refused (SYS_SECCOMP, which a process may queue only to
// itself) from a SIGSYS another process sent. The filter itself is faked, so the handler returns.
TEST_F(HostPosix, HandlerTellsARefusedCallFromASignalSent) {
    if (sanitized) {
        GTEST_SKIP() << "a sanitizer's runtime makes calls of its own: the filter is not installed";
    }
    reports = 0;
    Host_Posix_Filter::confine_system_calls(record_report);

    ASSERT_EQ(::kill(::getpid(), SIGSYS), 0);
    ASSERT_EQ(reports, 1);
    EXPECT_FALSE(reported.from_filter);
    EXPECT_EQ(reported.sender, ::getpid());

    siginfo_t refusal{};
    refusal.si_signo = SIGSYS;
    refusal.si_code = 1; // SYS_SECCOMP
    refusal.si_syscall = SYS_getppid;
    refusal.si_arch = Host_Posix_Filter::filter_architecture;
    ASSERT_EQ(::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), SIGSYS, &refusal), 0);
    ASSERT_EQ(reports, 2);
    EXPECT_TRUE(reported.from_filter);
    EXPECT_EQ(reported.call, SYS_getppid);
    EXPECT_EQ(reported.architecture, Host_Posix_Filter::filter_architecture);
#if defined(__x86_64__)
    // The first argument of the call the signal came in on, rt_tgsigqueueinfo's.
    EXPECT_EQ(reported.first_argument, ::getpid());
#endif
    EXPECT_EQ(reported.sender, 0);

    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(SIGSYS, &by_default, nullptr), 0);
}

Host_Posix_Filter::refused_call
    signal_seen{};    // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
int signals_seen = 0; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
void record_signal(const Host_Posix_Filter::refused_call& call) {
    signal_seen = call;
    ++signals_seen;
}

// A SIGSYS queued by a process (SI_QUEUE) or sent to one of its threads (SI_TKILL) carries a code
// below zero, as only the kernel's refusal carries one above: each is a signal sent, named by its
// sender, not a refused call. The handler blocks every other signal while it reports. The filter
// itself is faked, so the handler returns.
TEST_F(HostPosix, SigsysQueuedOrSentToAThreadIsASignalSentNotARefusedCall) {
    if (sanitized) {
        GTEST_SKIP() << "a sanitizer's runtime makes calls of its own: the filter is not installed";
    }
    signals_seen = 0;
    Host_Posix_Filter::confine_system_calls(record_signal);
    struct sigaction trap {};
    ASSERT_EQ(::sigaction(SIGSYS, nullptr, &trap), 0);
    for (const int other : {SIGINT, SIGTERM, SIGALRM, SIGUSR1, SIGCHLD, SIGPIPE}) {
        EXPECT_EQ(sigismember(&trap.sa_mask, other), 1) << other;
    }
    const pid_t self = ::getpid();
    ASSERT_EQ(::sigqueue(self, SIGSYS, sigval{.sival_int = 1}), 0);
    ASSERT_EQ(signals_seen, 1);
    EXPECT_FALSE(signal_seen.from_filter);
    EXPECT_EQ(signal_seen.sender, self);
    signal_seen = {};
    ASSERT_EQ(::syscall(SYS_tgkill, self, ::gettid(), SIGSYS), 0);
    ASSERT_EQ(signals_seen, 2);
    EXPECT_FALSE(signal_seen.from_filter);
    EXPECT_EQ(signal_seen.sender, self);

    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(SIGSYS, &by_default, nullptr), 0);
}

} // namespace
