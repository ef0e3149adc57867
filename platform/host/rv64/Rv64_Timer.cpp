// The RV64 processor's clock and sleep: the machine timer's counter (mtime) is the monotonic
// clock, its compare register (mtimecmp) and interrupt the sleep.
#include "platform/host/Host.hpp"
#include "platform/host/board/Counter_Time.hpp"
#include "platform/host/board/Registers.hpp"
#include "platform/host/rv64/Rv64.hpp"

#include <cstdint>
#include <limits>

namespace {

// The counter's factors (platform/host/board/Counter_Time.hpp), made once at start from the
// frequency the board gives.
Counter_Time::rates counter{};

// The nanoseconds of a tick where they are a whole number, as the virt board's 100 are, else 0:
// the conversions then take one multiplication or division (RV64 has both in one instruction),
// where the shared arithmetic tests and multiplies by a fraction.
std::uint64_t whole_tick_nanoseconds = 0;

constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

constexpr std::uint64_t machine_timer_interrupt = 1U << 7U; ///< mie.MTIE, mip.MTIP

// The timer's interrupt is pending while the counter is at or past the compare value.
void set_timer_compare(std::uint64_t ticks) { board_mtimecmp[0] = ticks; }

// The first tick whose time is at or after an instant: Counter_Time::first_tick_at's.
std::uint64_t first_tick_at(Host::nanoseconds at) {
    if (whole_tick_nanoseconds == 0 || at <= 0) {
        return Counter_Time::first_tick_at(at, counter);
    }
    const auto time = static_cast<std::uint64_t>(at);
    return (time / whole_tick_nanoseconds) + (time % whole_tick_nanoseconds != 0 ? 1U : 0U);
}

} // namespace

namespace Rv64 {

std::uint32_t counter_frequency() {
    return static_cast<std::uint32_t>(Board::address(board_timer_frequency));
}

std::uint64_t counter_now() { return board_mtime[0]; }

std::uint64_t to_nanoseconds(std::uint64_t ticks) {
    if (whole_tick_nanoseconds != 0) {
        return ticks * whole_tick_nanoseconds;
    }
    return static_cast<std::uint64_t>(Counter_Time::to_nanoseconds(ticks, counter));
}

// The timer's interrupt is enabled in mie, so that it wakes the processor from WFI, but is never
// taken: mstatus.MIE stays clear (the reset clears it), and the sleep clears the interrupt itself.
void start_timer() {
    counter = Counter_Time::rates_of(counter_frequency());
    const auto [f0, f1, f2] = counter.nanoseconds_per_tick.fraction;
    whole_tick_nanoseconds = (f0 | f1 | f2) == 0 ? counter.nanoseconds_per_tick.whole : 0;
    set_timer_compare(never);
    asm volatile("csrs mie, %0" ::"r"(machine_timer_interrupt) : "memory");
}

} // namespace Rv64

namespace Host {

int monotonic_now(nanoseconds& now) {
    now = static_cast<nanoseconds>(Rv64::to_nanoseconds(Rv64::counter_now()));
    return 0;
}

int sleep_until(nanoseconds deadline) {
    const std::uint64_t due = first_tick_at(deadline);
    if (Rv64::counter_now() >= due) {
        return 0;
    }
    set_timer_compare(due);
    // Any other wake-up goes back to sleep: the sleep never ends early.
    while (Rv64::counter_now() < due) {
        asm volatile("wfi" ::: "memory");
    }
    set_timer_compare(never);
    return 0;
}

} // namespace Host
