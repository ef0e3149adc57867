// The one definition of each service operation: each container's source includes this inside its
// own namespace, after Container_Services.hpp, for its own context_type. Logging goes through
// the log-record check to the platform's log; times are fresh readings of the platform's clock;
// resolutions are fixed, neither read from the platform nor asked of the host.

void log_trace(context_type& /*context*/, const ECOA::log_type& log) {
    Container_Services::log_record(log, Tervok_Platform::loglevel::info);
}
void log_debug(context_type& /*context*/, const ECOA::log_type& log) {
    Container_Services::log_record(log, Tervok_Platform::loglevel::debug);
}
void log_info(context_type& /*context*/, const ECOA::log_type& log) {
    Container_Services::log_record(log, Tervok_Platform::loglevel::info);
}
void log_warning(context_type& /*context*/, const ECOA::log_type& log) {
    Container_Services::log_record(log, Tervok_Platform::loglevel::warning);
}
void raise_error(context_type& /*context*/, const ECOA::log_type& log) {
    Container_Services::log_record(log, Tervok_Platform::loglevel::error);
}
void raise_fatal_error(context_type& /*context*/, const ECOA::log_type& log) {
    Container_Services::log_record(log, Tervok_Platform::loglevel::error);
}

void get_relative_local_time(context_type& /*context*/, ECOA::hr_time_type& relative_local_time) {
    relative_local_time = Tervok_Platform::clock<ECOA::hr_time_type>();
}
void get_utc_time(context_type& /*context*/, ECOA::global_time_type& utc_time,
                  ECOA::return_status_type& status) {
    utc_time = Tervok_Platform::clock<ECOA::global_time_type>();
    status = ECOA::return_status_type_ok;
}
void get_absolute_system_time(context_type& /*context*/,
                              ECOA::global_time_type& absolute_system_time,
                              ECOA::return_status_type& status) {
    absolute_system_time = Tervok_Platform::clock<ECOA::global_time_type>();
    status = ECOA::return_status_type_ok;
}

void get_relative_local_time_resolution(context_type& /*context*/,
                                        ECOA::duration_type& relative_local_time_resolution) {
    relative_local_time_resolution = Container_Services::service_resolution;
}
void get_utc_time_resolution(context_type& /*context*/, ECOA::duration_type& utc_time_resolution) {
    utc_time_resolution = Container_Services::service_resolution;
}
void get_absolute_system_time_resolution(context_type& /*context*/,
                                         ECOA::duration_type& absolute_system_time_resolution) {
    absolute_system_time_resolution = Container_Services::service_resolution;
}
