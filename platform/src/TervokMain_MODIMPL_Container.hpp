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

// --- Service operations ----------------------------------------------------------------------
#include "platform/src/Container_Service_Operations.hpp"

} // namespace TervokMain_MODIMPL_Container
