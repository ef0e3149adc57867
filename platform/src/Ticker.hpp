// The ticker's operations, which only the platform's own sequence calls: start-up initialises
// and starts the ticker; stop and shutdown exist and are never called. Each stores its state in
// the steering module's platform record, reached through the context's hook, without looking at
// the state in force. No module reaches them; the build's walls check that none names them.
#pragma once

#include "platform/src/TervokMain_MODIMPL_Container.hpp"

namespace Tervok_Platform {

void initialize_ticker(const TervokMain_MODIMPL_Container::context_type& context);
void start_ticker(const TervokMain_MODIMPL_Container::context_type& context);
void stop_ticker(const TervokMain_MODIMPL_Container::context_type& context);
void shutdown_ticker(const TervokMain_MODIMPL_Container::context_type& context);

} // namespace Tervok_Platform
