// The steering module: on every tick it asks the I/O module for position, altitude, speed and
// waypoint, computes the steering demand, rewrites the progress line and sends the demand.
#pragma once

#include "output/include/ECOA.hpp"
#include "platform/src/TervokMain_MODIMPL_Container.hpp"

#include <array>
#include <cstddef>

namespace TervokMain_MODIMPL {

/// Sets user_context to position (0, 0), altitude 0, speed 0.
void initialize_received(TervokMain_MODIMPL_Container::context_type& context);
void start_received(TervokMain_MODIMPL_Container::context_type& context);
void stop_received(TervokMain_MODIMPL_Container::context_type& context);
void shutdown_received(TervokMain_MODIMPL_Container::context_type& context);
/// One steering cycle: four requests, the demand with its progress line, the demand event.
void tick_received(TervokMain_MODIMPL_Container::context_type& context);

/// " seconds: nanoseconds computed...   " and a carriage return: 21 to 38 characters.
inline constexpr std::size_t progress_line_max_length = 38;
using progress_line_buffer = std::array<char, progress_line_max_length>;

/// Formats the progress line for now; returns its length.
std::size_t format_progress_line(const ECOA::hr_time_type& now, progress_line_buffer& line);

} // namespace TervokMain_MODIMPL
