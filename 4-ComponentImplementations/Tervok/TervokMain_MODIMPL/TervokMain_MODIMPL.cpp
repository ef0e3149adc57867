#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL.hpp"

#include "platform/src/Host.hpp"
#include "platform/src/Line_Format.hpp"

#include <cstddef>

namespace TervokMain_MODIMPL {

namespace {

using TervokMain_MODIMPL_Container::context_type;

constexpr Location::location posnnil{.latitude = 0, .longitude = 0};

// The demand does not depend on the inputs yet; the call keeps the place where it will.
ECOA::signed_32_type computesteer(context_type& context, const Location::location& /*acposn*/,
                                  ECOA::signed_32_type /*acalt*/, ECOA::signed_32_type /*acspeed*/,
                                  const Location::location& /*wp*/) {
    const ECOA::signed_32_type steer = 0;
    ECOA::hr_time_type now;
    TervokMain_MODIMPL_Container::get_relative_local_time(context, now);
    Line_Format::progress_line_buffer line;
    const std::size_t length = Line_Format::progress_line(now, line);
    // The write returns once the whole line is out, so it is out before the demand is sent.
    Host::write_standard_output({line.data(), length},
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
