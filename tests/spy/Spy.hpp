// Spy modules for platform tests: linked in place of the real modules (tests/CMakeLists.txt names
// which), they define every entry point the real ones do, log each call in order with the states
// they found through their platform hooks and the progress lines written before it, and act as
// the test's plan says (time spent, answers given).
#pragma once

#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL_User_Context.hpp"
#include "output/include/ECOA.hpp"
#include "output/include/Location.hpp"
#include "platform/host/Host.hpp"
#include "platform/src/Tervok_Platform.hpp"

#include <array>
#include <cstddef>
#include <span>

namespace Spy {

enum class entry {
    steering_initialize,
    steering_start,
    steering_stop,
    steering_shutdown,
    steering_tick,
    io_initialize,
    io_start,
    io_stop,
    io_shutdown,
    getposn,
    getalt,
    getspeed,
    getwaypoint,
    putsteer,
};

/// States as a module finds them through the hooks; a hook not yet seen reads as 99.
struct states {
    ECOA_Platform::module_states_type steering;
    ECOA_Platform::module_states_type ticker;
    ECOA_Platform::module_states_type io;
    ECOA::boolean_8_type ioserviceavailable;
    bool operator==(const states&) const = default;
};

struct call {
    entry which;
    Host::nanoseconds at;
    states seen;
    TervokMain_MODIMPL_User_Context::user_context_type user_context; ///< steering calls only
    ECOA::unsigned_32_type id;                                       ///< request calls only
    ECOA::signed_32_type steer;                                      ///< putsteer only
    std::size_t writes_before; ///< writes to standard output made before this call
};

enum class answer { echo, other_id, none };

struct plan_type {
    Host::nanoseconds initialize_duration = 0;         ///< spent in steering initialize
    std::array<Host::nanoseconds, 32> tick_duration{}; ///< spent in tick k
    int ticker_ready_after_tick = -1; ///< this tick sets the ticker READY through its hook
    std::array<answer, 4> answers{};  ///< per operation: getposn, getalt, getspeed, getwaypoint
    ECOA::return_status_type status = ECOA::return_status_type_ok;
    Location::location position{.latitude = 5, .longitude = -6};
    ECOA::signed_32_type altitude = 700;
    ECOA::signed_32_type speed = 80;
    Location::location waypoint{.latitude = -9, .longitude = 10};
};

extern plan_type plan;

void reset();
std::span<const call> calls();
/// Sets the ticker state through the steering hook, as a module holding only its context would.
void set_ticker(ECOA_Platform::module_states_type state);
/// The ticker state as the steering hook shows it.
ECOA_Platform::module_states_type ticker();
/// The steering hook the platform handed to initialize_received.
void* steering_hook();

// Shared by the spy translation units.
void record(entry which, ECOA::unsigned_32_type id = 0, ECOA::signed_32_type steer = 0,
            const TervokMain_MODIMPL_User_Context::user_context_type* user_context = nullptr);
void see_steering_hook(void* hook);
void see_io_hook(void* hook);
int ticks_seen();

} // namespace Spy
