// The I/O module's container: the server side of the four request-response operations and the
// common service operations.
#pragma once

#include "output/include/ECOA.hpp"
#include "output/include/Location.hpp"

namespace TervokIF_MODIMPL_Container {

struct context_type {
    void* platform_hook; ///< the module's platform-context record
};

// --- Messaging: each answer goes out under the identifier its request came with. ------------

/// Answers position request id; status is always return_status_type_ok.
void getposn_response_send(context_type& context, ECOA::unsigned_32_type id,
                           const Location::location& acposn, ECOA::return_status_type& status);
/// Answers altitude request id; status is always return_status_type_ok.
void getalt_response_send(context_type& context, ECOA::unsigned_32_type id,
                          ECOA::signed_32_type acalt, ECOA::return_status_type& status);
/// Answers speed request id; status is always return_status_type_ok.
void getspeed_response_send(context_type& context, ECOA::unsigned_32_type id,
                            ECOA::signed_32_type acspeed, ECOA::return_status_type& status);
/// Answers waypoint request id; status is always return_status_type_ok.
void getwaypoint_response_send(context_type& context, ECOA::unsigned_32_type id,
                               const Location::location& wp, ECOA::return_status_type& status);

// --- Service operations ----------------------------------------------------------------------
#include "platform/src/Container_Service_Operations.hpp"

} // namespace TervokIF_MODIMPL_Container
