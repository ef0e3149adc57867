// Steering module code as the walls see it, compiled and never linked by the boundary checks in
// tests/CMakeLists.txt (into objects, for the symbol walls). Without a PROBE_ macro it is what the
// module may write; each PROBE_ macro adds one reach past the module's door that the build must
// refuse.
#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL.hpp"
#include "platform/src/Module_Host.hpp"
#if defined(PROBE_steering_includes_host)
#include "platform/host/Host.hpp"
#endif
#if defined(PROBE_steering_includes_platform)
#include "platform/src/Tervok_Platform.hpp"
#endif
#if defined(PROBE_steering_includes_other_container) || defined(PROBE_context_into_other_container)
#include "platform/src/TervokIF_MODIMPL_Container.hpp"
#endif
#if defined(PROBE_steering_names_counter)
namespace TervokMain_MODIMPL_Container { // the container's request counter, declared here
extern ECOA::unsigned_32_type getposn_id;
}
#endif
#if defined(PROBE_steering_declares_platform)
namespace Tervok_Platform { // declared here, past every header's wall
void putsteer_send(ECOA::signed_32_type steer);
}
#endif

void steering_module_code(TervokMain_MODIMPL_Container::context_type& context) {
    const ECOA::log_type message{};
    TervokMain_MODIMPL_Container::log_info(context, message);
    TervokMain_MODIMPL_Container::putsteer_send(context, 0);
    Module_Host::write_standard_output("line\r", "write of a probe line");
#if defined(PROBE_steering_calls_routing)
    Tervok_Platform::putsteer_send(0); // past the container, straight into the routing
#endif
#if defined(PROBE_steering_declares_platform)
    Tervok_Platform::putsteer_send(0);
#endif
#if defined(PROBE_steering_names_counter)
    TervokMain_MODIMPL_Container::getposn_id = 0; // the container's own state
#endif
#if defined(PROBE_steering_calls_host)
    Host::exit(1); // past the door, into the host
#endif
#if defined(PROBE_context_into_other_container)
    TervokIF_MODIMPL_Container::log_info(context, message); // the I/O module's container
#endif
}
