// The I/O module: answers position, altitude, speed and waypoint requests from its device reads,
// falling back on the last good value when a read yields nothing, and takes the steering demand.
#pragma once

#include "output/include/ECOA.hpp"
#include "output/include/Location.hpp"
#include "platform/src/TervokIF_MODIMPL_Container.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace TervokIF_MODIMPL {

/// Last good value of every quantity, for the whole run; only a successful read changes one.
struct lastgood_type {
    Location::location acposn;
    ECOA::signed_32_type acalt;
    ECOA::signed_32_type acspeed;
    Location::location wp;
};
/// The module's store of last good values: all zero at load.
extern lastgood_type lastgood;

/// Converter addresses of channels 1 to 4 (element 0 is channel 1). No read of this system
/// reaches the converter.
inline constexpr std::array<std::uint32_t, 4> adcaddr{0xF010, 0xF020, 0xF030, 0xF040};

inline constexpr ECOA::signed_32_type position_port = 21;
inline constexpr ECOA::signed_32_type waypoint_port = 58;
inline constexpr ECOA::signed_32_type altitude_channel = 1;
inline constexpr ECOA::signed_32_type speed_channel = 2;

/// The four lifecycle entry points do nothing: the module answers whatever it is sent.
void initialize_received(TervokIF_MODIMPL_Container::context_type& context);
void start_received(TervokIF_MODIMPL_Container::context_type& context);
void stop_received(TervokIF_MODIMPL_Container::context_type& context);
void shutdown_received(TervokIF_MODIMPL_Container::context_type& context);

/// Each request handler answers exactly once, under the identifier it was given.
void getposn_request_received(TervokIF_MODIMPL_Container::context_type& context,
                              ECOA::unsigned_32_type id);
void getalt_request_received(TervokIF_MODIMPL_Container::context_type& context,
                             ECOA::unsigned_32_type id);
void getspeed_request_received(TervokIF_MODIMPL_Container::context_type& context,
                               ECOA::unsigned_32_type id);
void getwaypoint_request_received(TervokIF_MODIMPL_Container::context_type& context,
                                  ECOA::unsigned_32_type id);
/// Takes the demand as the converter output value; no device is written.
void putsteer_received(TervokIF_MODIMPL_Container::context_type& context,
                       ECOA::signed_32_type steer);

// Device routines, used by the handlers above.

struct readblocking_result {
    ECOA::signed_32_type msglength; ///< bytes received, 0 when none
    ECOA::boolean_8_type isok;      ///< msglength > 0
};
/// Reads one message from port into msgbufferref, which holds buflength bits; at most one
/// location (8 bytes) is stored. A timeout of zero or less reads nothing and leaves the buffer
/// untouched.
readblocking_result readblocking(ECOA::signed_32_type port, void* msgbufferref,
                                 ECOA::signed_32_type buflength, std::chrono::nanoseconds timeout);

struct readadc_result {
    ECOA::signed_32_type result;
    ECOA::boolean_8_type isok;
};
/// Reads converter channel chan: the converter's input is 0 and always ready.
readadc_result readadc(ECOA::signed_32_type chan);

/// Builds a log record of text s (data[1] ..); a text over 255 characters is a fatal range error.
ECOA::log_type tolog(std::string_view s);

} // namespace TervokIF_MODIMPL
