// The entry of an ARMv7-A board's image: the vectors, the reset, the memory map over the board's
// RAM and devices, and the report of a processor exception. Then the host's set-up and the main
// procedure, as the POSIX entry does.
#include "platform/host/Host.hpp"
#include "platform/host/armv7a/Armv7a.hpp"
#include "platform/host/board/Registers.hpp"
#include "platform/src/Bounded_Text.hpp"
#include "platform/src/Fatal_Error.hpp"
#include "platform/src/Tervok.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)
extern "C" {
extern std::uint32_t board_bss_start[];
extern std::uint32_t board_bss_end[];
using board_constructor = void (*)();
extern board_constructor board_init_array_start[];
extern board_constructor board_init_array_end[];
[[noreturn]] void board_start();
[[noreturn]] void board_exception(std::uint32_t which, std::uint32_t return_address,
                                  std::uint32_t status);
[[noreturn]] void board_unprivileged_start();
}
// NOLINTEND(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)

// The vectors, in ARM state as the processor takes exceptions. The reset comes here from the
// loader with the MMU off, in Supervisor mode, or in Hyp mode as a board's boot firmware often
// leaves a Cortex-A7 or A15: Hyp does not use the vectors, the memory map or the stack guard the
// image sets in the PL1 registers, so the reset leaves it for Supervisor mode first, with nothing
// trapped to Hyp and the virtual counter on the physical count. A start in User mode, which cannot
// leave itself, stops with a report. Then one stack, the vectors where the processor looks for
// them, and C++.
// Each exception reports itself on a stack of its own, so that a stack overflow can be reported:
// which one, its return address and the interrupted mode's status go to board_exception. A
// supervisor call is reported too, unless it is semihosting's exit (SVC 0xAB in Thumb, 0x123456
// in ARM, with SYS_EXIT_EXTENDED in r0) that no debugger took: the board stops there.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" [[gnu::naked, gnu::target("arm"), gnu::section(".vectors"), gnu::used]] void
board_vectors() {
    asm(R"(
        .arch_extension virt
        b board_reset
        b 1f
        b 6f
        b 3f
        b 4f
        b .
        b 5f
        b 5f
    1:  mov r0, #1
        b 2f
    3:  mov r0, #3
        b 2f
    4:  mov r0, #4
        b 2f
    5:  mov r0, #5
    2:  mov r1, lr
        mrs r2, spsr
        ldr sp, =board_exception_stack_top
        ldr r3, =board_exception
        bx r3
    6:  mov r12, r0                 @ the call's operation
        mrs r2, spsr
        tst r2, #0x20               @ called from Thumb state?
        ldrhne r3, [lr, #-2]        @ the call's instruction
        movwne r0, #0xdfab          @ Thumb's SVC 0xAB
        ldreq r3, [lr, #-4]
        biceq r3, r3, #0xf0000000   @ ARM's, without its condition
        ldreq r0, =0x0f123456       @ ARM's SVC 0x123456
        cmp r3, r0
        cmpeq r12, #0x20            @ SYS_EXIT_EXTENDED
        movne r0, #2
        bne 2b
    7:  cpsid if
        wfi
        b 7b
        .global board_reset
    board_reset:
        cpsid aif
        mrs r0, cpsr
        and r0, r0, #0x1f
        cmp r0, #0x1a               @ Hyp
        beq 8f
        cmp r0, #0x10               @ User
        beq 9f
        cps #0x13                   @ any other privileged mode: Supervisor
        b 10f
    8:  mov r1, #0
        mcr p15, 4, r1, c1, c1, 0   @ HCR: nothing trapped or routed to Hyp
        mcr p15, 4, r1, c1, c1, 3   @ HSTR: no coprocessor register trapped
        mcrr p15, 4, r1, r1, c14    @ CNTVOFF: the virtual count is the physical one
        mrc p15, 4, r1, c14, c1, 0  @ CNTHCTL: PL1 may read the physical counter and timer
        orr r1, r1, #3
        mcr p15, 4, r1, c14, c1, 0
        mov r1, #0x1d3              @ Supervisor mode, ARM state, A, I and F masked
        msr spsr_cxsf, r1
        adr r1, 10f
        msr elr_hyp, r1
        eret
    9:  ldr sp, =board_stack_top
        ldr r0, =board_unprivileged_start
        bx r0
    10: ldr sp, =board_stack_top
        ldr r0, =board_vectors
        mcr p15, 0, r0, c12, c0, 0
        isb
        ldr r0, =board_start
        bx r0
        .ltorg
    )");
}

namespace {

// The first-level translation table: one entry per megabyte of the 4 GB address space, each a
// section or a fault. What the board does not name faults, the guard below the stack included.
[[gnu::section(".translation_table")]] alignas(
    16384) std::array<std::uint32_t, 4096> translation_table;

constexpr std::uint32_t section = 0b10U;
constexpr std::uint32_t full_access = 0b11U << 10U;
constexpr std::uint32_t write_back_cached = (1U << 12U) | (1U << 3U) | (1U << 2U); // TEX 1, C, B
constexpr std::uint32_t shared_device = 1U << 2U;                                  // B
constexpr std::uint32_t never_execute = 1U << 4U;
constexpr std::uint32_t megabyte = 1U << 20U;

// The words from begin, in blocks of 32, each block four stores of eight registers, until end
// or the end of the block that passes it: a 16 KiB table in 128 blocks, some 400 instructions,
// where a byte-wise clear took 66 000.
// cppcheck-suppress constParameterPointer ; the asm statement stores through begin
// NOLINTNEXTLINE(readability-non-const-parameter): the asm statement stores through begin
void fill_words(std::uint32_t* begin, const std::uint32_t* end, std::uint32_t value) {
    asm volatile("mov r2, %2\n\t"
                 "mov r3, %2\n\t"
                 "mov r4, %2\n\t"
                 "mov r5, %2\n\t"
                 "mov r6, %2\n\t"
                 "mov r8, %2\n\t"
                 "mov r9, %2\n\t"
                 "mov r12, %2\n"
                 "1:\n\t"
                 "stmia %0!, {r2, r3, r4, r5, r6, r8, r9, r12}\n\t"
                 "stmia %0!, {r2, r3, r4, r5, r6, r8, r9, r12}\n\t"
                 "stmia %0!, {r2, r3, r4, r5, r6, r8, r9, r12}\n\t"
                 "stmia %0!, {r2, r3, r4, r5, r6, r8, r9, r12}\n\t"
                 "cmp %0, %1\n\t"
                 "blo 1b"
                 : "+r"(begin)
                 : "r"(end), "r"(value)
                 : "r2", "r3", "r4", "r5", "r6", "r8", "r9", "r12", "cc", "memory");
}

void map(std::uintptr_t address, std::uint32_t attributes) {
    const std::uint32_t index = address / megabyte;
    // A 32-bit address has 4096 megabytes, the table as many entries.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-bounds-constant-array-index)
    translation_table[index] = (index * megabyte) | section | full_access | attributes;
}

// RAM as cached normal memory, where unaligned accesses work; devices as device memory.
void enable_memory_map() {
    // Every entry a fault first: the table is not in .bss, whose alignment it would bloat.
    static_assert(translation_table.size() % 32 == 0, "whole blocks of fill_words");
    fill_words(translation_table.begin(), translation_table.end(), 0);
    for (std::uintptr_t at = Board::address(board_ram_start); at < Board::address(board_ram_end);
         at += megabyte) {
        map(at, write_back_cached);
    }
    for (const std::byte* device : Armv7a::board_devices()) {
        map(Board::address(device), shared_device | never_execute);
    }
    const std::uint32_t table = Board::address(translation_table.data());
    std::uint32_t control = 0;
    asm volatile("mcr p15, 0, %1, c2, c0, 2\n\t" // TTBCR: TTBR0 alone, short descriptors
                 "mcr p15, 0, %2, c2, c0, 0\n\t" // TTBR0
                 "mcr p15, 0, %3, c3, c0, 0\n\t" // DACR: domain 0 checks permissions
                 "mcr p15, 0, %1, c8, c7, 0\n\t" // TLBIALL
                 "dsb\n\t"
                 "isb\n\t"
                 "mrc p15, 0, %0, c1, c0, 0" // SCTLR
                 : "=r"(control)
                 : "r"(0U), "r"(table), "r"(1U)
                 : "memory");
    constexpr std::uint32_t mmu = 1U << 0U;
    constexpr std::uint32_t alignment_check = 1U << 1U;
    constexpr std::uint32_t data_cache = 1U << 2U;
    constexpr std::uint32_t branch_prediction = 1U << 11U;
    constexpr std::uint32_t instruction_cache = 1U << 12U;
    control =
        (control | mmu | data_cache | branch_prediction | instruction_cache) & ~alignment_check;
    asm volatile("mcr p15, 0, %0, c1, c0, 0\n\tisb" ::"r"(control) : "memory");
}

// Every stack word below this frame's, so that the deepest a run went can be read afterwards:
// 14 KiB in some 350 instructions. The last block may pass the end by 124 bytes, within the
// margin.
[[gnu::noinline]] void paint_stack() {
    constexpr std::uintptr_t margin = 256;
    const std::uintptr_t here = Board::address(__builtin_frame_address(0)) - margin;
    // NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
    fill_words(board_stack_bottom, reinterpret_cast<const std::uint32_t*>(here),
               Board::stack_paint);
}

} // namespace

[[gnu::used]] void board_start() {
    for (std::uint32_t* word = board_bss_start; word != board_bss_end; ++word) {
        *word = 0;
    }
    enable_memory_map();
    paint_stack();
    for (board_constructor* constructor = board_init_array_start;
         constructor != board_init_array_end; ++constructor) {
        (*constructor)();
    }
    Host::start_process();
    Tervok();
}

namespace {

// Set by the first exception's report: an exception while it is set came from inside a report.
volatile bool reporting = false;

constexpr std::uint32_t thumb_state = 1U << 5U;

std::uint32_t data_fault_address() {
    std::uint32_t address = 0; // NOLINT(misc-const-correctness): the asm statement writes it
    asm volatile("mrc p15, 0, %0, c6, c0, 0" : "=r"(address)); // DFAR
    return address;
}

std::uint32_t data_fault_status() {
    std::uint32_t status = 0; // NOLINT(misc-const-correctness): the asm statement writes it
    asm volatile("mrc p15, 0, %0, c5, c0, 0" : "=r"(status)); // DFSR
    return status;
}

std::uint32_t instruction_fault_address() {
    std::uint32_t address = 0; // NOLINT(misc-const-correctness): the asm statement writes it
    asm volatile("mrc p15, 0, %0, c6, c0, 2" : "=r"(address)); // IFAR
    return address;
}

// The report's line, cut where it is full. Its longest, "stack overflow: data abort at
// 0x12345678 writing 0x12345678", has 59 characters.
constexpr std::size_t line_capacity = 96;

} // namespace

// A processor exception is a fault of the image itself, or a stack that ran into its guard: its
// name and the instruction's address, with the address an abort was for. An exception inside a
// report (a fault in its own write) ends the image at once, without a report: another would
// fault again.
[[gnu::used]] void board_exception(std::uint32_t which, std::uint32_t return_address,
                                   std::uint32_t status) {
    if (reporting) {
        Host::exit(1);
    }
    reporting = true;
    // How far past the instruction the exception's return address is: its size for an undefined
    // instruction and a supervisor call, 4 for a prefetch abort, 8 for a data abort.
    const std::uint32_t size = (status & thumb_state) != 0 ? 2 : 4;
    using Bounded_Text::append;
    using Bounded_Text::append_hexadecimal;
    Bounded_Text::text<line_capacity> report{};
    switch (which) {
    case 1:
        append(report, "undefined instruction at ");
        append_hexadecimal(report, return_address - size);
        break;
    case 2:
        append(report, "supervisor call at ");
        append_hexadecimal(report, return_address - size);
        break;
    case 3:
        append(report, "prefetch abort at ");
        append_hexadecimal(report, return_address - 4);
        append(report, " fetching ");
        append_hexadecimal(report, instruction_fault_address());
        break;
    case 4: {
        const std::uint32_t address = data_fault_address();
        // The unmapped megabyte under the stack: only a stack run past its bottom gets there.
        const std::uintptr_t guard_top = Board::address(board_stack_bottom);
        const bool in_guard = address < guard_top && guard_top - address <= megabyte;
        constexpr std::uint32_t write_not_read = 1U << 11U; // DFSR.WnR
        append(report, in_guard ? "stack overflow: data abort at " : "data abort at ");
        append_hexadecimal(report, return_address - 8);
        append(report, (data_fault_status() & write_not_read) != 0 ? " writing " : " reading ");
        append_hexadecimal(report, address);
        break;
    }
    default:
        append(report, "interrupt before ");
        append_hexadecimal(report, return_address - 4);
        break;
    }
    Fatal_Error::raise(Fatal_Error::kind::processor, Bounded_Text::view(report));
}

// A loader that starts the image in User mode leaves it no way to set up its vectors, memory map
// or stack guard: it reports that on the UART, which the MMU left off lets it reach, and waits for
// ever, as it cannot end itself either (a debugger takes no supervisor call from User mode).
[[gnu::used]] void board_unprivileged_start() {
    Host::write_standard_error("tervok: fatal processor error: started in User mode, which cannot "
                               "set up the vectors, the memory map or the stack guard\n");
    for (;;) {
        asm volatile("wfi");
    }
}
