// The POSIX host itself, with its system calls wrapped at link time (-Wl,--wrap=...) so that
// interruptions, short writes and errors can be injected, and with the real sleep interrupted by
// a real signal.
#include "platform/src/Host.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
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
    int poll_calls = 0;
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
    int ceiling = 0;          ///< highest priority sched_setscheduler grants
    rlim_t rtprio_limit = 0;
    int mlock_result = 0;
    std::vector<std::pair<int, int>> requests; ///< policy and priority asked for
    std::vector<int> mlock_flags;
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
    if (!fake.writes_faked || descriptor != STDOUT_FILENO) { // reports reach standard error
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
    if (resource != RLIMIT_RTPRIO) {
        return __real_getrlimit(resource, limit);
    }
    *limit = {kernel.rtprio_limit, kernel.rtprio_limit};
    return 0;
}
// Where the large-file interface renames the call (32-bit targets).
__attribute__((no_sanitize("address", "undefined"))) int __wrap_getrlimit64(int resource,
                                                                            rlimit* limit) {
    return resource == RLIMIT_RTPRIO ? __wrap_getrlimit(resource, limit)
                                     : __real_getrlimit64(resource, limit);
}

int __wrap_mlockall(int flags) {
    kernel.mlock_flags.push_back(flags);
    return kernel.mlock_result;
}

int __wrap_poll(pollfd* watched, nfds_t count, int timeout) {
    ++fake.poll_calls;
    if (fake.writes_faked) {
        watched[0].revents = POLLOUT;
        return 1;
    }
    return __real_poll(watched, count, timeout);
}
}

namespace {

class HostPosix : public ::testing::Test {
protected:
    void SetUp() override { fake = fake_calls{}; }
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

