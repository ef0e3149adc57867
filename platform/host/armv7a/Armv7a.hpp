// The ARMv7-A processor, for the boards built on it: its generic timer's counter and the sleep on
// it through the GICv2, and what the processor's start-up (Start.cpp) needs of the board. The
// board gives its addresses in its linker script and its devices' list in its host.
#pragma once

#include "platform/host/board/Counter_Time.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

// Symbols of the board's linker script; only their addresses mean anything.
// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)
extern "C" {
extern std::byte board_gic_distributor[];
extern std::byte board_gic_cpu_interface[];
extern std::byte board_timer_interrupt[]; ///< its address is the interrupt's number
extern std::byte board_ram_start[];
extern std::byte board_ram_end[];
extern std::uint32_t board_stack_bottom[];
extern std::uint32_t board_stack_top[];
}
// NOLINTEND(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)

namespace Armv7a {

/// The timer stopped, its interrupt routed to wake the processor (never taken), and the
/// counter's factors made from its frequency: before any other service of the timer.
void start_timer();

/// The virtual counter's ticks now.
std::uint64_t counter_now();

/// The counter's ticks per second (CNTFRQ).
std::uint32_t counter_frequency();

/// The counter's factors, made by start_timer.
const Counter_Time::rates& counter_rates();

/// The board's devices, each mapped by the start-up as one megabyte of device memory; what the
/// board does not name faults. The board's host gives them.
std::span<std::byte* const> board_devices();

} // namespace Armv7a
