// Spy in place of the I/O module, with every entry point of the real one: answers requests as
// the plan says, through the platform's routing directly so that any status can be posted.
#include "4-ComponentImplementations/TervokIF/TervokIF_MODIMPL/TervokIF_MODIMPL.hpp"
#include "platform/src/Tervok_Platform.hpp"
#include "tests/spy/Spy.hpp"

namespace TervokIF_MODIMPL {

using TervokIF_MODIMPL_Container::context_type;

namespace {

template <typename value_type, typename post_type>
void answer(std::size_t operation, ECOA::unsigned_32_type id, const value_type& value,
            post_type post) {
    switch (Spy::plan.answers.at(operation)) {
    case Spy::answer::echo:
        post(id, value, Spy::plan.status);
        break;
    case Spy::answer::other_id:
        post(id + 1000, value, Spy::plan.status);
        break;
    case Spy::answer::none:
        break;
    }
}

} // namespace

void initialize_received(context_type& context) {
    Spy::see_io_hook(context.platform_hook);
    Spy::record(Spy::entry::io_initialize);
}

void start_received(context_type& /*context*/) { Spy::record(Spy::entry::io_start); }
void stop_received(context_type& /*context*/) { Spy::record(Spy::entry::io_stop); }
void shutdown_received(context_type& /*context*/) { Spy::record(Spy::entry::io_shutdown); }

void getposn_request_received(context_type& /*context*/, ECOA::unsigned_32_type id) {
    Spy::record(Spy::entry::getposn, id);
    answer(0, id, Spy::plan.position, Tervok_Platform::getposn_response_post);
}

void getalt_request_received(context_type& /*context*/, ECOA::unsigned_32_type id) {
    Spy::record(Spy::entry::getalt, id);
    answer(1, id, Spy::plan.altitude, Tervok_Platform::getalt_response_post);
}

void getspeed_request_received(context_type& /*context*/, ECOA::unsigned_32_type id) {
    Spy::record(Spy::entry::getspeed, id);
    answer(2, id, Spy::plan.speed, Tervok_Platform::getspeed_response_post);
}

void getwaypoint_request_received(context_type& /*context*/, ECOA::unsigned_32_type id) {
    Spy::record(Spy::entry::getwaypoint, id);
    answer(3, id, Spy::plan.waypoint, Tervok_Platform::getwaypoint_response_post);
}

void putsteer_received(context_type& /*context*/, ECOA::signed_32_type steer) {
    Spy::record(Spy::entry::putsteer, 0, steer);
}

} // namespace TervokIF_MODIMPL
