#include "platform/src/TervokIF_MODIMPL_Container.hpp"

#include "platform/src/Container_Services.hpp" // NOLINT(misc-include-cleaner): for the .ipp
#include "platform/src/Tervok_Platform.hpp"

namespace TervokIF_MODIMPL_Container {

namespace {

// The server keeps no identifiers of its own: the answer is posted under the identifier that
// came with its request, always with status ok, and ok is what the send reports.
template <auto response_post, typename value_type>
void response_send(ECOA::unsigned_32_type id, const value_type& value,
                   ECOA::return_status_type& status) {
    response_post(id, value, ECOA::return_status_type_ok);
    status = ECOA::return_status_type_ok;
}

} // namespace

void getposn_response_send(context_type& /*context*/, ECOA::unsigned_32_type id,
                           const Location::location& acposn, ECOA::return_status_type& status) {
    response_send<Tervok_Platform::getposn_response_post>(id, acposn, status);
}

void getalt_response_send(context_type& /*context*/, ECOA::unsigned_32_type id,
                          ECOA::signed_32_type acalt, ECOA::return_status_type& status) {
    response_send<Tervok_Platform::getalt_response_post>(id, acalt, status);
}

void getspeed_response_send(context_type& /*context*/, ECOA::unsigned_32_type id,
                            ECOA::signed_32_type acspeed, ECOA::return_status_type& status) {
    response_send<Tervok_Platform::getspeed_response_post>(id, acspeed, status);
}

void getwaypoint_response_send(context_type& /*context*/, ECOA::unsigned_32_type id,
                               const Location::location& wp, ECOA::return_status_type& status) {
    response_send<Tervok_Platform::getwaypoint_response_post>(id, wp, status);
}

#include "platform/src/Container_Service_Operations.ipp"

} // namespace TervokIF_MODIMPL_Container
