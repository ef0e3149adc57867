// The platform-side work behind the containers' service operations that is more than a
// forward: the check of a log record before its text is logged. Containers only.
#pragma once

#include "output/include/ECOA.hpp"
#include "platform/src/Tervok_Platform.hpp"

namespace Container_Services {

/// What every resolution operation reports, fixed whatever the host clock can do: the platform's
/// published resolution.
inline constexpr ECOA::duration_type service_resolution = Tervok_Platform::clockresolution;

/// Logs data[1] .. data[current_size] of log at level; a size above 255 breaks the record's
/// invariant and is a fatal range error.
void log_record(const ECOA::log_type& log, Tervok_Platform::loglevel level);

} // namespace Container_Services
