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

struct write_step {
    long accept; ///< bytes to take; -1: fail with error; -2: take everything
    int error;
};
constexpr write_step take_all{-2, 0};

struct sleep_call {
    clockid_t clock;
    int flags;
    std::timespec deadline;
};

struct fake_calls {
    bool writes_faked = false;
    std::deque<write_step> write_script;
    std::string written;
    int write_calls = 0;
    int faked_descriptor = STDOUT_FILENO; ///< whose writes are faked
    int poll_calls = 0;
    int poll_error = 0;            ///< what a faked poll fails with; 0: it reports room
    bool poll_never_ready = false; ///< a faked poll times out instead
    std::vector<int> poll_timeouts;
    bool sleeps_faked = false;
    std::deque<int> sleep_results;
    std::vector<sleep_call> sleeps;
    int interrupted_sleeps = 0;
};
fake_calls fake; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

// A kernel that grants real-time priorities up to a ceiling: 99 for a privileged process, the
// RLIMIT_RTPRIO of an ordinary one. These calls are always faked, so no test changes the
// scheduling of the test process itself.
struct scheduling_fake {
    int policy = SCHED_OTHER; ///< as sched_getscheduler reports it
    int priority = 0;         ///< as sched_getparam reports it
    int nice = 0;             ///< as getpriority reports it
    int ceiling = 0;          ///< highest priority sched_setscheduler grants
    rlim_t rtprio_limit = 0;
    rlim_t stack_limit = RLIM_INFINITY;
    int mlock_result = 0;
    bool mlock_onfault_unknown = false;        ///< a kernel older than 4.4
    std::vector<std::pair<int, int>> requests; ///< policy and priority asked for
    std::vector<int> mlock_flags;
    std::vector<std::pair<int, unsigned long>> prctls; ///< option and first argument, as set
    // The privileges the process holds, as the calls that read them report them.
    std::uint32_t capabilities = 0xFFFFFFFFU; ///< every word of the permitted and effective sets
    std::uint32_t inheritable = 0xFFFFFFFFU;  ///< every word of the inheritable set
    int capget_error = 0;
    int capset_error = 0;
    bool ambient = false; ///< kept within the permitted set, as the kernel keeps it
    bool ambient_clear_refused = false;
    int ambient_read_error = 0;
    bool bounding = true;               ///< capabilities in the bounding set
    bool bounding_drop_refused = false; ///< no CAP_SETPCAP
    bool bounding_drop_ignored = false; ///< a drop that reports success and changes nothing
    bool no_new_privs = false;
    bool no_new_privs_refused = false;
    bool no_new_privs_unreadable = false;
    int capsets = 0;
    bool capset_cleared_all = false;
    int seccomp_error = 0;                    ///< prctl(PR_SET_SECCOMP) refused with it
    long seccomp_answer = 0;                  ///< seccomp(2): 0, -1 (ENOSYS) or a thread id
    std::vector<unsigned long> seccomp_flags; ///< the flags of each seccomp(2) call
    std::size_t seccomp_length = 0;           ///< the length of the program it was given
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
    return __real___clock_nanosleep_time64(clock, flags, until, left);
#else
    return __real_clock_nanosleep(clock, flags, until, left);
#endif
}

} // namespace

