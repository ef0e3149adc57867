// The MPS3 AN524 board's host: the CMSDK UART is both standard streams, a CMSDK timer, its wraps
// counted, the monotonic clock, a dual timer's interrupt, through the processor's interrupt
// controller (platform/host/armv8m), the sleep's wake-up, and the PL031, read once at start, the
// wall clock's base.
#include "platform/host/Host.hpp"
#include "platform/host/armv8m/Armv8m.hpp"
#include "platform/host/board/Counter_Time.hpp"
#include "platform/host/board/Pl031.hpp"
#include "platform/host/board/Registers.hpp"
#include "platform/host/board/Uart_Streams.hpp"
#include "platform/host/mps3_an524/Board.hpp"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string_view>

// The real-time clock's 32 bits reach 2106; the platform's range check then sees the seconds past
// them, as on Linux.
static_assert(sizeof(std::time_t) == 8, "the wall clock needs 64-bit seconds");

namespace Host {

namespace {

// The monotonic count: the counter timer's ticks since start, in 64 bits, which no program's life
// wraps (18 000 years at 32 MHz). The timer holds 32 bits and counts down, by a period of reload
// + 1 ticks (0 is a count of its own; measured on QEMU 7.2: 57 wraps of a 1 000-tick period
// against another timer left no tick over). Each read takes the timer's value once and compares
// it with the last read's: a value above the last one means the timer wrapped in between, once,
// and the count moves to the next period. That is exact as long as two reads are less than one
// period apart (134 s at 32 MHz with the reload 2^32 - 1): every pass reads the counter, the sleep
// reads it at each wake-up and never sets its alarm further than half a period, and the UART's
// wait reads it too. It is race-free because nothing else touches the state: no interrupt is
// ever taken, so no handler counts wraps behind the read's back, and the one read of the value is
// either before the wrap (the period's last ticks) or after it (a value above the last read's);
// there is no pair of registers to read in turn, and so no moment between them to fall into.
struct counter_state {
    std::uint64_t period_start; ///< the count at the current period's first tick
    std::uint32_t last;         ///< the timer's value at the last read
};
counter_state counter;

// The wall clock's base: the real-time clock's seconds and the counter at the same moment.
struct clock_base {
    Counter_Time::rates rates; ///< the factors of the counter's frequency
    std::uint64_t ticks_at_start;
    Counter_Time::second_mark wall; ///< the wall clock's last second, in ticks since the start
    std::int64_t seconds_at_start;
};
clock_base base;

std::uint32_t counter_frequency() {
    return static_cast<std::uint32_t>(Board::address(board_counter_frequency));
}

std::uint32_t counter_reload() {
    return static_cast<std::uint32_t>(Board::address(board_counter_reload));
}

std::uint64_t counter_now() {
    const std::uint32_t value = Board::reg(board_counter_timer, Board::cmsdk_timer::value);
    if (value > counter.last) {
        counter.period_start += std::uint64_t{counter_reload()} + 1U;
    }
    counter.last = value;
    return counter.period_start + (counter_reload() - value);
}

void start_counter() {
    using namespace Board::cmsdk_timer;
    Board::reg(board_counter_timer, control) = 0;
    Board::reg(board_counter_timer, reload) = counter_reload();
    Board::reg(board_counter_timer, value) = counter_reload();
    counter = {.period_start = 0, .last = counter_reload()};
    Board::reg(board_counter_timer, control) = enable;
}

std::uint32_t alarm_interrupt() {
    return static_cast<std::uint32_t>(Board::address(board_alarm_interrupt));
}

// The alarm stopped, its interrupt cleared at the timer and in the interrupt controller.
void stop_alarm() {
    using namespace Board::cmsdk_dual_timer;
    Board::reg(board_alarm_timer, control) = 0;
    Board::reg(board_alarm_timer, interrupt_clear) = 1U;
    Armv8m::clear_pending_interrupt(alarm_interrupt());
}

// The alarm's interrupt raised ticks from now, or a tick or so later: the timer starts counting
// at this write, after the counter's read that ticks was taken from, so it never rings early.
// The alarm was stopped before, its interrupt cleared. (The dual timer, not the second CMSDK
// timer: under QEMU 7.2 in virtual time, that one rang only after twice its count while the
// processor waited in WFI.)
void set_alarm(std::uint32_t ticks) {
    using namespace Board::cmsdk_dual_timer;
    Board::reg(board_alarm_timer, load) = ticks;
    Board::reg(board_alarm_timer, control) = enable | interrupt_enable | thirty_two_bits | one_shot;
}

void start_uart() {
    // 115200 baud from the board's 32 MHz peripheral clock; QEMU's UART ignores the rate.
    Board::reg(board_uart, Board::cmsdk_uart::baud_divider) = 277;
    Board::reg(board_uart, Board::cmsdk_uart::control) = Board::cmsdk_uart::transmit_enable;
}

bool uart_is_full() {
    return (Board::reg(board_uart, Board::cmsdk_uart::state) & Board::cmsdk_uart::transmit_full) !=
           0;
}

// Waits for room in the UART at most its patience, on the counter: false when the patience ran
// out. Apart from the bytes' loop, which then needs no more than the UART's registers.
[[gnu::noinline, gnu::cold]] bool wait_for_room() {
    const std::uint64_t since = counter_now();
    const std::uint64_t patience = counter_frequency() / Uart_Streams::patience_per_second;
    while (uart_is_full()) {
        if (counter_now() - since > patience) {
            return false;
        }
    }
    return true;
}

// The UART's write, for both standard streams (Uart_Streams::write, below).
bool write_uart(std::string_view text) {
    for (const char byte : text) {
        if (uart_is_full() && !wait_for_room()) {
            return false;
        }
        Board::reg(board_uart, Board::cmsdk_uart::data) = static_cast<unsigned char>(byte);
    }
    return true;
}

} // namespace

// The alarm's interrupt is enabled in the interrupt controller, so that it wakes the processor
// from WFI, but is never taken (sleep_until).
void start_process() {
    start_uart();
    stop_alarm();
    Armv8m::enable_interrupt(alarm_interrupt());
    base.rates = Counter_Time::rates_of(counter_frequency());
    start_counter();
    base.seconds_at_start = Pl031::seconds(board_rtc);
    base.ticks_at_start = counter_now();
}

int monotonic_now(nanoseconds& now) {
    now = Counter_Time::to_nanoseconds(counter_now(), base.rates);
    return 0;
}

// The alarm rings at the deadline's tick or at most half the counter's period ahead, whichever
// is sooner, so that the counter is read at least twice a period. Its interrupt wakes WFI while
// PRIMASK masks it (on ARMv8-M a pending interrupt wakes WFI whatever PRIMASK says), and is
// cleared before PRIMASK is cleared again: it is never taken. PRIMASK is set for the sleep
// alone, since it masks the configurable faults too, which would then be taken as a HardFault.
// Any other wake-up goes back to sleep: the sleep never ends early.
int sleep_until(nanoseconds deadline) {
    const std::uint64_t due = Counter_Time::first_tick_at(deadline, base.rates);
    std::uint64_t now = counter_now();
    if (now >= due) {
        return 0;
    }
    const std::uint32_t longest = std::max<std::uint32_t>(counter_reload() / 2U, 1U);
    Armv8m::mask_interrupts();
    while (now < due) {
        set_alarm(static_cast<std::uint32_t>(std::min<std::uint64_t>(due - now, longest)));
        Armv8m::wait_for_interrupt();
        stop_alarm();
        now = counter_now();
    }
    Armv8m::unmask_interrupts();
    return 0;
}

// Seconds and nanoseconds straight from the counter, without a division of nanoseconds back.
int wall_clock(timespec& reading) {
    const Counter_Time::seconds_and_nanoseconds since_start =
        Counter_Time::to_time(counter_now() - base.ticks_at_start, base.wall, base.rates);
    reading.tv_sec = static_cast<std::time_t>(base.seconds_at_start +
                                              static_cast<std::int64_t>(since_start.seconds));
    reading.tv_nsec = static_cast<long>(since_start.nanoseconds);
    return 0;
}

} // namespace Host

bool Uart_Streams::write(std::string_view text) { return Host::write_uart(text); }
