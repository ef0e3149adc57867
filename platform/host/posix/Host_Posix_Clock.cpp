// The POSIX host's clocks and sleep, on CLOCK_MONOTONIC and CLOCK_REALTIME.
#include "platform/host/Host.hpp"

#include <cerrno>
#include <ctime>

namespace Host {

namespace {

constexpr nanoseconds nanoseconds_per_second = 1'000'000'000;

timespec to_timespec(nanoseconds instant) {
    timespec result{};
    result.tv_sec = static_cast<std::time_t>(instant / nanoseconds_per_second);
    result.tv_nsec = static_cast<decltype(result.tv_nsec)>(instant % nanoseconds_per_second);
    return result;
}

} // namespace

int monotonic_now(nanoseconds& now) {
    timespec reading{};
    if (::clock_gettime(CLOCK_MONOTONIC, &reading) != 0) {
        return errno;
    }
    now = static_cast<nanoseconds>(reading.tv_sec) * nanoseconds_per_second + reading.tv_nsec;
    return 0;
}

int sleep_until(nanoseconds deadline) {
    const timespec until = to_timespec(deadline);
    for (;;) {
        // clock_nanosleep reports its error as the result and leaves errno alone.
        const int error = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        if (error != EINTR) {
            return error;
        }
    }
}

int wall_clock(timespec& reading) {
    return ::clock_gettime(CLOCK_REALTIME, &reading) == 0 ? 0 : errno;
}

} // namespace Host
