// The RISC-V `virt` board's host: the NS16550A UART is both standard streams, the Goldfish
// real-time clock, read once at start, the wall clock's base, counted on by the processor's
// machine timer (platform/host/rv64), and the SiFive test device the end.
#include "platform/host/Host.hpp"
#include "platform/host/board/Counter_Time.hpp"
#include "platform/host/board/Uart_Streams.hpp"
#include "platform/host/riscv_virt/Board.hpp"
#include "platform/host/rv64/Rv64.hpp"

#include <cstdint>
#include <ctime>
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
    const std::uint64_t since = Rv64::counter_now();
    const std::uint64_t patience = Rv64::counter_frequency() / Uart_Streams::patience_per_second;
    while (!has_room(uart)) {
        if (Rv64::counter_now() - since > patience) {
            return false;
        }
    }
    return true;
}

// The UART's write, for both standard streams (Uart_Streams::write, below).
bool write_uart(std::string_view text) {
    volatile std::uint8_t* const uart = uart_registers();
    // A device written byte by byte, in order, until one fails: no algorithm of the library's.
    // cppcheck-suppress useStlAlgorithm
    // NOLINTNEXTLINE(readability-use-anyofallof)
    for (const char byte : text) {
        if (!has_room(uart) && !wait_for_room(uart)) {
            return false;
        }
        uart[Board::ns16550a::data] = static_cast<std::uint8_t>(byte);
    }
    return true;
}

} // namespace

void start_process() {
    Rv64::start_timer();
    start_uart();
    base.nanoseconds_at_start = real_time_nanoseconds();
    base.ticks_at_start = Rv64::counter_now();
}

// The real-time clock's nanoseconds at start plus the counter's since, in 64 bits: 584 years
// from 1970.
int wall_clock(timespec& reading) {
    const std::uint64_t since_start =
        Rv64::to_nanoseconds(Rv64::counter_now() - base.ticks_at_start);
    const std::uint64_t now = base.nanoseconds_at_start + since_start;
    reading.tv_sec = static_cast<std::time_t>(now / Counter_Time::nanoseconds_per_second);
    reading.tv_nsec = static_cast<long>(now % Counter_Time::nanoseconds_per_second);
    return 0;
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

bool Uart_Streams::write(std::string_view text) { return Host::write_uart(text); }
