// The steering module's own state, kept in its context record by the platform.
#pragma once

#include "output/include/ECOA.hpp"
#include "output/include/Location.hpp"

namespace TervokMain_MODIMPL_User_Context {

/// No default: the fields are set by the module's initialize_received.
struct user_context_type {
    Location::location acposn;
    ECOA::signed_32_type acalt;
    ECOA::signed_32_type acspeed;
};

} // namespace TervokMain_MODIMPL_User_Context
