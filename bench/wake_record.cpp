/*
 * Forwards each wrapped clock_nanosleep call unchanged and, after a successful absolute monotonic
 * sleep, keeps its deadline and lateness for last().
 */
#include "bench/wake_record.hpp"

#include <ctime>

namespace {

Wake_Record::wake latest{};

Host::nanoseconds to_nanoseconds(const std::timespec& instant) {
    return static_cast<Host::nanoseconds>(instant.tv_sec) * 1'000'000'000 + instant.tv_nsec;
}

} // namespace

extern "C" {
int __real_clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* left);

int __wrap_clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* left) {
    const int result = __real_clock_nanosleep(clock, flags, until, left);
    // For a relative sleep until holds a duration, which gives no deadline to measure against.
    if (clock == CLOCK_MONOTONIC && (flags & TIMER_ABSTIME) != 0 && result == 0) {
        std::timespec woke{};
        ::clock_gettime(CLOCK_MONOTONIC, &woke);
        // Waking at 2.00006 s for a 2 s deadline stores a lateness of 60000.
        latest = {to_nanoseconds(*until), to_nanoseconds(woke) - to_nanoseconds(*until)};
    }
    return result;
}
}

namespace Wake_Record {

wake last() { return latest; }

} // namespace Wake_Record
