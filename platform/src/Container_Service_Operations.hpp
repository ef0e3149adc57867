// The twelve service operations every container offers, declared once: each container's header
// includes this inside its own namespace, after its context_type, so that each gets the family
// over its own context record and no other. Each operation takes the context first and hands it
// back untouched. Included only there, so it has no include guard and includes nothing.
// NOLINTBEGIN(readability-*): a fragment of the including namespace, not a header of its own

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

// NOLINTEND(readability-*)
