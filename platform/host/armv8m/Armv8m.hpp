// The ARMv8-M mainline processor (a Cortex-M33), for the boards built on it: its system control
// block and interrupt controller, the masking and the wait its sleeps use, and what its start-up
// (Start.cpp) needs of the board, which gives the addresses in its linker script.
#pragma once

#include "platform/host/board/Registers.hpp"

#include <cstddef>
#include <cstdint>

// Symbols of the board's linker script; only their addresses mean anything.
// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)
extern "C" {
extern std::byte board_system_control[]; ///< the system control block, 0xE000ED00
extern std::byte board_nvic[];           ///< the interrupt controller's registers, 0xE000E100
extern std::uint32_t board_stack_bottom[];
extern std::uint32_t board_stack_top[];
extern std::uint32_t board_exception_stack_bottom[];
extern std::uint32_t board_exception_stack_top[];
}
// NOLINTEND(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)

namespace Armv8m {

/// The system control block's registers, from 0xE000ED00.
namespace scb {
inline constexpr std::size_t handler_control = 0x024;      ///< SHCSR
inline constexpr std::size_t fault_status = 0x028;         ///< CFSR: MMFSR, BFSR, UFSR
inline constexpr std::size_t hard_fault_status = 0x02C;    ///< HFSR
inline constexpr std::size_t memory_fault_address = 0x034; ///< MMFAR
inline constexpr std::size_t bus_fault_address = 0x038;    ///< BFAR
inline constexpr std::size_t secure_fault_status = 0x0E4;  ///< SFSR
inline constexpr std::size_t secure_fault_address = 0x0E8; ///< SFAR
/// SHCSR's enables of MemManage, BusFault, UsageFault and SecureFault: each fault is then taken
/// as itself, not as a HardFault.
inline constexpr std::uint32_t fault_enables =
    (1U << 16U) | (1U << 17U) | (1U << 18U) | (1U << 19U);
} // namespace scb

/// The interrupt controller's registers, from 0xE000E100: one bit an interrupt, 32 a word.
namespace nvic {
inline constexpr std::size_t set_enable = 0x000;
inline constexpr std::size_t clear_pending = 0x180;
} // namespace nvic

/// The interrupt enabled in the interrupt controller: pending, it wakes WFI, even masked.
inline void enable_interrupt(std::uint32_t interrupt) {
    Board::reg(board_nvic, nvic::set_enable + (interrupt / 32U * 4U)) = 1U << (interrupt % 32U);
}

/// The interrupt no longer pending in the interrupt controller.
inline void clear_pending_interrupt(std::uint32_t interrupt) {
    Board::reg(board_nvic, nvic::clear_pending + (interrupt / 32U * 4U)) = 1U << (interrupt % 32U);
}

/// Interrupts masked (PRIMASK), so that a pending one wakes WFI without being taken. PRIMASK
/// masks the configurable faults too, which are then taken as a HardFault: a sleep sets it for
/// itself alone.
inline void mask_interrupts() { asm volatile("cpsid i" ::: "memory"); }

/// Waits for an interrupt to be pending, or any other event that ends WFI.
inline void wait_for_interrupt() { asm volatile("dsb\n\twfi" ::: "memory"); }

/// Interrupts unmasked again, once the sleep has cleared what it left pending.
inline void unmask_interrupts() { asm volatile("dsb\n\tisb\n\tcpsie i" ::: "memory"); }

} // namespace Armv8m
