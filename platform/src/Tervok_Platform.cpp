#include "platform/src/Tervok_Platform.hpp"

#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL.hpp"
#include "4-ComponentImplementations/TervokIF/TervokIF_MODIMPL/TervokIF_MODIMPL.hpp"
#include "platform/host/Host.hpp"
#include "platform/src/Decimal_Image.hpp"
#include "platform/src/ECOA_Platform.hpp"
#include "platform/src/Fatal_Error.hpp"
#include "platform/src/TervokIF_MODIMPL_Container.hpp"
#include "platform/src/TervokMain_MODIMPL_Container.hpp"
#include "platform/src/Ticker.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <ctime>
#include <string_view>

namespace Tervok_Platform {

namespace {

using ECOA_Platform::module_states_type_idle;
using ECOA_Platform::module_states_type_ready;
using ECOA_Platform::module_states_type_running;

// --- Executive state: static, zero-filled at load, private to the platform. ---------------------

TervokMain_MODIMPL_Container::context_type TervokMain_MODIMPL_Context;
TervokIF_MODIMPL_Container::context_type TervokIF_MODIMPL_Context;
TervokMain_MODIMPL_PlatformContext TervokMain_MODIMPL_PContext;
TervokIF_MODIMPL_PlatformContext TervokIF_MODIMPL_PContext;

Host::nanoseconds nexttime; ///< monotonic nanoseconds of the next grid point

// A module may change these records through its hook while the platform holds them by name, so
// both paths go through volatile glvalues and every access reaches memory.
volatile TervokMain_MODIMPL_PlatformContext& steering_pcontext() {
    return TervokMain_MODIMPL_PContext;
}
volatile TervokIF_MODIMPL_PlatformContext& io_pcontext() { return TervokIF_MODIMPL_PContext; }

volatile TervokMain_MODIMPL_PlatformContext&
hooked_pcontext(const TervokMain_MODIMPL_Container::context_type& context) {
    return *static_cast<volatile TervokMain_MODIMPL_PlatformContext*>(context.platform_hook);
}

Host::nanoseconds monotonic_now() {
    Host::nanoseconds now = 0;
    if (const int error = Host::monotonic_now(now); error != 0) {
        Fatal_Error::raise(Fatal_Error::kind::host_clock, "read of the monotonic clock", error);
    }
    return now;
}

// --- Response slots ---------------------------------------------------------------------------

template <typename value_type>
struct response_slot {
    value_type value;
    ECOA::unsigned_32_type id;
    ECOA::return_status_type status;
};

response_slot<Location::location> getposn_slot;
response_slot<ECOA::signed_32_type> getalt_slot;
response_slot<ECOA::signed_32_type> getspeed_slot;
response_slot<Location::location> getwaypoint_slot;

template <typename value_type>
void post(response_slot<value_type>& slot, ECOA::unsigned_32_type id, const value_type& value,
          ECOA::return_status_type status) {
    slot.value = value;
    slot.status = status;
    slot.id = id;
}

// On a mismatch the caller gets a zero value, never a stale response of another request.
template <typename value_type>
void get(const response_slot<value_type>& slot, ECOA::unsigned_32_type id, value_type& value,
         ECOA::return_status_type& status) {
    if (id == slot.id) {
        value = slot.value;
        status = slot.status;
    } else {
        value = value_type{};
        status = ECOA::return_status_type_invalid_handle;
    }
}

// --- Clock and log ----------------------------------------------------------------------------

template <typename time_record>
time_record read_wall_clock() {
    timespec reading{};
    if (const int error = Host::wall_clock(reading); error != 0) {
        // The record is unsettled after a failed call; a time stamp made of it would be garbage.
        Fatal_Error::raise(Fatal_Error::kind::host_clock, "read of the real-time clock", error);
    }
    if (!ECOA::fits_seconds_type(reading.tv_sec)) {
        Fatal_Error::raise(Fatal_Error::kind::range, "clock seconds outside 0 .. 4294967295");
    }
    if (!ECOA::fits_nanoseconds_type(reading.tv_nsec)) {
        Fatal_Error::raise(Fatal_Error::kind::range, "clock nanoseconds outside 0 .. 999999999");
    }
    return {.seconds = static_cast<ECOA::seconds_type>(reading.tv_sec),
            .nanoseconds = static_cast<ECOA::nanoseconds_type>(reading.tv_nsec)};
}

// The name of each of the five levels; empty for any other value, which log refuses.
constexpr std::string_view level_name(loglevel level) {
    switch (level) {
    case loglevel::info:
        return "INFO";
    case loglevel::trace:
        return "TRACE";
    case loglevel::debug:
        return "DEBUG";
    case loglevel::warning:
        return "WARNING";
    case loglevel::error:
        return "ERROR";
    }
    return {};
}

// " seconds: nanoseconds:LEVEL:" for any stamp the record types can hold, then the longest text
// a log record carries and the line feed.
constexpr std::size_t longest_level_name = 7;
static_assert(level_name(loglevel::warning).size() == longest_level_name);
constexpr std::size_t log_prefix_capacity =
    Decimal_Image::max_length + 1 + Decimal_Image::max_length + 1 + longest_level_name + 1;
constexpr std::size_t log_line_capacity =
    log_prefix_capacity + ECOA::log_elements_index_type_last + 1;

std::size_t log_prefix(const ECOA::hr_time_type& stamp, std::string_view name, char* prefix) {
    char* out = Decimal_Image::put(prefix, stamp.seconds);
    *out++ = ':';
    out = Decimal_Image::put(out, stamp.nanoseconds);
    *out++ = ':';
    out = std::ranges::copy(name, out).out;
    *out++ = ':';
    return static_cast<std::size_t>(out - prefix);
}

void write_log_piece(std::string_view piece) {
    if (const int error = Host::write_standard_output(piece); error != 0) {
        Fatal_Error::raise(Fatal_Error::kind::device, "write of a log line to standard output",
                           error);
    }
}

} // namespace

void initialize_ticker(const TervokMain_MODIMPL_Container::context_type& context) {
    hooked_pcontext(context).tickerstate = module_states_type_ready;
}
void start_ticker(const TervokMain_MODIMPL_Container::context_type& context) {
    hooked_pcontext(context).tickerstate = module_states_type_running;
}
void stop_ticker(const TervokMain_MODIMPL_Container::context_type& context) {
    hooked_pcontext(context).tickerstate = module_states_type_ready;
}
void shutdown_ticker(const TervokMain_MODIMPL_Container::context_type& context) {
    hooked_pcontext(context).tickerstate = module_states_type_idle;
}

// --- Executive --------------------------------------------------------------------------------

void start_up() {
    nexttime = monotonic_now(); // T0: start-up counts against the first period
    TervokMain_MODIMPL_Context.platform_hook = &TervokMain_MODIMPL_PContext;
    steering_pcontext().modulestate = module_states_type_idle;
    steering_pcontext().tickerstate = module_states_type_idle;
    TervokIF_MODIMPL_Context.platform_hook = &TervokIF_MODIMPL_PContext;
    io_pcontext().modulestate = module_states_type_idle;

    // A module's state is recorded only once its entry point has returned.
    TervokMain_MODIMPL::initialize_received(TervokMain_MODIMPL_Context);
    steering_pcontext().modulestate = module_states_type_ready;
    TervokIF_MODIMPL::initialize_received(TervokIF_MODIMPL_Context);
    io_pcontext().modulestate = module_states_type_ready;
    initialize_ticker(TervokMain_MODIMPL_Context);
    TervokMain_MODIMPL::start_received(TervokMain_MODIMPL_Context);
    steering_pcontext().modulestate = module_states_type_running;
    TervokIF_MODIMPL::start_received(TervokIF_MODIMPL_Context);
    io_pcontext().modulestate = module_states_type_running;
    start_ticker(TervokMain_MODIMPL_Context);
}

void run_pass() {
    if (steering_pcontext().tickerstate == module_states_type_running) {
        TervokMain_MODIMPL::tick_received(TervokMain_MODIMPL_Context);
    }
    // The deadline moves by exactly one period whatever the pass cost: late passes run back to
    // back until the loop is ahead of the grid again, and none is skipped. A deadline already
    // passed needs no sleep call, which would only return at once, so owed passes are cheap.
    nexttime += period_nanoseconds;
    if (monotonic_now() < nexttime) {
        if (const int error = Host::sleep_until(nexttime); error != 0) {
            Fatal_Error::raise(Fatal_Error::kind::host_clock, "sleep on the monotonic clock",
                               error);
        }
    }
}

void main() {
    start_up();
    for (;;) {
        run_pass();
    }
}

// --- Message routing --------------------------------------------------------------------------

void getposn_request_send(ECOA::unsigned_32_type id) {
    TervokIF_MODIMPL::getposn_request_received(TervokIF_MODIMPL_Context, id);
}
void getposn_response_post(ECOA::unsigned_32_type id, const Location::location& acposn,
                           ECOA::return_status_type status) {
    post(getposn_slot, id, acposn, status);
}
void getposn_response_get(ECOA::unsigned_32_type id, Location::location& acposn,
                          ECOA::return_status_type& status) {
    get(getposn_slot, id, acposn, status);
}

void getalt_request_send(ECOA::unsigned_32_type id) {
    TervokIF_MODIMPL::getalt_request_received(TervokIF_MODIMPL_Context, id);
}
void getalt_response_post(ECOA::unsigned_32_type id, ECOA::signed_32_type acalt,
                          ECOA::return_status_type status) {
    post(getalt_slot, id, acalt, status);
}
void getalt_response_get(ECOA::unsigned_32_type id, ECOA::signed_32_type& acalt,
                         ECOA::return_status_type& status) {
    get(getalt_slot, id, acalt, status);
}

void getspeed_request_send(ECOA::unsigned_32_type id) {
    TervokIF_MODIMPL::getspeed_request_received(TervokIF_MODIMPL_Context, id);
}
void getspeed_response_post(ECOA::unsigned_32_type id, ECOA::signed_32_type acspeed,
                            ECOA::return_status_type status) {
    post(getspeed_slot, id, acspeed, status);
}
void getspeed_response_get(ECOA::unsigned_32_type id, ECOA::signed_32_type& acspeed,
                           ECOA::return_status_type& status) {
    get(getspeed_slot, id, acspeed, status);
}

void getwaypoint_request_send(ECOA::unsigned_32_type id) {
    TervokIF_MODIMPL::getwaypoint_request_received(TervokIF_MODIMPL_Context, id);
}
void getwaypoint_response_post(ECOA::unsigned_32_type id, const Location::location& wp,
                               ECOA::return_status_type status) {
    post(getwaypoint_slot, id, wp, status);
}
void getwaypoint_response_get(ECOA::unsigned_32_type id, Location::location& wp,
                              ECOA::return_status_type& status) {
    get(getwaypoint_slot, id, wp, status);
}

void putsteer_send(ECOA::signed_32_type steer) {
    TervokIF_MODIMPL::putsteer_received(TervokIF_MODIMPL_Context, steer);
}

// --- Log and clock services -------------------------------------------------------------------

template <>
ECOA::hr_time_type clock<ECOA::hr_time_type>() {
    return read_wall_clock<ECOA::hr_time_type>();
}

template <>
ECOA::global_time_type clock<ECOA::global_time_type>() {
    return read_wall_clock<ECOA::global_time_type>();
}

void log(std::string_view msg, ECOA::log_elements_index_type /*msglen*/, loglevel level) {
    // The clock is read first so the stamp is the time of the call; the level check comes after
    // it, and nothing is written unless both are good.
    const ECOA::hr_time_type stamp = clock<ECOA::hr_time_type>();
    const std::string_view name = level_name(level);
    if (name.empty()) {
        Fatal_Error::raise(Fatal_Error::kind::invalid_data, "log level outside the five levels");
    }
    std::array<char, log_line_capacity> line; // NOLINT(*-member-init): written before it is read
    const std::size_t prefix_length = log_prefix(stamp, name, line.data());
    if (msg.size() <= ECOA::log_elements_index_type_last) {
        char* out = std::ranges::copy(msg, line.data() + prefix_length).out;
        *out++ = '\n';
        write_log_piece({line.data(), static_cast<std::size_t>(out - line.data())});
    } else {
        // Only a direct caller passes a message longer than a log record holds; it goes out in
        // pieces through the same whole-write loop.
        write_log_piece({line.data(), prefix_length});
        write_log_piece(msg);
        write_log_piece("\n");
    }
}

} // namespace Tervok_Platform
