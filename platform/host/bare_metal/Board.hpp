// The ARMv7-A `virt` board's own devices, at the addresses its linker script gives them
// (virt.ld), and their registers: a PL011 UART and a PL031 real-time clock. The processor's
// (the GICv2, the generic timer) are in platform/host/armv7a.
#pragma once

#include <cstddef>
#include <cstdint>

// Symbols whose addresses are the board's; only their addresses mean anything.
// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)
extern "C" {
extern std::byte board_uart[];
extern std::byte board_rtc[];
}
// NOLINTEND(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)

namespace Board::pl011 {
inline constexpr std::size_t data = 0x000;
inline constexpr std::size_t flags = 0x018;
inline constexpr std::size_t integer_baud = 0x024;
inline constexpr std::size_t fractional_baud = 0x028;
inline constexpr std::size_t line_control = 0x02C;
inline constexpr std::size_t control = 0x030;
inline constexpr std::uint32_t transmit_full = 1U << 5U;
inline constexpr std::uint32_t eight_bits_fifo = (3U << 5U) | (1U << 4U);
inline constexpr std::uint32_t enable_transmit_receive = (1U << 0U) | (1U << 8U) | (1U << 9U);
} // namespace Board::pl011
