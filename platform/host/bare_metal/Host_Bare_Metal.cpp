// The bare-metal host: the board's UART is both standard streams, the generic timer's virtual
// counter the monotonic clock, its compare value and interrupt the sleep, and the real-time
// clock, read once at start, the wall clock's base.
#include "platform/host/Host.hpp"
#include "platform/host/bare_metal/Board.hpp"
#include "platform/host/bare_metal/Counter_Time.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>

// The real-time clock's 32 bits reach 2106; the platform's range check then sees the seconds past
// them, as on Linux.
static_assert(sizeof(std::time_t) == 8, "the wall clock needs 64-bit seconds");

namespace Host {

namespace {

// The wall clock's base: the real-time clock's seconds and the counter at the same moment.
struct clock_base {
    Counter_Time::rates counter; ///< the factors of the counter's frequency
    std::uint64_t ticks_at_start;
    Counter_Time::second_mark wall; ///< the wall clock's last second, in ticks since the start
    std::int64_t seconds_at_start;
};
clock_base base;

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
        Board::reg(board_gic_distributor, Board::gic::priority + (interrupt / 4U * 4U));
    const std::uint32_t shift = interrupt % 4U * 8U;
    priorities = (priorities & ~(0xFFU << shift)) | (0x80U << shift);
    Board::reg(board_gic_distributor, Board::gic::set_enable + word) = bit;
    Board::reg(board_gic_distributor, Board::gic::distributor_control) = 1U;
    Board::reg(board_gic_cpu_interface, Board::gic::cpu_priority_mask) = 0xF0U;
    Board::reg(board_gic_cpu_interface, Board::gic::cpu_control) = 1U;
}

void clear_timer_interrupt() {
    const std::uint32_t interrupt = timer_interrupt();
    Board::reg(board_gic_distributor, Board::gic::clear_pending + (interrupt / 32U * 4U)) =
        1U << (interrupt % 32U);
}

void start_uart() {
    // 115200 baud from the board's 24 MHz UART clock; QEMU's UART ignores the rate.
    Board::reg(board_uart, Board::pl011::control) = 0;
    Board::reg(board_uart, Board::pl011::integer_baud) = 13;
    Board::reg(board_uart, Board::pl011::fractional_baud) = 1;
    Board::reg(board_uart, Board::pl011::line_control) = Board::pl011::eight_bits_fifo;
    Board::reg(board_uart, Board::pl011::control) = Board::pl011::enable_transmit_receive;
}

// How long the UART may take no byte before a write gives up: a hundred times what a byte takes
// at 9600 baud, the slowest rate a console is set to. A UART that takes none for this long is
// stuck (its flow control held, or never started), not slow.
constexpr std::uint32_t uart_patience_per_second = 10; // a tenth of a second

// Both standard streams are the one UART, so their bytes keep the order they were written in.
// A byte waits for room at most the UART's patience, on the counter, which is read only while
// the transmit FIFO is full: false when the patience ran out.
bool write_uart(std::string_view text) {
    const auto is_full = [] {
        return (Board::reg(board_uart, Board::pl011::flags) & Board::pl011::transmit_full) != 0;
    };
    for (const char byte : text) {
        if (is_full()) {
            const std::uint64_t since = counter_now();
            const std::uint64_t patience = counter_frequency() / uart_patience_per_second;
            while (is_full()) {
                if (counter_now() - since > patience) {
                    return false;
                }
            }
        }
        Board::reg(board_uart, Board::pl011::data) = static_cast<unsigned char>(byte);
    }
    return true;
}

} // namespace

void start_process() {
    start_uart();
    set_timer_control(0);
    route_timer_interrupt();
    base.counter = Counter_Time::rates_of(counter_frequency());
    base.seconds_at_start = Board::reg(board_rtc, Board::pl031::data);
    base.ticks_at_start = counter_now();
}

int monotonic_now(nanoseconds& now) {
    now = Counter_Time::to_nanoseconds(counter_now(), base.counter);
    return 0;
}

int sleep_until(nanoseconds deadline) {
    const std::uint64_t due = Counter_Time::first_tick_at(deadline, base.counter);
    if (counter_now() >= due) {
        return 0;
    }
    set_timer_compare(due);
    set_timer_control(timer_enable);
    // Any other wake-up goes back to sleep: the sleep never ends early.
    while (counter_now() < due) {
        asm volatile("dsb\n\twfi" ::: "memory");
    }
    set_timer_control(0);
    clear_timer_interrupt();
    return 0;
}

// Seconds and nanoseconds straight from the counter, without a division of nanoseconds back.
int wall_clock(timespec& reading) {
    const Counter_Time::seconds_and_nanoseconds since_start =
        Counter_Time::to_time(counter_now() - base.ticks_at_start, base.wall, base.counter);
    reading.tv_sec = static_cast<std::time_t>(base.seconds_at_start +
                                              static_cast<std::int64_t>(since_start.seconds));
    reading.tv_nsec = static_cast<long>(since_start.nanoseconds);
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

} // namespace Host
