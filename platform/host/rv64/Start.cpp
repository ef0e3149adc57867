// The entry of an RV64 board's image, in machine mode: the reset, the trap vector, the stack's
// guard, and the report of a trap. Then the host's set-up, the constructors and the main
// procedure, as the POSIX entry does.
#include "platform/host/Host.hpp"
#include "platform/host/board/Registers.hpp"
#include "platform/host/rv64/Rv64.hpp"
#include "platform/src/Bounded_Text.hpp"
#include "platform/src/Fatal_Error.hpp"
#include "platform/src/Tervok.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)
extern "C" {
extern std::uint64_t board_bss_start[];
extern std::uint64_t board_bss_end[];
using board_constructor = void (*)();
extern board_constructor board_init_array_start[];
extern board_constructor board_init_array_end[];
[[noreturn]] void board_start();
[[noreturn]] void board_trap(std::uint64_t cause, std::uint64_t at, std::uint64_t value);
}
// NOLINTEND(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)

// The reset, first in RAM, where QEMU's reset jumps in machine mode: interrupts masked, the trap
// vector set, one stack, then C++. A trap of any kind goes to the trap entry (mtvec, direct
// mode), which reports it from a stack of its own, so that a stack overflow can be reported. No
// global pointer is set: the image addresses nothing through gp.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" [[gnu::naked, gnu::section(".text.reset"), gnu::used]] void board_reset() {
    asm(R"(
        csrw mie, zero
        csrci mstatus, 8
        la t0, 1f
        csrw mtvec, t0
        la sp, board_stack_top
        tail board_start
        .balign 4
    1:  la sp, board_trap_stack_top
        csrr a0, mcause
        csrr a1, mepc
        csrr a2, mtval
        tail board_trap
    )");
}

namespace {

// A locked PMP entry that grants nothing over the guard below the stack: machine mode too faults
// on any access there. Addresses that no entry matches stay open to machine mode.
void guard_stack() {
    constexpr std::uintptr_t guard_size = 4096;
    constexpr std::uint64_t locked_napot_no_access = 0x80U | 0x18U; // L, A = NAPOT, no R, W, X
    const std::uint64_t napot =
        (Board::address(board_stack_guard) >> 2U) | ((guard_size / 2U - 1U) >> 2U);
    asm volatile("csrw pmpaddr0, %0\n\tcsrw pmpcfg0, %1" ::"r"(napot), "r"(locked_napot_no_access)
                 : "memory");
}

} // namespace

[[gnu::used]] void board_start() {
    for (std::uint64_t* word = board_bss_start; word != board_bss_end; ++word) {
        *word = 0;
    }
    guard_stack();
    Host::start_process();
    for (board_constructor* constructor = board_init_array_start;
         constructor != board_init_array_end; ++constructor) {
        (*constructor)();
    }
    Tervok();
}

// A trap is a fault of the image itself, or a stack that ran into its guard: its name from
// mcause, where it was taken (mepc) and what mtval says of it (the address or the instruction).
[[gnu::used]] void board_trap(std::uint64_t cause, std::uint64_t at, std::uint64_t value) {
    constexpr std::array<std::string_view, 16> names{"instruction address misaligned",
                                                     "instruction access fault",
                                                     "illegal instruction",
                                                     "breakpoint",
                                                     "load address misaligned",
                                                     "load access fault",
                                                     "store address misaligned",
                                                     "store access fault",
                                                     "environment call from user mode",
                                                     "environment call from supervisor mode",
                                                     "trap 10",
                                                     "environment call from machine mode",
                                                     "instruction page fault",
                                                     "load page fault",
                                                     "trap 14",
                                                     "store page fault"};
    constexpr std::uint64_t interrupt = std::uint64_t{1} << 63U;
    std::string_view name = "trap";
    if ((cause & interrupt) != 0) {
        name = "interrupt";
    } else if (cause < names.size()) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-constant-array-index): checked just above
        name = names[cause];
    }
    // The longest, "environment call from supervisor mode at 0x..., mtval 0x..." with both
    // numbers at 16 digits, has 85 characters.
    constexpr std::size_t capacity = 96;
    Bounded_Text::text<capacity> text{};
    Bounded_Text::append(text, name);
    Bounded_Text::append(text, " at ");
    Bounded_Text::append_hexadecimal(text, at);
    Bounded_Text::append(text, ", mtval ");
    Bounded_Text::append_hexadecimal(text, value);
    Fatal_Error::raise(Fatal_Error::kind::processor, Bounded_Text::view(text));
}
