// The entry of an ARMv8-M mainline board's image: the vector table, the reset, the stack guard,
// and the report of a fault. Then the host's set-up, the constructors and the main procedure, as
// the POSIX entry does.
#include "platform/host/Host.hpp"
#include "platform/host/armv8m/Armv8m.hpp"
#include "platform/host/board/Registers.hpp"
#include "platform/src/Bounded_Text.hpp"
#include "platform/src/Fatal_Error.hpp"
#include "platform/src/Tervok.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)
extern "C" {
extern std::uint32_t board_data_load[];
extern std::uint32_t board_data_start[];
extern std::uint32_t board_data_end[];
extern std::uint32_t board_bss_start[];
extern std::uint32_t board_bss_end[];
using board_constructor = void (*)();
extern board_constructor board_init_array_start[];
extern board_constructor board_init_array_end[];
[[noreturn]] void board_start();
[[noreturn]] void board_fault(std::uint32_t exception, const std::uint32_t* frame,
                              std::uint32_t limit);
}
// NOLINTEND(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)

// The vector table, where the processor looks for it at reset (VTOR_S, 0x10000000 on this board,
// an524.ld): the main stack's top, the reset, and every exception after them; the interrupts the
// image enables (the alarm's alone, never taken) come after the sixteen of the processor.
// The reset sets the main stack's limit (MSPLIM) at the stack's bottom before anything is
// pushed: a push or an exception's frame below it is refused with a UsageFault, STKOF, instead of
// overwriting what lies below. Each exception's entry takes the frame the processor stacked (its
// stacked PC is the faulting instruction's address) and the limit, then moves the main stack, and
// its limit, to a stack of its own below the loop's, so that an overflow can be reported; its
// report never returns.
asm(R"(
    .pushsection .vectors, "a"
    .global board_vectors
board_vectors:
    .word board_stack_top
    .word board_reset
    .word board_exception       @ NMI
    .word board_exception       @ HardFault
    .word board_exception       @ MemManage
    .word board_exception       @ BusFault
    .word board_exception       @ UsageFault
    .word board_exception       @ SecureFault
    .word 0, 0, 0
    .word board_exception       @ SVCall
    .word board_exception       @ DebugMonitor
    .word 0
    .word board_exception       @ PendSV
    .word board_exception       @ SysTick
    .rept 32
    .word board_exception       @ the interrupts 0 to 31
    .endr
    .popsection

    .pushsection .text.board_reset, "ax"
    .thumb
    .syntax unified
    .global board_reset
    .type board_reset, %function
    .thumb_func
board_reset:
    ldr r0, =board_stack_bottom
    msr msplim, r0
    ldr r0, =board_stack_top
    mov sp, r0
    b board_start
    .ltorg
    .size board_reset, . - board_reset

    .global board_exception
    .type board_exception, %function
    .thumb_func
board_exception:
    mrs r0, ipsr
    tst lr, #4                  @ which stack the frame is on: EXC_RETURN.SPSEL
    ite eq
    mrseq r1, msp
    mrsne r1, psp
    mrs r2, msplim
    ldr r3, =board_exception_stack_bottom
    msr msplim, r3
    ldr r3, =board_exception_stack_top
    mov sp, r3
    b board_fault
    .ltorg
    .size board_exception, . - board_exception
    .popsection
)");

[[gnu::used]] void board_start() {
    std::copy(board_data_load, board_data_load + (board_data_end - board_data_start),
              board_data_start);
    std::fill(board_bss_start, board_bss_end, 0U);
    Board::reg(board_system_control, Armv8m::scb::handler_control) |= Armv8m::scb::fault_enables;
    asm volatile("dsb\n\tisb" ::: "memory");
    Host::start_process();
    for (board_constructor* constructor = board_init_array_start;
         constructor != board_init_array_end; ++constructor) {
        (*constructor)();
    }
    Tervok();
}

