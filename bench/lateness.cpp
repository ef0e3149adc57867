/*
 * Stands in for clock_nanosleep through the linker's wrap option and keeps how late the latest
 * absolute monotonic sleep returned. There is one record for the whole process, so a loop must
 * call last_wake before its next such sleep; summarize then reduces the collected values.
 */
#include "bench/lateness.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

Lateness::wake latest{};

Host::nanoseconds to_nanoseconds(const std::timespec& instant) {
    return static_cast<Host::nanoseconds>(instant.tv_sec) * 1'000'000'000 + instant.tv_nsec;
}

} // namespace

extern "C" {
int __real_clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* left);

int __wrap_clock_nanosleep(clockid_t clock, int flags, const timespec* until, timespec* left) {
    const int result = __real_clock_nanosleep(clock, flags, until, left);
    // An interrupted sleep returns nonzero and leaves latest as it was.
    if (clock == CLOCK_MONOTONIC && (flags & TIMER_ABSTIME) != 0 && result == 0) {
        std::timespec woke{};
        ::clock_gettime(CLOCK_MONOTONIC, &woke);
        latest = {to_nanoseconds(*until), to_nanoseconds(woke) - to_nanoseconds(*until)};
    }
    return result;
}
}

namespace Lateness {

wake last_wake() { return latest; }

figures summarize(std::vector<Host::nanoseconds>& lateness) {
    std::sort(lateness.begin(), lateness.end());
    // The nearest-rank percentile: the smallest value at or above which the share lies.
    auto at = [&](double quantile) {
        // Of five values, 0.50 gives ceil(2.5), rank 3, index 2; the max below keeps rank 0 from
        // wrapping.
        const auto rank =
            static_cast<std::size_t>(std::ceil(quantile * static_cast<double>(lateness.size())));
        return static_cast<double>(lateness.at(std::max<std::size_t>(rank, 1) - 1)) / 1000.0;
    };
    return {at(0.50), at(0.99), static_cast<double>(lateness.back()) / 1000.0};
}

} // namespace Lateness
