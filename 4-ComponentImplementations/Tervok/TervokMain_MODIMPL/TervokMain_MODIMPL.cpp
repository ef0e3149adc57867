#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL.hpp"

#include "platform/src/Decimal_Image.hpp"
#include "platform/src/Module_Host.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace TervokMain_MODIMPL {

namespace {

using TervokMain_MODIMPL_Container::context_type;

constexpr Location::location posnnil{.latitude = 0, .longitude = 0};

// " seconds: nanoseconds computed...   " and a carriage return, no line feed: each tick's line
// goes over the one before on a terminal. The buffer holds the line of any record the type can
// hold, in range or not (21 to 38 characters for readings in range).
constexpr std::string_view progress_tail = " computed...   \r";
using progress_line_buffer = std::array<char, Decimal_Image::max_length + 1 +
                                                  Decimal_Image::max_length + progress_tail.size()>;

std::size_t progress_line(const ECOA::hr_time_type& now, progress_line_buffer& line) {
    char* out = Decimal_Image::put(line.data(), now.seconds);
    *out++ = ':';
    out = Decimal_Image::put(out, now.nanoseconds);
    out = std::copy_n(progress_tail.data(), progress_tail.size(), out);
    return static_cast<std::size_t>(out - line.data());
}

// The demand does not depend on the inputs yet; the call keeps the place where it will.
ECOA::signed_32_type computesteer(context_type& context, const Location::location& /*acposn*/,
                                  ECOA::signed_32_type /*acalt*/, ECOA::signed_32_type /*acspeed*/,
                                  const Location::location& /*wp*/) {
    const ECOA::signed_32_type steer = 0;
    ECOA::hr_time_type now;
    TervokMain_MODIMPL_Container::get_relative_local_time(context, now);
    progress_line_buffer line; // NOLINT(*-member-init): written before it is read
    const std::size_t length = progress_line(now, line);
    // The write returns once the whole line is out, so it is out before the demand is sent.
    Module_Host::write_standard_output({line.data(), length},
                                       "write of the progress line to standard output");
    return steer;
}

} // namespace

void initialize_received(context_type& context) {
    context.user_context = {.acposn = posnnil, .acalt = 0, .acspeed = 0};
}

void start_received(context_type& /*context*/) {}
void stop_received(context_type& /*context*/) {}
void shutdown_received(context_type& /*context*/) {}

void tick_received(context_type& context) {
    // Statuses are overwritten in turn and read by nobody: a failed request passes on whatever
    // value the routing handed out, which computesteer does not read.
    Location::location acposn{};
    Location::location nextwp{};
    ECOA::signed_32_type acalt = 0;
    ECOA::signed_32_type acspeed = 0;
    ECOA::return_status_type errc = ECOA::return_status_type_ok;
    TervokMain_MODIMPL_Container::getposn_request_sync(context, acposn, errc);
    TervokMain_MODIMPL_Container::getalt_request_sync(context, acalt, errc);
    TervokMain_MODIMPL_Container::getspeed_request_sync(context, acspeed, errc);
    TervokMain_MODIMPL_Container::getwaypoint_request_sync(context, nextwp, errc);
    const ECOA::signed_32_type steer = computesteer(context, acposn, acalt, acspeed, nextwp);
    TervokMain_MODIMPL_Container::putsteer_send(context, steer);
}

} // namespace TervokMain_MODIMPL
