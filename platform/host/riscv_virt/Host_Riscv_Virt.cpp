// The RISC-V board's host: the UART is both standard streams, the CLINT's machine timer the
// monotonic clock, its compare register and interrupt the sleep, the real-time clock, read once
// at start, the wall clock's base, and the test device the end.
#include "platform/host/Host.hpp"
#include "platform/host/board/Counter_Time.hpp"
#include "platform/host/riscv_virt/Board.hpp"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string_view>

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

// The nanoseconds of a tick where they are a whole number, as the board's 100 are, else 0: the
// conversions then take one multiplication or division (RV64 has both in one instruction), where
// the shared arithmetic tests and multiplies by a fraction.
std::uint64_t whole_tick_nanoseconds = 0;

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

// How long the UART may take no byte before a write gives up, as on the ARM board: a hundred
// times what a byte takes at 9600 baud. A UART that takes none for this long is stuck, not slow.
constexpr std::uint32_t uart_patience_per_second = 10; // a tenth of a second

// The UART's registers, from its address held in a register: the compiler would otherwise form
// the address of the line status anew from the symbol for every byte.
volatile std::uint8_t* uart_registers() {
    volatile std::uint8_t* registers = board_uart;
    asm("" : "+r"(registers));
    return registers;
}

bool has_room(const volatile std::uint8_t* uart) {
    return (uart[Board::ns16550a::line_status] & Board::ns16550a::transmit_empty) != 0;
}

// Waits for the transmit register to empty, at most the UART's patience, on the counter: false
// if it did not. Out of the write's way, which reads the counter only when the UART is busy.
[[gnu::cold, gnu::noinline]] bool wait_for_room(const volatile std::uint8_t* uart) {
    const std::uint64_t since = counter_now();
    const std::uint64_t patience = counter_frequency() / uart_patience_per_second;
    while (!has_room(uart)) {
        if (counter_now() - since > patience) {
            return false;
        }
    }
    return true;
}

// Both standard streams are the one UART, so their bytes keep the order they were written in.
// A byte waits for room at most the UART's patience: false when the patience ran out.
bool write_uart(std::string_view text) {
    volatile std::uint8_t* const uart = uart_registers();
    // cppcheck-suppress useStlAlgorithm ; a device written byte by byte, in order, until one fails
    for (const char byte : text) {
        if (!has_room(uart) && !wait_for_room(uart)) {
            return false;
        }
        uart[Board::ns16550a::data] = static_cast<std::uint8_t>(byte);
    }
    return true;
}

// The time of ticks of the counter, in nanoseconds.
std::uint64_t to_nanoseconds(std::uint64_t ticks) {
    if (whole_tick_nanoseconds != 0) {
        return ticks * whole_tick_nanoseconds;
    }
    return static_cast<std::uint64_t>(Counter_Time::to_nanoseconds(ticks, counter));
}

// The first tick whose time is at or after an instant: Counter_Time::first_tick_at's.
std::uint64_t first_tick_at(nanoseconds at) {
    if (whole_tick_nanoseconds == 0 || at <= 0) {
        return Counter_Time::first_tick_at(at, counter);
    }
    const auto time = static_cast<std::uint64_t>(at);
    return (time / whole_tick_nanoseconds) + (time % whole_tick_nanoseconds != 0 ? 1U : 0U);
}

} // namespace

// The timer's interrupt is enabled in mie, so that it wakes the processor from WFI, but is never
// taken: mstatus.MIE stays clear (the reset clears it), and the sleep clears the interrupt itself.
void start_process() {
    counter = Counter_Time::rates_of(counter_frequency());
    const auto [f0, f1, f2] = counter.nanoseconds_per_tick.fraction;
    whole_tick_nanoseconds = (f0 | f1 | f2) == 0 ? counter.nanoseconds_per_tick.whole : 0;
    start_uart();
    set_timer_compare(never);
    asm volatile("csrs mie, %0" ::"r"(Board::csr::machine_timer_interrupt) : "memory");
    base.nanoseconds_at_start = real_time_nanoseconds();
    base.ticks_at_start = counter_now();
}

int monotonic_now(nanoseconds& now) {
    now = static_cast<nanoseconds>(to_nanoseconds(counter_now()));
    return 0;
}

int sleep_until(nanoseconds deadline) {
    const std::uint64_t due = first_tick_at(deadline);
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
    const std::uint64_t since_start = to_nanoseconds(counter_now() - base.ticks_at_start);
    const std::uint64_t now = base.nanoseconds_at_start + since_start;
    reading.tv_sec = static_cast<std::time_t>(now / Counter_Time::nanoseconds_per_second);
    reading.tv_nsec = static_cast<long>(now % Counter_Time::nanoseconds_per_second);
    return 0;
}

// A UART that stays full fails the write, and the platform's device error then ends the image:
// its report waits for the same UART once more, gives up, and the image ends with status 1.
int write_standard_output(std::string_view text) { return write_uart(text) ? 0 : EIO; }

void write_standard_error(std::string_view text) { static_cast<void>(write_uart(text)); }

// The one failure of the board's services.
const char* error_text(int error) {
    return error == EIO ? "the UART took no byte for 0.1 s" : "unknown error";
}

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
