// State and private operations of the system's units that tests set up or drive, declared here
// only: no header of the system offers them. Each definition lives in its unit's source.
#pragma once

#include "4-ComponentImplementations/TervokIF/TervokIF_MODIMPL/TervokIF_MODIMPL.hpp"
#include "output/include/ECOA.hpp"
#include "platform/src/TervokMain_MODIMPL_Container.hpp"
#include "platform/src/Tervok_Platform.hpp"

namespace TervokMain_MODIMPL_Container {
extern ECOA::unsigned_32_type getposn_id;
extern ECOA::unsigned_32_type getalt_id;
extern ECOA::unsigned_32_type getspeed_id;
extern ECOA::unsigned_32_type getwaypoint_id;
} // namespace TervokMain_MODIMPL_Container

namespace TervokIF_MODIMPL {
extern lastgood_type lastgood;
} // namespace TervokIF_MODIMPL

namespace Tervok_Platform {
void initialize_ticker(const TervokMain_MODIMPL_Container::context_type& context);
void start_ticker(const TervokMain_MODIMPL_Container::context_type& context);
void stop_ticker(const TervokMain_MODIMPL_Container::context_type& context);
void shutdown_ticker(const TervokMain_MODIMPL_Container::context_type& context);
} // namespace Tervok_Platform

namespace Seam {

/// The messaging path's static state as the program finds it at load: counters at 0, each
/// response slot holding identifier 0, a zero value and status ok.
inline void reset_messaging() {
    TervokMain_MODIMPL_Container::getposn_id = 0;
    TervokMain_MODIMPL_Container::getalt_id = 0;
    TervokMain_MODIMPL_Container::getspeed_id = 0;
    TervokMain_MODIMPL_Container::getwaypoint_id = 0;
    Tervok_Platform::getposn_response_post(0, {.latitude = 0, .longitude = 0},
                                           ECOA::return_status_type_ok);
    Tervok_Platform::getalt_response_post(0, 0, ECOA::return_status_type_ok);
    Tervok_Platform::getspeed_response_post(0, 0, ECOA::return_status_type_ok);
    Tervok_Platform::getwaypoint_response_post(0, {.latitude = 0, .longitude = 0},
                                               ECOA::return_status_type_ok);
}

/// The I/O module's last-good store as at load (only where the real I/O module is linked).
inline void reset_lastgood() {
    TervokIF_MODIMPL::lastgood = {.acposn = {.latitude = 0, .longitude = 0},
                                  .acalt = 0,
                                  .acspeed = 0,
                                  .wp = {.latitude = 0, .longitude = 0}};
}

} // namespace Seam
