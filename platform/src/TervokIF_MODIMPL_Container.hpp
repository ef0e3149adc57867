// The I/O module's container: the server side of the four request-response operations and the
// common service operations.
#pragma once

#include "output/include/ECOA.hpp"
#include "output/include/Location.hpp"

namespace TervokIF_MODIMPL_Container {

struct context_type {
    void* platform_hook; ///< the module's platform-context record
};

// --- Messaging -----------------------------------------------------------------------------

/// Answers position request id; status is always return_status_type_ok.
void getposn_response_send(context_type& context, ECOA::unsigned_32_type id,
                           const Location::location& acposn, ECOA::return_status_type& status);
/// Answers altitude request id.
void getalt_response_send(context_type& context, ECOA::unsigned_32_type id,
                          ECOA::signed_32_type acalt, ECOA::return_status_type& status);
/// Answers speed request id.
void getspeed_response_send(context_type& context, ECOA::unsigned_32_type id,
                            ECOA::signed_32_type acspeed, ECOA::return_status_type& status);
/// Answers waypoint request id.
void getwaypoint_response_send(context_type& context, ECOA::unsigned_32_type id,
                               const Location::location& wp, ECOA::return_status_type& status);

// --- Service operations: each takes the context first and hands it back untouched. ----------

/// Logs data[1] .. data[current_size] of log, printed as INFO: no operation logs at trace.
void log_trace(context_type& context, const ECOA::log_type& log);
/// Logs the text of log, printed as DEBUG.
void log_debug(context_type& context, const ECOA::log_type& log);
/// Logs the text of log, printed as INFO.
void log_info(context_type& context, const ECOA::log_type& log);
/// Logs the text of log, printed as WARNING.
void log_warning(context_type& context, const ECOA::log_type& log);
/// Logs the text of log, printed as ERROR; nothing else happens and the caller carries on.
void raise_error(context_type& context, const ECOA::log_type& log);
/// Logs the text of log, printed as ERROR, exactly as raise_error; the caller carries on.
void raise_fatal_error(context_type& context, const ECOA::log_type& log);
/// A fresh wall-clock reading (not a time since start); no status.
void get_relative_local_time(context_type& context, ECOA::hr_time_type& relative_local_time);
/// A fresh wall-clock reading as UTC; status is always return_status_type_ok.
void get_utc_time(context_type& context, ECOA::global_time_type& utc_time,
                  ECOA::return_status_type& status);
/// A fresh reading of the same clock as get_utc_time; status is always return_status_type_ok.
void get_absolute_system_time(context_type& context, ECOA::global_time_type& absolute_system_time,
                              ECOA::return_status_type& status);
/// 10 ms, whatever the host clock can do.
void get_relative_local_time_resolution(context_type& context,
                                        ECOA::duration_type& relative_local_time_resolution);
/// 10 ms, whatever the host clock can do.
void get_utc_time_resolution(context_type& context, ECOA::duration_type& utc_time_resolution);
/// 10 ms, whatever the host clock can do.
void get_absolute_system_time_resolution(context_type& context,
                                         ECOA::duration_type& absolute_system_time_resolution);

} // namespace TervokIF_MODIMPL_Container
