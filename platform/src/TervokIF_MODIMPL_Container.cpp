#include "platform/src/TervokIF_MODIMPL_Container.hpp"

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

} // namespace TervokIF_MODIMPL_Container
