// The RV64 processor in machine mode, for the boards built on it: its machine timer (the
// privileged architecture's mtime and mtimecmp, at addresses the board gives) as the monotonic
// clock and the sleep, and what its start-up (Start.cpp) needs of the board, which gives the
// addresses in its linker script.
#pragma once

#include <cstddef>
#include <cstdint>

// Symbols of the board's linker script. A device is an array of its registers, of their width:
// the compiler then accesses each whole, as the device needs.
// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)
extern "C" {
extern volatile std::uint64_t board_mtimecmp[]; ///< hart 0's
extern volatile std::uint64_t board_mtime[];
extern std::byte board_timer_frequency[]; ///< its address is the counter's ticks per second
extern std::uint64_t board_stack_guard[];
extern std::uint64_t board_stack_bottom[];
extern std::uint64_t board_stack_top[];
}
// NOLINTEND(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)

namespace Rv64 {

/// The timer's compare value out of reach, its interrupt enabled to wake WFI (never taken), and
/// the counter's factors made from its frequency: before any other service of the timer.
void start_timer();

/// The machine timer's ticks now.
std::uint64_t counter_now();

/// The counter's ticks per second.
std::uint32_t counter_frequency();

/// The time of ticks of the counter, in nanoseconds.
std::uint64_t to_nanoseconds(std::uint64_t ticks);

} // namespace Rv64
