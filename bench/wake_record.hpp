// How late the latest absolute sleep of the process woke. A benchmark that links wake_record.cpp
// with -Wl,--wrap=clock_nanosleep sees every absolute sleep on the monotonic clock, the
// executive's own included, so the executive is measured as it is built, with no hook of its own.
#pragma once

#include "platform/src/Host.hpp"

namespace Wake_Record {

struct wake {
    Host::nanoseconds deadline; ///< the grid point slept until
    Host::nanoseconds lateness; ///< how long after it the sleep returned
};

/// The latest absolute sleep that returned.
wake last();

} // namespace Wake_Record
