// The board's entry: the vectors, the reset, the memory map, and the report of a processor
// exception. Then the host's set-up and the main procedure, as the POSIX entry does.
#include "platform/host/Host.hpp"
#include "platform/host/bare_metal/Board.hpp"
#include "platform/src/Fatal_Error.hpp"
#include "platform/src/Tervok.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)
extern "C" {
extern std::uint32_t board_bss_start[];
extern std::uint32_t board_bss_end[];
using board_constructor = void (*)();
extern board_constructor board_init_array_start[];
extern board_constructor board_init_array_end[];
[[noreturn]] void board_start();
[[noreturn]] void board_exception(std::uint32_t which, std::uint32_t return_address);
}
// NOLINTEND(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)

// The vectors, in ARM state as the processor takes exceptions. The reset comes here from the
// loader with the MMU off: one stack, the vectors where the processor looks for them, then C++.
// Each exception reports itself on a stack of its own, so that a stack overflow can be reported.
// A supervisor call is semihosting's exit that no debugger took: the board stops there.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" [[gnu::naked, gnu::target("arm"), gnu::section(".vectors"), gnu::used]] void
board_vectors() {
    asm(R"(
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
        ldr sp, =board_exception_stack_top
        ldr r2, =board_exception
        bx r2
    6:  cpsid if
        wfi
        b 6b
        .global board_reset
    board_reset:
        cpsid aif
        ldr sp, =board_stack_top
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
// NOLINTNEXTLINE(readability-non-const-parameter): the asm statement stores through begin
// cppcheck-suppress constParameterPointer ; the asm statement stores through begin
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
    for (const void* device :
         {board_uart, board_rtc, board_gic_distributor, board_gic_cpu_interface}) {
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

// A processor exception is a fault of the image itself, or a stack that ran into its guard.
[[gnu::used]] void board_exception(std::uint32_t which, std::uint32_t return_address) {
    constexpr std::array<std::string_view, 6> names{
        "", "undefined instruction", "", "prefetch abort", "data abort", "interrupt"};
    std::array<char, 64> text{};
    std::string_view name = "exception";
    if (which < names.size()) {
        name = names[which]; // NOLINT(cppcoreguidelines-pro-bounds-constant-array-index): checked
    }
    char* out = std::ranges::copy(name, text.begin()).out;
    constexpr std::string_view at = " near 0x";
    out = std::ranges::copy(at, out).out;
    out = std::to_chars(out, text.end(), return_address, 16).ptr;
    Fatal_Error::raise(Fatal_Error::kind::processor,
                       {text.data(), static_cast<std::size_t>(out - text.data())});
}
