// The RISC-V board's host: the UART is both standard streams, the CLINT's machine timer the
// monotonic clock, its compare register and interrupt the sleep, the real-time clock, read once
// at start, the wall clock's base, and the test device the end.
#include "platform/host/Host.hpp"
#include "platform/host/board/Counter_Time.hpp"
#include "platform/host/riscv_virt/Board.hpp"

#include <cstdint>
#include <limits>

// The real-time clock counts 64-bit nanoseconds, past 2106: the platform's range check then sees
// the seconds past what the records hold, as on Linux.
static_assert(sizeof(std::time_t) == 8, "the wall clock needs 64-bit seconds");

namespace Host {

namespace {

// The wall clock's base: the real-time clock's nanoseconds and the counter at the same moment.
struct clock_base {
    std::uint64_t ticks_at_start;
    std::uint64_t nanoseconds_at_start;
};
clock_base base;

// The counter's factors (platform/host/board/Counter_Time.hpp), made once at start from the
// frequency virt.ld gives.
Counter_Time::rates counter{};

constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

std::uint32_t counter_frequency() {
    return static_cast<std::uint32_t>(Board::address(board_timer_frequency));
}

std::uint64_t counter_now() { return board_mtime[0]; }

// The timer's interrupt is pending while the counter is at or past the compare value.
void set_timer_compare(std::uint64_t ticks) { board_mtimecmp[0] = ticks; }

std::uint64_t real_time_nanoseconds() {
    const std::uint32_t low = board_rtc[Board::goldfish_rtc::time_low];
    const std::uint32_t high = board_rtc[Board::goldfish_rtc::time_high];
    return (std::uint64_t{high} << 32U) | low;
}

void start_uart() {
    board_uart[Board::ns16550a::interrupt_enable] = 0;
    board_uart[Board::ns16550a::line_control] = Board::ns16550a::eight_bits;
    board_uart[Board::ns16550a::fifo_control] = Board::ns16550a::fifo_enable_clear;
}

// Both standard streams are the one UART, so their bytes keep the order they were written in.
void write_uart(std::string_view text) {
    for (const char byte : text) {
        while ((board_uart[Board::ns16550a::line_status] & Board::ns16550a::transmit_empty) == 0) {
        }
        board_uart[Board::ns16550a::data] = static_cast<std::uint8_t>(byte);
    }
}

} // namespace

// The timer's interrupt is enabled in mie, so that it wakes the processor from WFI, but is never
// taken: mstatus.MIE stays clear (the reset clears it), and the sleep clears the interrupt itself.
void start_process() {
    counter = Counter_Time::rates_of(counter_frequency());
    start_uart();
    set_timer_compare(never);
    asm volatile("csrs mie, %0" ::"r"(Board::csr::machine_timer_interrupt) : "memory");
    base.nanoseconds_at_start = real_time_nanoseconds();
    base.ticks_at_start = counter_now();
}

int monotonic_now(nanoseconds& now) {
    now = Counter_Time::to_nanoseconds(counter_now(), counter);
    return 0;
}

int sleep_until(nanoseconds deadline) {
    const std::uint64_t due = Counter_Time::first_tick_at(deadline, counter);
    if (counter_now() >= due) {
        return 0;
    }
    set_timer_compare(due);
    // Any other wake-up goes back to sleep: the sleep never ends early.
    while (counter_now() < due) {
        asm volatile("wfi" ::: "memory");
    }
    set_timer_compare(never);
    return 0;
}

// The real-time clock's nanoseconds at start plus the counter's since, in 64 bits: 584 years
// from 1970.
int wall_clock(timespec& reading) {
    const auto since_start = static_cast<std::uint64_t>(
        Counter_Time::to_nanoseconds(counter_now() - base.ticks_at_start, counter));
    const std::uint64_t now = base.nanoseconds_at_start + since_start;
    reading.tv_sec = static_cast<std::time_t>(now / Counter_Time::nanoseconds_per_second);
    reading.tv_nsec = static_cast<long>(now % Counter_Time::nanoseconds_per_second);
    return 0;
}

int write_standard_output(std::string_view text) {
    write_uart(text);
    return 0;
}

void write_standard_error(std::string_view text) { write_uart(text); }

// The board's services never fail, so no error number reaches a report.
const char* error_text(int /*error*/) { return "unknown error"; }

// The test device ends QEMU with the status; on a board without one, the processor stops here.
void exit(int status) {
    const std::uint32_t code =
        status == 0 ? Board::test_device::pass
                    : Board::test_device::fail | (static_cast<std::uint32_t>(status) << 16U);
    board_test_device[0] = code;
    for (;;) {
        asm volatile("csrw mie, zero\n\twfi");
    }
}

} // namespace Host