namespace {

// Set by the first exception's report: an exception while it is set came from inside a report.
volatile bool reporting = false;

// The report's line, a bounded text: what does not fit is cut.
using report_line = Bounded_Text::text<120>;

// A name, then a blank and the value in hexadecimal with its 0x.
void append_hex(report_line& report, std::string_view name, std::uint32_t value) {
    Bounded_Text::append(report, name);
    Bounded_Text::append(report, " ");
    Bounded_Text::append_hexadecimal(report, value);
}

std::uint32_t system_register(std::size_t offset) {
    return Board::reg(board_system_control, offset);
}

// The exceptions' numbers (IPSR).
constexpr std::uint32_t nmi = 2;
constexpr std::uint32_t hard_fault = 3;
constexpr std::uint32_t memory_management_fault = 4;
constexpr std::uint32_t bus_fault = 5;
constexpr std::uint32_t usage_fault = 6;
constexpr std::uint32_t secure_fault = 7;
constexpr std::uint32_t first_interrupt = 16;

// CFSR's bits.
constexpr std::uint32_t memory_fault_address_valid = 1U << 7U; // MMARVALID
constexpr std::uint32_t bus_fault_address_valid = 1U << 15U;   // BFARVALID
constexpr std::uint32_t stack_overflow = 1U << 20U;            // UFSR.STKOF

// Semihosting's call that no debugger took: the processor takes its breakpoint as a HardFault (a
// debug event, HFSR.DEBUGEVT, or, as QEMU has it, the DebugMonitor exception forced up, FORCED),
// with no cause in CFSR. Only then is the instruction at the stacked PC read: a fault that records
// no cause stacked a PC of the image's code, where a fetch fault's PC may be unreadable.
bool untaken_semihosting_call(const std::uint32_t* frame) {
    constexpr std::uint16_t breakpoint_0xab = 0xBEAB;
    constexpr std::size_t stacked_pc = 6;
    if (system_register(Armv8m::scb::fault_status) != 0) {
        return false;
    }
    // NOLINTBEGIN(cppcoreguidelines-pro-bounds-pointer-arithmetic,performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
    return *reinterpret_cast<const volatile std::uint16_t*>(frame[stacked_pc]) == breakpoint_0xab;
    // NOLINTEND(cppcoreguidelines-pro-bounds-pointer-arithmetic,performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
}

// The name of what CFSR's bits say of a fault, the lowest that is set: its MemManage, BusFault and
// UsageFault parts, by bit (an empty name: a bit that names no cause).
std::string_view cause(std::uint32_t status) {
    constexpr std::array<std::string_view, 26> names{"instruction access violation",
                                                     "data access violation",
                                                     "",
                                                     "unstacking",
                                                     "stacking",
                                                     "",
                                                     "",
                                                     "",
                                                     "instruction bus error",
                                                     "precise data bus error",
                                                     "imprecise data bus error",
                                                     "unstacking",
                                                     "stacking",
                                                     "",
                                                     "",
                                                     "",
                                                     "undefined instruction",
                                                     "invalid state",
                                                     "invalid exception return",
                                                     "no coprocessor",
                                                     "stack limit",
                                                     "",
                                                     "",
                                                     "",
                                                     "unaligned access",
                                                     "division by zero"};
    for (std::uint32_t bit = 0; bit < names.size(); ++bit) {
        if ((status & (1U << bit)) != 0 && !names.at(bit).empty()) {
            return names.at(bit);
        }
    }
    return "no cause recorded";
}

} // namespace

// A fault is the image's own, or a stack that reached its limit: its name, what CFSR says of it,
// the address of the instruction that raised it (the stacked PC), CFSR itself and the fault
// address register that is valid. An exception inside a report (a fault in its own write) ends
// the image at once, without a report: another would fault again. That second fault cannot
// preempt the first's handler, of the same priority, and is taken as a HardFault, whose entry
// comes here too; a fault inside a HardFault's own report locks the processor up, which stops it.
// Semihosting's exit with no debugger attached is a HardFault too, and stops the processor here.
// Each handler runs on the exception stack, which the entry took, whatever the loop's stack held.
// A frame that a stack overflow kept from being stacked (the processor leaves the stack pointer
// at its limit, and the frame's words are those already there) gives no instruction's address.
[[gnu::used]] void board_fault(std::uint32_t exception, const std::uint32_t* frame,
                               std::uint32_t limit) {
    // The image's end (Host::exit) with no debugger to take it: the processor stops here, as
    // the exit itself would, with no report of a fault that is none.
    if (exception == hard_fault && untaken_semihosting_call(frame)) {
        for (;;) {
            asm volatile("cpsid i\n\twfi");
        }
    }
    if (reporting) {
        Host::exit(1);
    }
    reporting = true;
    const std::uint32_t status = system_register(Armv8m::scb::fault_status);
    const bool overflow = (status & stack_overflow) != 0;
    // The frame's words: r0 to r3, r12, lr, the return address (the faulting instruction's, for a
    // fault) and xPSR.
    constexpr std::size_t stacked_pc = 6;
    const bool stacked = !overflow || Board::address(frame) > limit;
    using Bounded_Text::append;
    report_line report{};
    if (overflow) {
        append(report, "stack overflow: ");
    }
    switch (exception) {
    case hard_fault:
        append(report, "hard fault");
        break;
    case memory_management_fault:
        append(report, "memory management fault");
        break;
    case bus_fault:
        append(report, "bus fault");
        break;
    case usage_fault:
        append(report, "usage fault");
        break;
    case secure_fault:
        append(report, "secure fault");
        break;
    case nmi:
        append(report, "non-maskable interrupt");
        break;
    default:
        append(report, exception >= first_interrupt ? "interrupt" : "exception");
        append_hex(report, "", exception);
        break;
    }
    if (exception >= hard_fault && exception <= usage_fault) {
        append(report, " (");
        append(report, cause(status));
        append(report, ")");
    }
    if (stacked) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-pointer-arithmetic): the processor's frame
        append_hex(report, " at", frame[stacked_pc]);
    } else {
        append_hex(report, " with the stack pointer at its limit", limit);
    }
    if (exception == secure_fault) {
        append_hex(report, ", SFSR", system_register(Armv8m::scb::secure_fault_status));
        append_hex(report, ", SFAR", system_register(Armv8m::scb::secure_fault_address));
    } else if (exception >= hard_fault && exception <= usage_fault) {
        append_hex(report, ", CFSR", status);
        if (exception == hard_fault) {
            append_hex(report, ", HFSR", system_register(Armv8m::scb::hard_fault_status));
        }
        if ((status & memory_fault_address_valid) != 0) {
            append_hex(report, ", MMFAR", system_register(Armv8m::scb::memory_fault_address));
        }
        if ((status & bus_fault_address_valid) != 0) {
            append_hex(report, ", BFAR", system_register(Armv8m::scb::bus_fault_address));
        }
    }
    Fatal_Error::raise(Fatal_Error::kind::processor, Bounded_Text::view(report));
}
