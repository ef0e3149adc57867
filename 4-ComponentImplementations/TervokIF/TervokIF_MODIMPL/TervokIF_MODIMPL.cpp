/*
 * Answers requests for four quantities and accepts a steering demand. Each request handler passes
 * a device routine's outcome through one shared rule, which refreshes a stored value in lastgood
 * on success and otherwise leaves it, then sends the stored value under the request's identifier.
 * Locations go through readblocking and numbers through readadc. The store is global rather than
 * part of the context, and the lifecycle entry points leave it alone.
 */
#include "4-ComponentImplementations/TervokIF/TervokIF_MODIMPL/TervokIF_MODIMPL.hpp"

#include "platform/src/Module_Host.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

namespace TervokIF_MODIMPL {

// A quantity without a good read so far is answered with these zeros. As initialize_received does
// not reset them, stored values survive a repeated initialization.
lastgood_type lastgood{.acposn = {.latitude = 0, .longitude = 0},
                       .acalt = 0,
                       .acspeed = 0,
                       .wp = {.latitude = 0, .longitude = 0}};

namespace {

using TervokIF_MODIMPL_Container::context_type;

constexpr ECOA::signed_32_type message_bits = 64; // one location
// At zero, readblocking returns before it reaches the port, so read_location answers with the
// stored location.
constexpr std::chrono::nanoseconds no_wait{0};
constexpr ECOA::signed_32_type adcinput = 0;
constexpr ECOA::boolean_8_type adcisready = true;

// Only isok decides between the fresh value and the last good one.
template <typename value_type>
value_type fresh_or_last_good(ECOA::boolean_8_type isok, const value_type& fresh,
                              value_type& last_good) {
    // When isok is false, fresh is ignored, so callers may pass a message that was never filled.
    if (isok) {
        last_good = fresh;
    }
    return last_good;
}

Location::location read_location(ECOA::signed_32_type port, Location::location& last_good) {
    Location::location message{};
    const readblocking_result read = readblocking(port, &message, message_bits, no_wait);
    return fresh_or_last_good(read.isok, message, last_good);
}

ECOA::signed_32_type read_channel(ECOA::signed_32_type chan, ECOA::signed_32_type& last_good) {
    const readadc_result read = readadc(chan);
    return fresh_or_last_good(read.isok, read.result, last_good);
}

} // namespace

void initialize_received(context_type& /*context*/) {}
void start_received(context_type& /*context*/) {}
void stop_received(context_type& /*context*/) {}
void shutdown_received(context_type& /*context*/) {}

// The status a response send reports is always ok and is not examined.

void getposn_request_received(context_type& context, ECOA::unsigned_32_type id) {
    ECOA::return_status_type status = ECOA::return_status_type_ok;
    // read_location gets the store by reference and runs before the send, so lastgood is already
    // up to date when the response goes out.
    TervokIF_MODIMPL_Container::getposn_response_send(
        context, id, read_location(position_port, lastgood.acposn), status);
}

void getalt_request_received(context_type& context, ECOA::unsigned_32_type id) {
    ECOA::return_status_type status = ECOA::return_status_type_ok;
    TervokIF_MODIMPL_Container::getalt_response_send(
        context, id, read_channel(altitude_channel, lastgood.acalt), status);
}

void getspeed_request_received(context_type& context, ECOA::unsigned_32_type id) {
    ECOA::return_status_type status = ECOA::return_status_type_ok;
    TervokIF_MODIMPL_Container::getspeed_response_send(
        context, id, read_channel(speed_channel, lastgood.acspeed), status);
}

void getwaypoint_request_received(context_type& context, ECOA::unsigned_32_type id) {
    ECOA::return_status_type status = ECOA::return_status_type_ok;
    TervokIF_MODIMPL_Container::getwaypoint_response_send(
        context, id, read_location(waypoint_port, lastgood.wp), status);
}

void putsteer_received(context_type& /*context*/, ECOA::signed_32_type steer) {
    // No converter output is attached: the demand becomes the output value and goes no further.
    [[maybe_unused]] const ECOA::signed_32_type dacoutput = steer;
}

readblocking_result readblocking(ECOA::signed_32_type port, void* msgbufferref,
                                 ECOA::signed_32_type buflength, std::chrono::nanoseconds timeout) {
    if (timeout.count() <= 0 || msgbufferref == nullptr) {
        return {.msglength = 0, .isok = false};
    }
    // The buffer takes at most one location, whatever capacity the caller states.
    const auto capacity_bytes =
        static_cast<std::size_t>(std::max(buflength, ECOA::signed_32_type{0})) / 8;
    // Room is in bytes: 64 bits give 8, 20 bits give 2, and a negative buflength gives 0. The cap
    // at one location keeps a larger stated capacity from widening the span.
    const std::size_t room = std::min(capacity_bytes, sizeof(Location::location));
    const std::span<std::byte> buffer{static_cast<std::byte*>(msgbufferref), room};
    const std::size_t received = Module_Host::read_port(port, buffer, timeout.count());
    // Capping at room keeps msglength within the buffer even if the port reports more, and makes
    // the narrowing cast lossless.
    const auto msglength = static_cast<ECOA::signed_32_type>(std::min(received, room));
    return {.msglength = msglength, .isok = msglength > 0};
}

readadc_result readadc(ECOA::signed_32_type /*chan*/) {
    return {.result = adcinput, .isok = adcisready};
}

ECOA::log_type tolog(std::string_view s) {
    ECOA::log_type record;
    // Checked before the size is narrowed below: 255 characters pass, 256 do not.
    if (s.size() > ECOA::log_elements_index_type_last) {
        Module_Host::range_error("text longer than 255 characters for a log");
    }
    record.current_size = static_cast<ECOA::log_elements_index_type>(s.size());
    // Text starts at element 1: "abc" gives current_size 3 and fills data[1] to data[3].
    std::ranges::copy(s, record.data.begin() + 1);
    return record;
}

} // namespace TervokIF_MODIMPL
