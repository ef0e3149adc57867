// The board's devices and memory, at the addresses its linker script gives them (virt.ld), and
// the registers of the devices themselves: a PL011 UART, a PL031 real-time clock, a GICv2
// interrupt controller and the ARMv7 generic timer.
#pragma once

#include <cstddef>
#include <cstdint>

// Symbols whose addresses are the board's; only their addresses mean anything.
// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)
extern "C" {
extern std::byte board_uart[];
extern std::byte board_rtc[];
extern std::byte board_gic_distributor[];
extern std::byte board_gic_cpu_interface[];
extern std::byte board_timer_interrupt[]; ///< its address is the interrupt's number
extern std::byte board_ram_start[];
extern std::byte board_ram_end[];
extern std::uint32_t board_stack_bottom[];
extern std::uint32_t board_stack_top[];
}
// NOLINTEND(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)

namespace Board {

/// The 32-bit device register at offset bytes into a device.
inline volatile std::uint32_t& reg(std::byte* device, std::size_t offset) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): a device's registers
    return *reinterpret_cast<volatile std::uint32_t*>(device + offset);
}

/// A board symbol's address as a number.
inline std::uintptr_t address(const void* symbol) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    return reinterpret_cast<std::uintptr_t>(symbol);
}

/// What a stack word holds until something writes it: the high-water mark is the lowest word
/// that no longer holds it.
inline constexpr std::uint32_t stack_paint = 0x5741'4954; // "TIAW" in memory

namespace pl011 {
inline constexpr std::size_t data = 0x000;
inline constexpr std::size_t flags = 0x018;
inline constexpr std::size_t integer_baud = 0x024;
inline constexpr std::size_t fractional_baud = 0x028;
inline constexpr std::size_t line_control = 0x02C;
inline constexpr std::size_t control = 0x030;
inline constexpr std::uint32_t transmit_full = 1U << 5U;
inline constexpr std::uint32_t eight_bits_fifo = (3U << 5U) | (1U << 4U);
inline constexpr std::uint32_t enable_transmit_receive = (1U << 0U) | (1U << 8U) | (1U << 9U);
} // namespace pl011

namespace pl031 {
inline constexpr std::size_t data = 0x000; ///< seconds since 1970-01-01 UTC, 32 bits
} // namespace pl031

namespace gic {
inline constexpr std::size_t distributor_control = 0x000;
inline constexpr std::size_t set_enable = 0x100;
inline constexpr std::size_t clear_pending = 0x280;
inline constexpr std::size_t priority = 0x400;
inline constexpr std::size_t cpu_control = 0x000;
inline constexpr std::size_t cpu_priority_mask = 0x004;
} // namespace gic

} // namespace Board
