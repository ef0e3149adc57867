// I/O module code as the walls see it; see probe_steering.cpp.
#include "4-ComponentImplementations/TervokIF/TervokIF_MODIMPL/TervokIF_MODIMPL.hpp"
#include "platform/src/Module_Host.hpp"
#if defined(PROBE_io_includes_services)
#include "platform/src/Container_Services.hpp"
#endif
#if defined(PROBE_io_includes_other_module)
#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL.hpp"
#endif
#if defined(PROBE_io_includes_steering_container)
#include "platform/src/TervokMain_MODIMPL_Container.hpp"
#endif
#if defined(PROBE_io_declares_steering_container)
namespace TervokMain_MODIMPL_Container { // the steering module's container, declared here
// The parameter is the I/O module's own context type, so the call below can pass the context it
// already has and no type error stands in for the refusal.
void putsteer_send(TervokIF_MODIMPL_Container::context_type& context, ECOA::signed_32_type steer);
}
#endif
#if defined(PROBE_io_declares_platform)
namespace Tervok_Platform { // declared here, past every header's wall
// Repeats the signature by hand so that the call below gets past the compiler without the platform
// header. The object file then carries an undefined reference to this function, which a check on
// symbols can find.
void getposn_response_post(ECOA::unsigned_32_type id, const Location::location& acposn,
                           ECOA::return_status_type status);
}
#endif

void io_module_code(TervokIF_MODIMPL_Container::context_type& context) {
    ECOA::return_status_type status = ECOA::return_status_type_ok;
    TervokIF_MODIMPL_Container::getalt_response_send(context, 1, 0, status);
#if defined(PROBE_io_calls_routing)
    // No declaration in this file covers this function; the one written by hand above is for
    // getposn_response_post and depends on another macro.
    Tervok_Platform::getalt_response_post(1, 0, status); // past the container
#endif
#if defined(PROBE_io_declares_platform)
    Tervok_Platform::getposn_response_post(1, {.latitude = 0, .longitude = 0}, status);
#endif
#if defined(PROBE_io_declares_steering_container)
    TervokMain_MODIMPL_Container::putsteer_send(context, 0);
#endif
#if defined(PROBE_io_calls_fatal_error)
    Fatal_Error::raise(Fatal_Error::kind::range, "past the door"); // the door has range_error
#endif
}
