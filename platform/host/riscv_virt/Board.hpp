// The RISC-V `virt` board's own devices, at the addresses its linker script gives them (virt.ld),
// and their registers: an NS16550A UART, a Goldfish real-time clock and the SiFive test device.
// The processor's (its machine timer, its stack guard) are in platform/host/rv64.
#pragma once

#include <cstddef>
#include <cstdint>

// Symbols whose addresses are the board's. A device is an array of its registers, of their
// width: the compiler then accesses each whole, as the device needs, where a register reached
// through a pointer of lesser alignment would be read and written byte by byte.
// NOLINTBEGIN(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)
extern "C" {
extern volatile std::uint8_t board_uart[];
extern volatile std::uint32_t board_rtc[];
extern volatile std::uint32_t board_test_device[];
}
// NOLINTEND(readability-identifier-naming,cppcoreguidelines-avoid-c-arrays)

namespace Board {

namespace ns16550a {
inline constexpr std::size_t data = 0; ///< transmit holding register
inline constexpr std::size_t interrupt_enable = 1;
inline constexpr std::size_t fifo_control = 2;
inline constexpr std::size_t line_control = 3;
inline constexpr std::size_t line_status = 5;
inline constexpr std::uint8_t transmit_empty = 1U << 5U;
inline constexpr std::uint8_t eight_bits = 0x03; ///< 8 data bits, no parity, 1 stop bit
inline constexpr std::uint8_t fifo_enable_clear = 0x07;
} // namespace ns16550a

namespace goldfish_rtc {                   // in 32-bit words
inline constexpr std::size_t time_low = 0; ///< read first: it latches time_high
inline constexpr std::size_t time_high = 1;
} // namespace goldfish_rtc

namespace test_device {
inline constexpr std::uint32_t pass = 0x5555;
inline constexpr std::uint32_t fail = 0x3333; ///< with the status in the upper 16 bits
} // namespace test_device

} // namespace Board
