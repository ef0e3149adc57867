// A fault taken before the loop starts, by a constructor linked into an image of its own: the
// fault named by TERVOK_FAULT (one of the procedures below) at compile time. Each faulting
// instruction has a global label, board_fault_at, so that the test can find the address its
// report must name.
#include "platform/host/board/Registers.hpp"
#include "platform/host/mps3_an524/Board.hpp"

#include <array>
#include <cstdint>

namespace {

// An address no device or memory of the board answers.
constexpr std::uint32_t unmapped = 0x0FF0'0000;

[[maybe_unused]] void undefined_instruction() {
    asm volatile(".global board_fault_at\nboard_fault_at: udf #0" ::: "memory");
}

[[maybe_unused]] void unmapped_write() {
    asm volatile(".global board_fault_at\nboard_fault_at: str %0, [%1]" ::"r"(0), "r"(unmapped)
                 : "memory");
}

// Pushes until the stack's limit refuses one. (The branch goes to a local label: the linker of
// Debian 13 refuses one to a global label that has no type.)
[[maybe_unused]] void stack_overflow() {
    asm volatile(".global board_fault_at\nboard_fault_at:\n1: push {r0-r7}\n\tb 1b" ::: "memory");
}

// An undefined instruction with PRIMASK set, which masks the UsageFault: the processor takes it
// as a HardFault.
[[maybe_unused]] void hard_fault() {
    asm volatile("cpsid i\n.global board_fault_at\nboard_fault_at: udf #0" ::: "memory");
}

// The memory protection unit's region 0 over the 32 bytes at base, read-only, never executed,
// with the default memory map behind it for the rest.
void read_only(std::uint32_t base) {
    constexpr std::uint32_t control = 0xE000'ED94;
    constexpr std::uint32_t number = 0xE000'ED98;
    constexpr std::uint32_t region_base = 0xE000'ED9C;
    constexpr std::uint32_t region_limit = 0xE000'EDA0;
    constexpr std::uint32_t read_only_privileged = 0b10U << 1U;
    constexpr std::uint32_t never_execute = 1U;
    const auto reg = [](std::uint32_t address) -> volatile std::uint32_t& {
        // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
        return *reinterpret_cast<volatile std::uint32_t*>(address);
    };
    reg(number) = 0;
    reg(region_base) = base | read_only_privileged | never_execute;
    reg(region_limit) = base | 1U;  // the region's last 32 bytes begin at base; enabled
    reg(control) = 1U | (1U << 2U); // enabled, the default map for privileged code besides
    asm volatile("dsb\n\tisb" ::: "memory");
}

// A write to a read-only word: a MemManage fault, with the word's address.
alignas(32) std::array<std::uint32_t, 8> guarded;

[[maybe_unused]] void read_only_write() {
    read_only(static_cast<std::uint32_t>(Board::address(guarded.data())));
    asm volatile(".global board_fault_at\nboard_fault_at: str %0, [%1]" ::"r"(0),
                 "r"(guarded.data())
                 : "memory");
}

// The UART read-only, then an undefined instruction: the report's first byte faults.
[[maybe_unused]] void fault_in_report() {
    read_only(static_cast<std::uint32_t>(Board::address(board_uart)));
    undefined_instruction();
}

[[gnu::constructor]] void take_fault() { TERVOK_FAULT(); }

} // namespace
