/*
 * Keeps the log behind the spies: record appends one entry per call, stamped with the double's
 * time, the states read through the platform hooks and the count of output writes so far. The
 * hooks arrive through the see_ functions, and until then states read as 99. The plan is shared
 * state that a test fills after reset, since reset puts back its defaults.
 */
#include "tests/spy/Spy.hpp"

#include "tests/Host_Double.hpp"

namespace Spy {

namespace {

struct spy_state {
    std::array<call, 256> log{};
    std::size_t count = 0;
    volatile Tervok_Platform::TervokMain_MODIMPL_PlatformContext* steering_hook = nullptr;
    volatile Tervok_Platform::TervokIF_MODIMPL_PlatformContext* io_hook = nullptr;
    int ticks = 0;
};
spy_state state; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

constexpr ECOA_Platform::module_states_type unknown = 99;

states seen_now() {
    states seen{.steering = unknown, .ticker = unknown, .io = unknown, .ioserviceavailable = false};
    if (state.steering_hook != nullptr) {
        seen.steering = state.steering_hook->modulestate;
        seen.ticker = state.steering_hook->tickerstate;
    }
    if (state.io_hook != nullptr) {
        seen.io = state.io_hook->modulestate;
        seen.ioserviceavailable = state.io_hook->ioserviceavailable;
    }
    return seen;
}

} // namespace

plan_type plan; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

void reset() {
    // Old log entries stay in place but fall outside calls() once the count is zero, and record
    // overwrites each one whole.
    plan = plan_type{};
    // The hooks stay known: the platform records live for the whole process.
    state.count = 0;
    state.ticks = 0;
}

std::span<const call> calls() { return {state.log.data(), state.count}; }

// Needs the steering hook, so see_steering_hook must have run first; ticker() has the same
// precondition.
void set_ticker(ECOA_Platform::module_states_type ticker) {
    state.steering_hook->tickerstate = ticker;
}

ECOA_Platform::module_states_type ticker() { return state.steering_hook->tickerstate; }

void* steering_hook() {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast): the hook is an address, as handed out
    return const_cast<Tervok_Platform::TervokMain_MODIMPL_PlatformContext*>(state.steering_hook);
}

void record(entry which, ECOA::unsigned_32_type id, ECOA::signed_32_type steer,
            const TervokMain_MODIMPL_User_Context::user_context_type* user_context) {
    // The log holds 256 calls between resets; at() throws std::out_of_range on the next one,
    // before the count moves.
    call& made = state.log.at(state.count);
    ++state.count;
    made = {.which = which,
            .at = Host_Double::now(),
            .seen = seen_now(),
            .user_context = {},
            .id = id,
            .steer = steer,
            .writes_before = Host_Double::standard_output_writes()};
    if (user_context != nullptr) {
        made.user_context = *user_context;
    }
    if (which == entry::steering_tick) {
        ++state.ticks;
    }
}

void see_steering_hook(void* hook) {
    state.steering_hook =
        static_cast<volatile Tervok_Platform::TervokMain_MODIMPL_PlatformContext*>(hook);
}
void see_io_hook(void* hook) {
    state.io_hook = static_cast<volatile Tervok_Platform::TervokIF_MODIMPL_PlatformContext*>(hook);
}
int ticks_seen() { return state.ticks; }

} // namespace Spy
