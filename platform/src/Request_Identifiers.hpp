// The request-identifier counters of the steering container, one per operation, for the whole
// run: each request adds one (modulo 2^32) before it goes out, so the first carries 1. Apart
// from the container's header, which the steering module includes, so that no module reaches
// them; the build's walls check that none names them.
#pragma once

#include "output/include/ECOA.hpp"

namespace TervokMain_MODIMPL_Container {

extern ECOA::unsigned_32_type getposn_id;
extern ECOA::unsigned_32_type getalt_id;
extern ECOA::unsigned_32_type getspeed_id;
extern ECOA::unsigned_32_type getwaypoint_id;

} // namespace TervokMain_MODIMPL_Container
