#include "platform/src/TervokMain_MODIMPL_Container.hpp"

#include "platform/src/Container_Services.hpp" // NOLINT(misc-include-cleaner): for the .ipp
#include "platform/src/Request_Identifiers.hpp"
#include "platform/src/Tervok_Platform.hpp"

namespace TervokMain_MODIMPL_Container {

ECOA::unsigned_32_type getposn_id = 0;
ECOA::unsigned_32_type getalt_id = 0;
ECOA::unsigned_32_type getspeed_id = 0;
ECOA::unsigned_32_type getwaypoint_id = 0;

namespace {

// The whole exchange is nested calls on one thread: when the send returns, the server has
// answered (or not) and the slot can be read back at once, without waiting or retrying.
template <auto request_send, auto response_get, typename value_type>
void request_sync(ECOA::unsigned_32_type& counter, value_type& value,
                  ECOA::return_status_type& status) {
    ++counter; // unsigned arithmetic: 4294967295 is followed by 0
    const ECOA::unsigned_32_type id = counter;
    request_send(id);
    response_get(id, value, status);
}

} // namespace

void getposn_request_sync(context_type& /*context*/, Location::location& acposn,
                          ECOA::return_status_type& status) {
    request_sync<Tervok_Platform::getposn_request_send, Tervok_Platform::getposn_response_get>(
        getposn_id, acposn, status);
}

void getalt_request_sync(context_type& /*context*/, ECOA::signed_32_type& acalt,
                         ECOA::return_status_type& status) {
    request_sync<Tervok_Platform::getalt_request_send, Tervok_Platform::getalt_response_get>(
        getalt_id, acalt, status);
}

void getspeed_request_sync(context_type& /*context*/, ECOA::signed_32_type& acspeed,
                           ECOA::return_status_type& status) {
    request_sync<Tervok_Platform::getspeed_request_send, Tervok_Platform::getspeed_response_get>(
        getspeed_id, acspeed, status);
}

void getwaypoint_request_sync(context_type& /*context*/, Location::location& wp,
                              ECOA::return_status_type& status) {
    request_sync<Tervok_Platform::getwaypoint_request_send,
                 Tervok_Platform::getwaypoint_response_get>(getwaypoint_id, wp, status);
}

void putsteer_send(context_type& /*context*/, ECOA::signed_32_type steer) {
    Tervok_Platform::putsteer_send(steer);
}

#include "platform/src/Container_Service_Operations.ipp"

} // namespace TervokMain_MODIMPL_Container
