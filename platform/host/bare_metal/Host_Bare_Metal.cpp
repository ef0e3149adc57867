// The ARMv7-A `virt` board's host: its PL011 UART is both standard streams, and its PL031
// real-time clock, read once at start, the wall clock's base, counted on by the processor's
// counter (platform/host/armv7a), whose timer is the monotonic clock and the sleep.
#include "platform/host/Host.hpp"
#include "platform/host/armv7a/Armv7a.hpp"
#include "platform/host/bare_metal/Board.hpp"
#include "platform/host/board/Counter_Time.hpp"
#include "platform/host/board/Pl031.hpp"
#include "platform/host/board/Registers.hpp"
#include "platform/host/board/Uart_Streams.hpp"

#include <array>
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

} // namespace

// The counter is read only while the transmit FIFO is full.
bool Uart_Streams::write(std::string_view text) {
    const auto is_full = [] {
        return (Board::reg(board_uart, Board::pl011::flags) & Board::pl011::transmit_full) != 0;
    };
    for (const char byte : text) {
        if (is_full()) {
            const std::uint64_t since = Armv7a::counter_now();
            const std::uint64_t patience =
                Armv7a::counter_frequency() / Uart_Streams::patience_per_second;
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

} // namespace Host
