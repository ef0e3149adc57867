// The MPS3 AN524 board's own devices, at the addresses its linker script gives them (an524.ld),
// and their registers: a CMSDK APB UART, a CMSDK APB timer, a CMSDK APB dual timer and a PL031
// real-time clock (platform/host/board/Pl031.hpp). The processor's (its system control block and
// interrupt controller) are in platform/host/armv8m.
#pragma once

#include <cstddef>
#include <cstdint>

// Symbols whose addresses are the board's; only their addresses mean anything.
// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)
extern "C" {
extern std::byte board_uart[];
extern std::byte board_rtc[];
extern std::byte board_counter_timer[];     ///< the monotonic clock's timer
extern std::byte board_alarm_timer[];       ///< the sleep's
extern std::byte board_alarm_interrupt[];   ///< its address is the alarm's interrupt number
extern std::byte board_counter_frequency[]; ///< its address is the timers' ticks per second
extern std::byte board_counter_reload[];    ///< its address is the counter's reload value
}
// NOLINTEND(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)

namespace Board {

namespace cmsdk_uart {
inline constexpr std::size_t data = 0x000;
inline constexpr std::size_t state = 0x004;
inline constexpr std::size_t control = 0x008;
inline constexpr std::size_t baud_divider = 0x010;
inline constexpr std::uint32_t transmit_full = 1U << 0U;   ///< in state
inline constexpr std::uint32_t transmit_enable = 1U << 0U; ///< in control
} // namespace cmsdk_uart

/// A 32-bit timer that counts down to 0 and then starts again from its reload value: a period of
/// reload + 1 ticks, raising its interrupt (when enabled) as it wraps.
namespace cmsdk_timer {
inline constexpr std::size_t control = 0x000;
inline constexpr std::size_t value = 0x004;
inline constexpr std::size_t reload = 0x008;
inline constexpr std::size_t interrupt_clear = 0x00C; ///< write 1; reads the interrupt's status
inline constexpr std::uint32_t enable = 1U << 0U;
inline constexpr std::uint32_t interrupt_enable = 1U << 3U;
} // namespace cmsdk_timer

/// The first of a dual timer's two: a 32-bit down-counter that, in one-shot mode, stops at 0 and
/// raises its interrupt (when enabled) there.
namespace cmsdk_dual_timer {
inline constexpr std::size_t load = 0x000; ///< the count, from this write on
inline constexpr std::size_t control = 0x008;
inline constexpr std::size_t interrupt_clear = 0x00C;
inline constexpr std::uint32_t one_shot = 1U << 0U;
inline constexpr std::uint32_t thirty_two_bits = 1U << 1U;
inline constexpr std::uint32_t interrupt_enable = 1U << 5U;
inline constexpr std::uint32_t enable = 1U << 7U;
} // namespace cmsdk_dual_timer

} // namespace Board