namespace {

// Takes what the script allows of the offered bytes, or fails as it says.
ssize_t fake_write(std::string_view offered) {
    ++fake.write_calls;
    write_step step = take_all;
    if (!fake.write_script.empty()) {
        step = fake.write_script.front();
        fake.write_script.pop_front();
    }
    if (step.accept == -1) {
        errno = step.error;
        return -1;
    }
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
    fake.sleeps.push_back({clock, flags, *until});
    if (!fake.sleeps_faked) {
        const int result = real_clock_nanosleep(clock, flags, until, left);
        fake.interrupted_sleeps += result == EINTR ? 1 : 0;
        return result;
    }
    int result = 0;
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

int __wrap_sched_getscheduler(pid_t /*pid*/) { return kernel.policy; }

int __wrap_sched_getparam(pid_t /*pid*/, sched_param* param) {
    param->sched_priority = kernel.priority;
    return 0;
}

int __wrap_getpriority(int /*which*/, id_t /*who*/) { return kernel.nice; }

// Options the host sets are recorded and granted; the bounding set knows 41 capabilities, as
// Linux 6 does. Anything else (the sanitizers' runtimes) reaches the kernel.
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
            if (argument[1] > 40 || kernel.ambient_read_error != 0) {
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
        if (kernel.bounding_drop_refused || argument[0] > 40) {
            errno = kernel.bounding_drop_refused ? EPERM : EINVAL;
            return -1;
        }
        kernel.bounding = kernel.bounding && kernel.bounding_drop_ignored;
        return 0;
    case PR_CAPBSET_READ:
        if (argument[0] > 40) {
            errno = EINVAL;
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
        data[word] = {kernel.capabilities, kernel.capabilities, kernel.inheritable};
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
    kernel.inheritable = 0;
    kernel.ambient = false; // nothing ambient outside the permitted set
    return 0;
}

int __wrap_sched_setscheduler(pid_t /*pid*/, int policy, const sched_param* param) {
    kernel.requests.emplace_back(policy, param->sched_priority);
    if (param->sched_priority > kernel.ceiling) {
        errno = EPERM;
        return -1;
    }
    kernel.policy = policy;
    return 0;
}

// Only the real-time limit is faked: the rest is real. The sanitizers' runtimes read limits
// before they are set up, so these two must not be instrumented.
__attribute__((no_sanitize("address", "undefined"))) int __wrap_getrlimit(int resource,
                                                                          rlimit* limit) {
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
        if (fake.poll_error != 0) {
            errno = fake.poll_error;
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
    void SetUp() override {
        fake = fake_calls{};
        kernel = scheduling_fake{};
    }
    void TearDown() override { fake = fake_calls{}; }
};

struct write_case {
    const char* name;
    std::vector<write_step> script;
    int expected_calls;
    int expected_polls;
};

void PrintTo(const write_case& row, std::ostream* out) { *out << row.name; }

class HostPosixWrite : public HostPosix, public ::testing::WithParamInterface<write_case> {};

TEST_P(HostPosixWrite, LineGoesOutWholeAndOnceWhateverTheWritesTake) {
    fake.writes_faked = true;
    fake.write_script.assign(GetParam().script.begin(), GetParam().script.end());

    EXPECT_EQ(Host::write_standard_output(" 17: 5:WARNING:abc\n"), 0);
    EXPECT_EQ(fake.written, " 17: 5:WARNING:abc\n");
    EXPECT_EQ(fake.write_calls, GetParam().expected_calls);
    EXPECT_EQ(fake.poll_calls, GetParam().expected_polls);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, HostPosixWrite,
    ::testing::Values(
        write_case{"AllAtOnce", {}, 1, 0},
        write_case{"ThreeBytesAtATime", std::vector<write_step>(7, write_step{3, 0}), 7, 0},
        write_case{"CutOnce", {{16, 0}}, 2, 0}, write_case{"CutTwice", {{15, 0}, {3, 0}}, 3, 0},
        write_case{"InterruptedTwice", {{-1, EINTR}, {4, 0}, {-1, EINTR}}, 4, 0},
        write_case{"WouldBlockWaitsForRoom", {{-1, EAGAIN}, {2, 0}, {-1, EAGAIN}}, 4, 2}),
    [](const ::testing::TestParamInfo<write_case>& row) { return row.param.name; });

TEST_F(HostPosix, FailedWriteReportsTheErrorAndKeepsWhatWasTaken) {
    struct failure_case {
        std::vector<write_step> script;
        int poll_error;
        int expected_error;
        std::string expected_written;
    };
    for (const failure_case& row : {
             failure_case{{{-1, ENOSPC}}, 0, ENOSPC, ""}, failure_case{{{-1, EPIPE}}, 0, EPIPE, ""},
             failure_case{{{-1, EBADF}}, 0, EBADF, ""},
             failure_case{{{5, 0}, {-1, EFBIG}}, 0, EFBIG, " 1: 2"}, // a limit cuts the line
             failure_case{{{0, 0}}, 0, EIO, ""},                     // no progress: never a spin
             failure_case{{{-1, EAGAIN}}, EINVAL, EINVAL, ""},       // a failed wait: never a spin
         }) {
        fake = fake_calls{};
        fake.writes_faked = true;
        fake.write_script.assign(row.script.begin(), row.script.end());
        fake.poll_error = row.poll_error;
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
}

volatile std::sig_atomic_t alarms = 0; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
void count_alarm(int /*signal*/) { alarms = alarms + 1; }

TEST_F(HostPosix, RealSleepInterruptedBySignalsNeverReturnsBeforeItsDeadline) {
    struct sigaction handler {};
    handler.sa_handler = count_alarm; // no SA_RESTART: every alarm interrupts the sleep
    sigemptyset(&handler.sa_mask);
    ASSERT_EQ(::sigaction(SIGALRM, &handler, nullptr), 0);
    const itimerval every_millisecond{{0, 1000}, {0, 1000}};
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every_millisecond, nullptr), 0);

    Host::nanoseconds deadline = 0;
    ASSERT_EQ(Host::monotonic_now(deadline), 0);
    deadline += 20'000'000;
    EXPECT_EQ(Host::sleep_until(deadline), 0);
    Host::nanoseconds woke = 0;
    ASSERT_EQ(Host::monotonic_now(woke), 0);

    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    EXPECT_GE(woke, deadline);
    EXPECT_EQ(fake.sleeps.size(), static_cast<std::size_t>(fake.interrupted_sleeps) + 1);
    RecordProperty("interrupted_sleeps", fake.interrupted_sleeps);
}

TEST_F(HostPosix, StartIgnoresBrokenPipesAndFileSizeLimitsAndTakesTheLeastTimerSlack) {
    Host::start_process();
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        struct sigaction current {};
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

constexpr int fifo = SCHED_FIFO | SCHED_RESET_ON_FORK;
constexpr int round_robin = SCHED_RR | SCHED_RESET_ON_FORK;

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

    errno = row.stale_errno;
    const Host_Posix_Real_Time::real_time_grant grant = Host_Posix_Real_Time::enter_real_time();

    EXPECT_EQ(grant.error, 0);
    EXPECT_EQ(kernel.requests, row.expected_requests);
    EXPECT_EQ(kernel.policy, row.expected_policy);
    EXPECT_EQ(kernel.mlock_flags, (std::vector<int>{MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT}));

    // Then every privilege goes: the bounding set to the last capability the kernel knows, the
    // ambient set, the three sets of the process, and no new ones through an exec; and the
    // kernel, asked again, says nothing is left.
    std::vector<std::pair<int, unsigned long>> given_back;
    for (unsigned long capability = 0; capability <= 41; ++capability) {
        given_back.emplace_back(PR_CAPBSET_DROP, capability);
    }
    given_back.emplace_back(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL);
    given_back.emplace_back(PR_SET_NO_NEW_PRIVS, 1UL);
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
        real_time_case{"NiceOfOneKept", SCHED_OTHER, 0, 1, 0, 99, 0, -1, {}, SCHED_OTHER}),
    [](const ::testing::TestParamInfo<real_time_case>& row) { return row.param.name; });

// Where the kernel knows no lock on fault, every page is locked instead.
TEST_F(HostPosix, KernelWithoutLockOnFaultLocksEveryPage) {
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
                           kernel.ambient = false;
                           kernel.capset_error = EPERM;
                       },
                       1,
                       {false, false, false, true, false, false, false}},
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

// Bytes from the top of the stack down to the caller, as the host counts them.
std::size_t stack_in_use_here() {
    const auto* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    volatile char here = 0;
    return reinterpret_cast<std::uintptr_t>(name) + std::strlen(name) + 1 -
           reinterpret_cast<std::uintptr_t>(&here);
}

TEST_F(HostPosix, StackLimitTooSmallIsRefusedBeforeAnythingIsTaken) {
    const std::size_t in_use = stack_in_use_here();
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    struct stack_case {
        rlim_t limit;
        int expected_error;
    };
    for (const stack_case& row : {
             stack_case{RLIM_INFINITY, 0},
             stack_case{8U << 20U, 0},
             stack_case{in_use + page + Host_Posix_Real_Time::loop_stack_need + 1024, 0},
             stack_case{in_use + page + Host_Posix_Real_Time::loop_stack_need - 1024, ENOMEM},
             stack_case{16384, ENOMEM},
         }) {
        SCOPED_TRACE(row.limit);
        kernel = scheduling_fake{};
        kernel.ceiling = 99;
        kernel.stack_limit = row.limit;
        const Host_Posix_Real_Time::real_time_grant grant = Host_Posix_Real_Time::enter_real_time();
        EXPECT_EQ(grant.error, row.expected_error);
        if (row.expected_error != 0) {
            EXPECT_TRUE(kernel.requests.empty()) << "nothing is taken before the refusal";
            EXPECT_TRUE(kernel.mlock_flags.empty());
            EXPECT_TRUE(kernel.prctls.empty());
        }
    }
}

void no_report(const Host_Posix_Filter::refused_call& /*call*/) {}

// The filter goes in last, on every thread, with a handler that reports the refused call. Where
// seccomp(2) is refused (an old kernel, qemu-user) or a thread cannot take the filter (the
// kernel answers that thread's id), this thread takes it through prctl; a kernel that refuses
// that too leaves the process as it was, with nothing said.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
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

} // namespace
