// Lateness of absolute sleeps, for the timing benchmarks. A benchmark that links lateness.cpp
// with -Wl,--wrap=clock_nanosleep sees every absolute sleep on the monotonic clock, the
// executive's own included, so the executive is measured as it is built, with no hook of its own.
#pragma once

#include "platform/host/Host.hpp"

#include <vector>

namespace Lateness {

struct wake {
    Host::nanoseconds deadline; ///< the grid point slept until
    Host::nanoseconds lateness; ///< how long after it the sleep returned
};

/// The latest absolute sleep that returned.
wake last_wake();

/// Median, 99th percentile and largest of a set of latenesses, in microseconds.
struct figures {
    double p50_us;
    double p99_us;
    double max_us;
};

/// Sorts lateness (nanoseconds), which must not be empty, and returns its figures.
figures summarize(std::vector<Host::nanoseconds>& lateness);

/// The monotonic clock now; the host cannot fail this read on Linux, so a failure is a zero.
inline Host::nanoseconds now() {
    Host::nanoseconds reading = 0;
    static_cast<void>(Host::monotonic_now(reading));
    return reading;
}

/// Sleeps until deadline as the program's loop does.
inline void sleep_until(Host::nanoseconds deadline) {
    static_cast<void>(Host::sleep_until(deadline));
}

} // namespace Lateness
