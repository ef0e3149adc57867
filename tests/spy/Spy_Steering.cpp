// Spy in place of the steering module: every entry point of the real one.
#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL.hpp"
#include "tests/Host_Double.hpp"
#include "tests/spy/Spy.hpp"

namespace TervokMain_MODIMPL {

using TervokMain_MODIMPL_Container::context_type;

// The hook is stored first so that the record below already reads real steering states. The record
// also copies the user context before it is overwritten, so the log shows what was passed in, and
// 11, 22, 33 and 44 can show up only in later calls.
void initialize_received(context_type& context) {
    Spy::see_steering_hook(context.platform_hook);
    Spy::record(Spy::entry::steering_initialize, 0, 0, &context.user_context);
    context.user_context = {
        .acposn = {.latitude = 11, .longitude = 22}, .acalt = 33, .acspeed = 44};
    Host_Double::advance(Spy::plan.initialize_duration);
}

void start_received(context_type& context) {
    Spy::record(Spy::entry::steering_start, 0, 0, &context.user_context);
}

void stop_received(context_type& context) {
    Spy::record(Spy::entry::steering_stop, 0, 0, &context.user_context);
}

void shutdown_received(context_type& context) {
    Spy::record(Spy::entry::steering_shutdown, 0, 0, &context.user_context);
}

void tick_received(context_type& context) {
    // Read before record raises the count, so the first tick is number 0 and takes
    // tick_duration[0]. The default ticker_ready_after_tick of -1 matches no tick. The array has
    // 32 entries, so at() throws on tick 32.
    const int tick = Spy::ticks_seen();
    Spy::record(Spy::entry::steering_tick, 0, 0, &context.user_context);
    Host_Double::advance(Spy::plan.tick_duration.at(static_cast<std::size_t>(tick)));
    if (tick == Spy::plan.ticker_ready_after_tick) {
        Spy::set_ticker(ECOA_Platform::module_states_type_ready);
    }
}

} // namespace TervokMain_MODIMPL
