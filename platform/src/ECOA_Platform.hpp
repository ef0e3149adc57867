// States the platform records for each hosted module and for the steering module's ticker.
#pragma once

#include <cstdint>

namespace ECOA_Platform {

using module_states_type = std::uint32_t;
inline constexpr module_states_type module_states_type_idle = 0;
inline constexpr module_states_type module_states_type_ready = 1;
inline constexpr module_states_type module_states_type_running = 2;

} // namespace ECOA_Platform
