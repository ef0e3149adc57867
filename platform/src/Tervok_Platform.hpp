// The platform: starts and drives both modules on a 50 ms grid, carries every request, response
// and event between them, and offers the containers its log and clock services.
#pragma once

#include "output/include/ECOA.hpp"
#include "output/include/Location.hpp"
#include "platform/src/ECOA_Platform.hpp"

#include <cstdint>
#include <string_view>

namespace Tervok_Platform {

// Platform-context records, reached from a module context through platform_hook. Whoever holds
// only the hook accesses them as volatile objects, so every read and write goes to memory.
struct TervokMain_MODIMPL_PlatformContext {
    ECOA_Platform::module_states_type modulestate;
    ECOA_Platform::module_states_type tickerstate;
};
struct TervokIF_MODIMPL_PlatformContext {
    ECOA_Platform::module_states_type modulestate;
    ECOA::boolean_8_type ioserviceavailable;
};

/// Tick period of the steering module.
inline constexpr std::int64_t period_nanoseconds = 50'000'000;

// --- Executive --------------------------------------------------------------------------------

/// Start-up, then one pass of the loop after another; never returns.
[[noreturn]] void main();
/// The start-up sequence: reads T0, sets up the four platform records, then initialises and
/// starts both modules and the ticker.
void start_up();
/// One pass of the loop: a tick when the ticker runs, then a sleep to the next grid point.
void run_pass();

// --- Message routing --------------------------------------------------------------------------
// One response slot per operation holds the latest response posted. A get with an identifier
// other than the slot's yields return_status_type_invalid_handle and a zero value.

void getposn_request_send(ECOA::unsigned_32_type id);
void getposn_response_post(ECOA::unsigned_32_type id, const Location::location& acposn,
                           ECOA::return_status_type status);
void getposn_response_get(ECOA::unsigned_32_type id, Location::location& acposn,
                          ECOA::return_status_type& status);

void getalt_request_send(ECOA::unsigned_32_type id);
void getalt_response_post(ECOA::unsigned_32_type id, ECOA::signed_32_type acalt,
                          ECOA::return_status_type status);
void getalt_response_get(ECOA::unsigned_32_type id, ECOA::signed_32_type& acalt,
                         ECOA::return_status_type& status);

void getspeed_request_send(ECOA::unsigned_32_type id);
void getspeed_response_post(ECOA::unsigned_32_type id, ECOA::signed_32_type acspeed,
                            ECOA::return_status_type status);
void getspeed_response_get(ECOA::unsigned_32_type id, ECOA::signed_32_type& acspeed,
                           ECOA::return_status_type& status);

void getwaypoint_request_send(ECOA::unsigned_32_type id);
void getwaypoint_response_post(ECOA::unsigned_32_type id, const Location::location& wp,
                               ECOA::return_status_type status);
void getwaypoint_response_get(ECOA::unsigned_32_type id, Location::location& wp,
                              ECOA::return_status_type& status);

/// Delivers the steering demand to the I/O module.
void putsteer_send(ECOA::signed_32_type steer);

// --- Log and clock services -------------------------------------------------------------------

enum class loglevel : std::uint8_t { info = 0, trace = 1, debug = 2, warning = 3, error = 4 };

/// Resolution of the platform's clock, published for the containers: their resolution operations
/// report it (Container_Services::service_resolution).
inline constexpr ECOA::duration_type clockresolution{.seconds = 0, .nanoseconds = 10'000'000};

/// Reads the wall clock into an ECOA time record. The two forms differ only in their result
/// type, so the record type is the template argument: clock<ECOA::hr_time_type>() or
/// clock<ECOA::global_time_type>(). A reading outside the record's range is a fatal range error.
template <typename time_record>
time_record clock() = delete;
template <>
ECOA::hr_time_type clock<ECOA::hr_time_type>();
template <>
ECOA::global_time_type clock<ECOA::global_time_type>();

/// Writes " seconds: nanoseconds:LEVEL:msg" and a line feed to standard output, in one write
/// when msg is no longer than a log record's text (255 characters). msg is written whole whatever
/// msglen says; a level outside the five is fatal invalid data, a failed write a fatal device
/// error.
void log(std::string_view msg, ECOA::log_elements_index_type msglen, loglevel level);

} // namespace Tervok_Platform
