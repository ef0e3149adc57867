// The PL031 real-time clock, on the ARM boards: 32 bits of seconds since 1970-01-01 UTC, which
// reach 2106-02-07T06:28:15 and then count on modulo 2^32.
#pragma once

#include "platform/host/board/Registers.hpp"

#include <cstddef>
#include <cstdint>

namespace Pl031 {

inline constexpr std::size_t data = 0x000; ///< the seconds

/// The clock's seconds now.
inline std::uint32_t seconds(std::byte* clock) { return Board::reg(clock, data); }

} // namespace Pl031
