// Logging, error-raising, time and resolution operations, identical in every container. Each
// container takes them in with a using-directive, so both share this one implementation; the
// context is taken first, as by every container operation, and handed back untouched.
#pragma once

#include "output/include/ECOA.hpp"
#include "platform/src/Tervok_Platform.hpp"

#include <concepts>

namespace Container_Services {

template <typename context_type>
concept container_context = requires(context_type& context) {
    { context.platform_hook } -> std::convertible_to<void*>;
};

/// What every resolution operation reports, fixed whatever the host clock can do.
inline constexpr ECOA::duration_type service_resolution{.seconds = 0, .nanoseconds = 10'000'000};

/// Logs the text data[1] .. data[current_size] of log at level.
void log_text(const ECOA::log_type& log, Tervok_Platform::loglevel level);

/// Trace messages are logged at level info: no container ever passes trace.
template <container_context context_type>
void log_trace(context_type& /*context*/, const ECOA::log_type& log) {
    log_text(log, Tervok_Platform::loglevel::info);
}
template <container_context context_type>
void log_debug(context_type& /*context*/, const ECOA::log_type& log) {
    log_text(log, Tervok_Platform::loglevel::debug);
}
template <container_context context_type>
void log_info(context_type& /*context*/, const ECOA::log_type& log) {
    log_text(log, Tervok_Platform::loglevel::info);
}
template <container_context context_type>
void log_warning(context_type& /*context*/, const ECOA::log_type& log) {
    log_text(log, Tervok_Platform::loglevel::warning);
}
/// Raising an error only logs it; the caller carries on.
template <container_context context_type>
void raise_error(context_type& /*context*/, const ECOA::log_type& log) {
    log_text(log, Tervok_Platform::loglevel::error);
}
template <container_context context_type>
void raise_fatal_error(context_type& /*context*/, const ECOA::log_type& log) {
    log_text(log, Tervok_Platform::loglevel::error);
}

/// The wall-clock reading itself, not a time since start.
template <container_context context_type>
void get_relative_local_time(context_type& /*context*/, ECOA::hr_time_type& relative_local_time) {
    relative_local_time = Tervok_Platform::clock<ECOA::hr_time_type>();
}
template <container_context context_type>
void get_utc_time(context_type& /*context*/, ECOA::global_time_type& utc_time,
                  ECOA::return_status_type& status) {
    utc_time = Tervok_Platform::clock<ECOA::global_time_type>();
    status = ECOA::return_status_type_ok;
}
/// Same reading as UTC time, taken afresh.
template <container_context context_type>
void get_absolute_system_time(context_type& /*context*/,
                              ECOA::global_time_type& absolute_system_time,
                              ECOA::return_status_type& status) {
    absolute_system_time = Tervok_Platform::clock<ECOA::global_time_type>();
    status = ECOA::return_status_type_ok;
}

template <container_context context_type>
void get_relative_local_time_resolution(context_type& /*context*/,
                                        ECOA::duration_type& relative_local_time_resolution) {
    relative_local_time_resolution = service_resolution;
}
template <container_context context_type>
void get_utc_time_resolution(context_type& /*context*/, ECOA::duration_type& utc_time_resolution) {
    utc_time_resolution = service_resolution;
}
template <container_context context_type>
void get_absolute_system_time_resolution(context_type& /*context*/,
                                         ECOA::duration_type& absolute_system_time_resolution) {
    absolute_system_time_resolution = service_resolution;
}

} // namespace Container_Services
