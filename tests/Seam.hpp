// The system's static state as the program finds it at load, for cases that run in one process
// after another (a repeated or shuffled run). What they reset is declared in the system's own
// headers, which its defining sources include too.
#pragma once

#include "4-ComponentImplementations/TervokIF/TervokIF_MODIMPL/TervokIF_MODIMPL.hpp"
#include "output/include/ECOA.hpp"
#include "platform/src/Request_Identifiers.hpp"
#include "platform/src/Tervok_Platform.hpp"
#include "platform/src/Ticker.hpp"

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