    Host::write_standard_output(" 17: 5:WARNING:abc\n", "test write");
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

TEST(HostPosixDeathTest, FailedWriteIsAFatalDeviceErrorNamedByTheCaller) {
    struct failure_case {
        write_step step;
        const char* error_text;
    };
    for (const failure_case& row :
         {failure_case{{-1, ENOSPC}, "No space left on device"},
          failure_case{{-1, EPIPE}, "Broken pipe"},
          failure_case{{-1, EBADF}, "Bad file descriptor"},
          failure_case{{-1, EFBIG}, "File too large"},
          failure_case{{0, 0}, "Input/output error"}}) { // no progress: never a spin
        fake = fake_calls{};
        fake.writes_faked = true;
        fake.write_script = {row.step};
        EXPECT_EXIT(Host::write_standard_output(" 1: 2 computed...   \r", "write of a test line"),
                    ::testing::ExitedWithCode(1),
                    std::string{"fatal device error: write of a test line: "} + row.error_text +
                        " \\(at tests/Host_Posix_test.cpp:[0-9]+");
    }
}

TEST_F(HostPosix, SleepResumesAfterInterruptionWithTheSameAbsoluteDeadline) {
    fake.sleeps_faked = true;
    fake.sleep_results = {EINTR, EINTR, 0};
    const Host::nanoseconds deadline = 123'456'789'012;
    Host::sleep_until(deadline);
    ASSERT_EQ(fake.sleeps.size(), 3U);
    for (const sleep_call& made : fake.sleeps) {
        EXPECT_EQ(made.clock, CLOCK_MONOTONIC);
        EXPECT_EQ(made.flags, TIMER_ABSTIME);
        EXPECT_EQ(made.deadline.tv_sec, 123);
        EXPECT_EQ(made.deadline.tv_nsec, 456'789'012);
    }
}

TEST_F(HostPosix, PortReadWithoutDeviceWaitsOutItsTimeoutAndReceivesNothing) {
    fake.sleeps_faked = true;
    std::array<std::byte, 8> buffer{};
    buffer.fill(std::byte{0x5A});
    const Host::nanoseconds before = Host::monotonic_now();
    EXPECT_EQ(Host::read_port(21, buffer, 30'000'000), 0U);
    ASSERT_EQ(fake.sleeps.size(), 1U);
    const Host::nanoseconds until =
        fake.sleeps[0].deadline.tv_sec * 1'000'000'000 + fake.sleeps[0].deadline.tv_nsec;
    EXPECT_GE(until, before + 30'000'000);
    EXPECT_EQ(buffer[0], std::byte{0x5A});
}

TEST(HostPosixDeathTest, SleepFailureOtherThanInterruptionIsFatal) {
    fake = fake_calls{};
    fake.sleeps_faked = true;
    fake.sleep_results = {EINVAL};
    EXPECT_EXIT(Host::sleep_until(1), ::testing::ExitedWithCode(1),
                "fatal host clock error: sleep on the monotonic clock: Invalid argument");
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

    const Host::nanoseconds deadline = Host::monotonic_now() + 20'000'000;
    Host::sleep_until(deadline);
    const Host::nanoseconds woke = Host::monotonic_now();

    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    EXPECT_GE(woke, deadline);
    EXPECT_EQ(fake.sleeps.size(), static_cast<std::size_t>(fake.interrupted_sleeps) + 1);
    RecordProperty("interrupted_sleeps", fake.interrupted_sleeps);
}

TEST_F(HostPosix, StartIgnoresBrokenPipesAndFileSizeLimitsAndClocksRead) {
    Host::start_process();
    for (const int signal : {SIGPIPE, SIGXFSZ}) {
        struct sigaction current {};
        ASSERT_EQ(::sigaction(signal, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_IGN) << signal;
    }

    const std::timespec reading = Host::wall_clock();
    EXPECT_GE(reading.tv_nsec, 0);
    EXPECT_LT(reading.tv_nsec, 1'000'000'000);
    const Host::nanoseconds first = Host::monotonic_now();
    const Host::nanoseconds second = Host::monotonic_now();
    EXPECT_LE(first, second);
}

struct real_time_case {
    const char* name;
    int started_under;
    int ceiling;
    rlim_t rtprio_limit;
    int mlock_result;
    std::vector<std::pair<int, int>> expected_requests;
    int expected_policy;
};

void PrintTo(const real_time_case& row, std::ostream* out) { *out << row.name; }

class HostPosixRealTime : public ::testing::TestWithParam<real_time_case> {};

TEST_P(HostPosixRealTime, AsksForWhatItMayHaveAndLocksMemoryWhateverIsGranted) {
    const real_time_case& row = GetParam();
    kernel = scheduling_fake{.policy = row.started_under,
                             .ceiling = row.ceiling,
                             .rtprio_limit = row.rtprio_limit,
                             .mlock_result = row.mlock_result,
                             .requests = {},
                             .mlock_flags = {}};
    Host::enter_real_time();
    EXPECT_EQ(kernel.requests, row.expected_requests);
    EXPECT_EQ(kernel.policy, row.expected_policy);
    EXPECT_EQ(kernel.mlock_flags, (std::vector<int>{MCL_CURRENT | MCL_FUTURE}));
}

constexpr int fifo = SCHED_FIFO | SCHED_RESET_ON_FORK;

INSTANTIATE_TEST_SUITE_P(
    Grants, HostPosixRealTime,
    ::testing::Values(
        real_time_case{"Privileged", SCHED_OTHER, 99, 0, 0, {{fifo, 40}}, fifo},
        real_time_case{"NothingGranted", SCHED_OTHER, 0, 0, -1, {{fifo, 40}}, SCHED_OTHER},
        real_time_case{
            "LimitBelowThePriority", SCHED_OTHER, 20, 20, -1, {{fifo, 40}, {fifo, 20}}, fifo},
        real_time_case{"LimitAboveThePriority", SCHED_OTHER, 60, 60, 0, {{fifo, 40}}, fifo},
        real_time_case{"StartedUnderRoundRobin", SCHED_RR, 99, 0, 0, {}, SCHED_RR},
        real_time_case{"StartedUnderFifoResetOnFork", fifo, 99, 0, 0, {}, fifo}),
    [](const ::testing::TestParamInfo<real_time_case>& row) { return row.param.name; });

} // namespace
