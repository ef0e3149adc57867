// The I/O module's container: the server side of the four request-response operations and the
// common service operations.
#pragma once

#include "output/include/ECOA.hpp"
#include "output/include/Location.hpp"
#include "platform/src/Container_Services.hpp"

namespace TervokIF_MODIMPL_Container {

struct context_type {
    void* platform_hook; ///< the module's platform-context record
};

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

using namespace Container_Services; // NOLINT(google-build-using-namespace): the shared services

} // namespace TervokIF_MODIMPL_Container
