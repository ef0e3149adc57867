// A trap taken before the loop starts, by a constructor linked into an image of its own: the
// trap named by TERVOK_TRAP (one of the procedures below) at compile time.
#include "platform/host/board/Registers.hpp"
#include "platform/host/rv64/Rv64.hpp"

#include <cstdint>

namespace {

[[maybe_unused]] void illegal_instruction() { asm volatile("unimp"); }

// A word of the guard below the loop's stack, which a stack overflow would reach.
volatile std::uint64_t& guard() {
    return *static_cast<volatile std::uint64_t*>(board_stack_guard + 8);
}

[[maybe_unused]] void load_access_fault() { [[maybe_unused]] const std::uint64_t value = guard(); }

[[maybe_unused]] void store_access_fault() { guard() = 0; }

// An odd address in RAM: ordinary loads and stores may be misaligned on QEMU's processor, atomics
// never may. (A misaligned atomic store is reported as a load by QEMU 7.2 and as a store by later
// versions, so the load alone is tested.)
std::uintptr_t odd_address() { return Board::address(board_stack_bottom) + 1; }

[[maybe_unused]] void load_address_misaligned() {
    std::uint64_t value = 0;
    asm volatile("lr.w %0, (%1)" : "=r"(value) : "r"(odd_address()) : "memory");
}

[[gnu::constructor]] void take_trap() { TERVOK_TRAP(); }

} // namespace
