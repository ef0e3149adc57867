// The board's image with a fault: this steering module takes the place of the real one and, at a
// chosen tick, raises the fault the link chose. Both are the addresses of symbols the link defines
// (--defsym), as virt.ld defines the board's: board_fault_kind, one of the cases below, and
// board_fault_tick, the tick that raises it. Each fault instruction has a global label, so that a
// test can find the address its report must name. Until then the module does nothing: the image
// runs its loop, with its platform, its I/O module and its host, and writes no progress line.
#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL.hpp"
#include "platform/host/armv7a/Armv7a.hpp"
#include "platform/host/bare_metal/Board.hpp"
#include "platform/host/board/Registers.hpp"

#include <cstdint>

// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)
extern "C" {
extern std::byte board_fault_kind[];
extern std::byte board_fault_tick[];
}
// NOLINTEND(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)

namespace {

enum class fault : std::uintptr_t {
    undefined_instruction = 1,
    unmapped_write = 2,
    stack_overflow = 3,
    supervisor_call = 4,
    fault_in_report = 5, // the UART's megabyte unmapped, then an undefined instruction
    uart_stuck = 6,      // the UART's megabyte a RAM one whose flags read "full", then the same
};

constexpr std::uint32_t megabyte = 1U << 20U;
constexpr std::uint32_t unmapped = 0x1000'0000; // no entry of the memory map

// The first-level translation table's entry for the megabyte at address, through TTBR0.
volatile std::uint32_t& table_entry(std::uintptr_t address) {
    std::uint32_t table = 0;
    asm volatile("mrc p15, 0, %0, c2, c0, 0" : "=r"(table)); // TTBR0
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the table the MMU reads
    return reinterpret_cast<volatile std::uint32_t*>(table & ~0x3FFFU)[address / megabyte];
}

void forget_translations() {
    asm volatile("dsb\n\tmcr p15, 0, %0, c8, c7, 0\n\tdsb\n\tisb" ::"r"(0) : "memory");
}

// Each label is defined once: neither function is inlined or cloned.
[[noreturn, gnu::noinline, gnu::noclone]] void undefined_instruction() {
    asm volatile(".global board_fault_undefined\nboard_fault_undefined: udf #0");
    __builtin_unreachable();
}

[[gnu::noinline, gnu::noclone]] void raise(fault which) {
    switch (which) {
    case fault::undefined_instruction:
        undefined_instruction();
    case fault::unmapped_write:
        asm volatile(".global board_fault_write\nboard_fault_write: str %0, [%1]" ::"r"(0),
                     "r"(unmapped)
                     : "memory");
        break;
    case fault::stack_overflow:
        asm volatile(
            ".global board_fault_push\nboard_fault_push: push {r0-r7}\n\tb board_fault_push" ::
                : "memory");
        break;
    case fault::supervisor_call:
        asm volatile(".global board_fault_svc\nboard_fault_svc: svc #0" ::: "memory");
        break;
    case fault::fault_in_report:
        table_entry(Board::address(board_uart)) = 0;
        forget_translations();
        undefined_instruction();
    case fault::uart_stuck: {
        // The last megabyte of RAM, which the image does not use, stands in for the UART.
        const std::uintptr_t stand_in = Board::address(board_ram_end) - megabyte;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
        reinterpret_cast<volatile std::uint32_t*>(stand_in)[Board::pl011::flags / 4] =
            Board::pl011::transmit_full;
        constexpr std::uint32_t device_section = 0b10U | (0b11U << 10U) | (1U << 2U) | (1U << 4U);
        table_entry(Board::address(board_uart)) = stand_in | device_section;
        forget_translations();
        undefined_instruction();
    }
    }
}

} // namespace

namespace TervokMain_MODIMPL {

using TervokMain_MODIMPL_Container::context_type;

void initialize_received(context_type& /*context*/) {}
void start_received(context_type& /*context*/) {}
void stop_received(context_type& /*context*/) {}
void shutdown_received(context_type& /*context*/) {}

void tick_received(context_type& /*context*/) {
    static std::uintptr_t ticks = 0;
    if (++ticks == Board::address(board_fault_tick)) {
        raise(static_cast<fault>(Board::address(board_fault_kind)));
    }
}

} // namespace TervokMain_MODIMPL
