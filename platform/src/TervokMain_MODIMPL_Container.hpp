// The steering module's container: the client side of the four request-response operations, the
// sending side of the steering-demand event, and the common service operations.
#pragma once

#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL_User_Context.hpp"
#include "output/include/ECOA.hpp"
#include "output/include/Location.hpp"
#include "platform/src/Container_Services.hpp"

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

/// Asks the I/O module for the position and waits for the answer.
void getposn_request_sync(context_type& context, Location::location& acposn,
                          ECOA::return_status_type& status);
/// Asks the I/O module for the altitude and waits for the answer.
void getalt_request_sync(context_type& context, ECOA::signed_32_type& acalt,
                         ECOA::return_status_type& status);
/// Asks the I/O module for the speed and waits for the answer.
void getspeed_request_sync(context_type& context, ECOA::signed_32_type& acspeed,
                           ECOA::return_status_type& status);
/// Asks the I/O module for the next waypoint and waits for the answer.
void getwaypoint_request_sync(context_type& context, Location::location& wp,
                              ECOA::return_status_type& status);
/// Sends the steering demand to the I/O module.
void putsteer_send(context_type& context, ECOA::signed_32_type steer);

using namespace Container_Services; // NOLINT(google-build-using-namespace): the shared services

} // namespace TervokMain_MODIMPL_Container
