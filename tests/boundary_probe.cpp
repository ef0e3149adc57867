// Compiled, never linked, by the boundary checks in tests/CMakeLists.txt. Without a PROBE_ macro
// it is what a module may write; each PROBE_ macro adds one call that the build must refuse.
#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL.hpp"
#include "4-ComponentImplementations/TervokIF/TervokIF_MODIMPL/TervokIF_MODIMPL.hpp"

void steering_module_code(TervokMain_MODIMPL_Container::context_type& context) {
    const ECOA::log_type message{};
    TervokMain_MODIMPL_Container::log_info(context, message);
    TervokMain_MODIMPL_Container::putsteer_send(context, 0);
#if defined(PROBE_steering_calls_routing)
    Tervok_Platform::putsteer_send(0); // past the container, straight into the routing
#endif
#if defined(PROBE_context_into_other_container)
    TervokIF_MODIMPL_Container::log_info(context, message); // the I/O module's container
#endif
}

void io_module_code(TervokIF_MODIMPL_Container::context_type& context) {
    ECOA::return_status_type status = ECOA::return_status_type_ok;
    TervokIF_MODIMPL_Container::getalt_response_send(context, 1, 0, status);
#if defined(PROBE_io_calls_routing)
    Tervok_Platform::getalt_response_post(1, 0, status); // past the container
#endif
}
