// The work behind the twelve service operations (logging, error raising, time, resolution)
// that both containers offer. Each container declares the operations over its own context and
// forwards here, so the logic is written once and the containers' faces stay their own.
#pragma once

#include "output/include/ECOA.hpp"

namespace Container_Services {

/// What every resolution operation reports, fixed whatever the host clock can do.
inline constexpr ECOA::duration_type service_resolution{.seconds = 0, .nanoseconds = 10'000'000};

/// Logs data[1] .. data[current_size] of log at level info: no operation ever logs at trace.
void log_trace(const ECOA::log_type& log);
/// Logs the text of log at level debug.
void log_debug(const ECOA::log_type& log);
/// Logs the text of log at level info.
void log_info(const ECOA::log_type& log);
/// Logs the text of log at level warning.
void log_warning(const ECOA::log_type& log);
/// Logs the text of log at level error; the caller carries on.
void raise_error(const ECOA::log_type& log);
/// Logs the text of log at level error, as raise_error does; the caller carries on.
void raise_fatal_error(const ECOA::log_type& log);

/// A fresh wall-clock reading, not a time since start.
ECOA::hr_time_type relative_local_time();
/// A fresh wall-clock reading as global time; UTC and absolute system time are the same.
ECOA::global_time_type global_time();

} // namespace Container_Services
