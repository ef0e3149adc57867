#include "platform/src/TervokIF_MODIMPL_Container.hpp"

#include "platform/src/Container_Services.hpp"
#include "platform/src/Tervok_Platform.hpp"

namespace TervokIF_MODIMPL_Container {

// The server keeps no identifiers of its own: each answer goes out under the identifier that
// came with its request, always with status ok.

void getposn_response_send(context_type& /*context*/, ECOA::unsigned_32_type id,
                           const Location::location& acposn, ECOA::return_status_type& status) {
    Tervok_Platform::getposn_response_post(id, acposn, ECOA::return_status_type_ok);
    status = ECOA::return_status_type_ok;
}

void getalt_response_send(context_type& /*context*/, ECOA::unsigned_32_type id,
                          ECOA::signed_32_type acalt, ECOA::return_status_type& status) {
    Tervok_Platform::getalt_response_post(id, acalt, ECOA::return_status_type_ok);
    status = ECOA::return_status_type_ok;
}

void getspeed_response_send(context_type& /*context*/, ECOA::unsigned_32_type id,
                            ECOA::signed_32_type acspeed, ECOA::return_status_type& status) {
    Tervok_Platform::getspeed_response_post(id, acspeed, ECOA::return_status_type_ok);
    status = ECOA::return_status_type_ok;
}

void getwaypoint_response_send(context_type& /*context*/, ECOA::unsigned_32_type id,
                               const Location::location& wp, ECOA::return_status_type& status) {
    Tervok_Platform::getwaypoint_response_post(id, wp, ECOA::return_status_type_ok);
    status = ECOA::return_status_type_ok;
}

// --- Service operations: the shared work is Container_Services'. --------------------------

void log_trace(context_type& /*context*/, const ECOA::log_type& log) {
    Container_Services::log_trace(log);
}
void log_debug(context_type& /*context*/, const ECOA::log_type& log) {
    Container_Services::log_debug(log);
}
void log_info(context_type& /*context*/, const ECOA::log_type& log) {
    Container_Services::log_info(log);
}
void log_warning(context_type& /*context*/, const ECOA::log_type& log) {
    Container_Services::log_warning(log);
}
void raise_error(context_type& /*context*/, const ECOA::log_type& log) {
    Container_Services::raise_error(log);
}
void raise_fatal_error(context_type& /*context*/, const ECOA::log_type& log) {
    Container_Services::raise_fatal_error(log);
}

void get_relative_local_time(context_type& /*context*/, ECOA::hr_time_type& relative_local_time) {
    relative_local_time = Container_Services::relative_local_time();
}
void get_utc_time(context_type& /*context*/, ECOA::global_time_type& utc_time,
                  ECOA::return_status_type& status) {
    utc_time = Container_Services::global_time();
    status = ECOA::return_status_type_ok;
}
void get_absolute_system_time(context_type& /*context*/,
                              ECOA::global_time_type& absolute_system_time,
                              ECOA::return_status_type& status) {
    absolute_system_time = Container_Services::global_time();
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

} // namespace TervokIF_MODIMPL_Container
