// The steering module's container: the client side of the four request-response operations, the
// sending side of the steering-demand event, and the common service operations.
#pragma once

#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL_User_Context.hpp"
#include "output/include/ECOA.hpp"
#include "output/include/Location.hpp"

namespace TervokMain_MODIMPL_Container {

struct context_type {
    void* platform_hook; ///< the module's platform-context record
    TervokMain_MODIMPL_User_Context::user_context_type user_context;
};

// One request-identifier counter per operation, for the whole program; each request adds one
// (modulo 2^32) before it goes out, so the first carries 1. Visible so that tests can start a
// counter next to its wrap.
extern ECOA::unsigned_32_type getposn_id;
extern ECOA::unsigned_32_type getalt_id;
extern ECOA::unsigned_32_type getspeed_id;
extern ECOA::unsigned_32_type getwaypoint_id;

// --- Messaging: a request is answered by nested calls before its operation returns. ---------

/// Asks the I/O module for the position; value and status are its answer.
void getposn_request_sync(context_type& context, Location::location& acposn,
                          ECOA::return_status_type& status);
/// Asks the I/O module for the altitude; value and status are its answer.
void getalt_request_sync(context_type& context, ECOA::signed_32_type& acalt,
                         ECOA::return_status_type& status);
/// Asks the I/O module for the speed; value and status are its answer.
void getspeed_request_sync(context_type& context, ECOA::signed_32_type& acspeed,
                           ECOA::return_status_type& status);
/// Asks the I/O module for the next waypoint; value and status are its answer.
void getwaypoint_request_sync(context_type& context, Location::location& wp,
                              ECOA::return_status_type& status);
/// Sends the steering demand to the I/O module.
void putsteer_send(context_type& context, ECOA::signed_32_type steer);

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

} // namespace TervokMain_MODIMPL_Container
