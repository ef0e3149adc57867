// The steering module: on every tick it asks the I/O module for position, altitude, speed and
// waypoint, computes the steering demand, rewrites the progress line and sends the demand.
#pragma once

#include "platform/src/TervokMain_MODIMPL_Container.hpp"

namespace TervokMain_MODIMPL {

/// Sets user_context to position (0, 0), altitude 0, speed 0.
void initialize_received(TervokMain_MODIMPL_Container::context_type& context);
/// Does nothing: the module needs no start.
void start_received(TervokMain_MODIMPL_Container::context_type& context);
/// Does nothing; the platform never stops the module.
void stop_received(TervokMain_MODIMPL_Container::context_type& context);
/// Does nothing; the platform never shuts the module down.
void shutdown_received(TervokMain_MODIMPL_Container::context_type& context);
/// One steering cycle: four requests, then the progress line, then the demand event.
void tick_received(TervokMain_MODIMPL_Container::context_type& context);

} // namespace TervokMain_MODIMPL
