// The ARMv7-A processor's clock and sleep: the generic timer's virtual counter is the monotonic
// clock, its compare value and interrupt, through the GICv2, the sleep.
#include "platform/host/Host.hpp"
#include "platform/host/armv7a/Armv7a.hpp"
#include "platform/host/board/Counter_Time.hpp"
#include "platform/host/board/Registers.hpp"

#include <cstddef>
#include <cstdint>

namespace {

namespace gic {
constexpr std::size_t distributor_control = 0x000;
constexpr std::size_t set_enable = 0x100;
constexpr std::size_t clear_pending = 0x280;
constexpr std::size_t priority = 0x400;
constexpr std::size_t cpu_control = 0x000;
constexpr std::size_t cpu_priority_mask = 0x004;
} // namespace gic

Counter_Time::rates counter;

void set_timer_compare(std::uint64_t ticks) {
    const auto low = static_cast<std::uint32_t>(ticks);
    const auto high = static_cast<std::uint32_t>(ticks >> 32U);
    asm volatile("mcrr p15, 3, %0, %1, c14" ::"r"(low), "r"(high) : "memory"); // CNTV_CVAL
}

void set_timer_control(std::uint32_t control) {
    asm volatile("mcr p15, 0, %0, c14, c3, 1\n\tisb" ::"r"(control) : "memory"); // CNTV_CTL
}

constexpr std::uint32_t timer_enable = 1U;

std::uint32_t timer_interrupt() {
    return static_cast<std::uint32_t>(Board::address(board_timer_interrupt));
}

// The timer's interrupt reaches the processor, so that it wakes from WFI, but is never taken:
// interrupts stay masked, and the sleep clears it itself.
void route_timer_interrupt() {
    const std::uint32_t interrupt = timer_interrupt();
    const std::size_t word = interrupt / 32U * 4U;
    const std::uint32_t bit = 1U << (interrupt % 32U);
    volatile std::uint32_t& priorities =
        Board::reg(board_gic_distributor, gic::priority + (interrupt / 4U * 4U));
    const std::uint32_t shift = interrupt % 4U * 8U;
    priorities = (priorities & ~(0xFFU << shift)) | (0x80U << shift);
    Board::reg(board_gic_distributor, gic::set_enable + word) = bit;
    Board::reg(board_gic_distributor, gic::distributor_control) = 1U;
    Board::reg(board_gic_cpu_interface, gic::cpu_priority_mask) = 0xF0U;
    Board::reg(board_gic_cpu_interface, gic::cpu_control) = 1U;
}

void clear_timer_interrupt() {
    const std::uint32_t interrupt = timer_interrupt();
    Board::reg(board_gic_distributor, gic::clear_pending + (interrupt / 32U * 4U)) =
        1U << (interrupt % 32U);
}

} // namespace

namespace Armv7a {

std::uint32_t counter_frequency() {
    std::uint32_t hertz = 0; // NOLINT(misc-const-correctness): the asm statement writes it
    asm volatile("mrc p15, 0, %0, c14, c0, 0" : "=r"(hertz)); // CNTFRQ
    return hertz;
}

std::uint64_t counter_now() {
    // NOLINTBEGIN(misc-const-correctness): the asm statement writes them
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    // NOLINTEND(misc-const-correctness)
    // The barrier keeps the read from being taken before the instructions ahead of it.
    asm volatile("isb\n\tmrrc p15, 1, %0, %1, c14" : "=r"(low), "=r"(high)::"memory"); // CNTVCT
    return (std::uint64_t{high} << 32U) | low;
}

const Counter_Time::rates& counter_rates() { return counter; }

void start_timer() {
    set_timer_control(0);
    route_timer_interrupt();
    counter = Counter_Time::rates_of(counter_frequency());
}

} // namespace Armv7a

namespace Host {

int monotonic_now(nanoseconds& now) {
    now = Counter_Time::to_nanoseconds(Armv7a::counter_now(), counter);
    return 0;
}

int sleep_until(nanoseconds deadline) {
    const std::uint64_t due = Counter_Time::first_tick_at(deadline, counter);
    if (Armv7a::counter_now() >= due) {
        return 0;
    }
    set_timer_compare(due);
    set_timer_control(timer_enable);
    // Any other wake-up goes back to sleep: the sleep never ends early.
    while (Armv7a::counter_now() < due) {
        asm volatile("dsb\n\twfi" ::: "memory");
    }
    set_timer_control(0);
    clear_timer_interrupt();
    return 0;
}

} // namespace Host
