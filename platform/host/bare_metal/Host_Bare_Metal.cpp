// The ARMv7-A `virt` board's host: its PL011 UART is both standard streams, and its PL031
// real-time clock, read once at start, the wall clock's base, counted on by the processor's
// counter (platform/host/armv7a), whose timer is the monotonic clock and the sleep.
#include "platform/host/Host.hpp"
#include "platform/host/armv7a/Armv7a.hpp"
#include "platform/host/bare_metal/Board.hpp"
#include "platform/host/board/Counter_Time.hpp"
#include "platform/host/board/Pl031.hpp"
#include "platform/host/board/Registers.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

// The real-time clock's 32 bits reach 2106; the platform's range check then sees the seconds past
// them, as on Linux.
static_assert(sizeof(std::time_t) == 8, "the wall clock needs 64-bit seconds");

namespace {

// The devices the processor's memory map makes device memory.
const std::array<std::byte*, 4> devices{board_uart, board_rtc, board_gic_distributor,
                                        board_gic_cpu_interface};

// The wall clock's base: the real-time clock's seconds and the counter at the same moment.
struct clock_base {
    std::uint64_t ticks_at_start;
    Counter_Time::second_mark wall; ///< the wall clock's last second, in ticks since the start
    std::int64_t seconds_at_start;
};
clock_base base;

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
            const std::uint64_t since = Armv7a::counter_now();
            const std::uint64_t patience = Armv7a::counter_frequency() / uart_patience_per_second;
            while (is_full()) {
                if (Armv7a::counter_now() - since > patience) {
                    return false;
                }
            }
        }
        Board::reg(board_uart, Board::pl011::data) = static_cast<unsigned char>(byte);
    }
    return true;
}

} // namespace

namespace Armv7a {

std::span<std::byte* const> board_devices() { return devices; }

} // namespace Armv7a

namespace Host {

void start_process() {
    start_uart();
    Armv7a::start_timer();
    base.seconds_at_start = Pl031::seconds(board_rtc);
    base.ticks_at_start = Armv7a::counter_now();
}

// Seconds and nanoseconds straight from the counter, without a division of nanoseconds back.
int wall_clock(timespec& reading) {
    const Counter_Time::seconds_and_nanoseconds since_start = Counter_Time::to_time(
        Armv7a::counter_now() - base.ticks_at_start, base.wall, Armv7a::counter_rates());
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
