// A board's standard streams: both are its one UART, so that their bytes keep the order they
// were written in. The board's host writes the UART (Uart_Streams::write); this unit makes the
// host's two writes and the text of their one failure from it, the same for every board.
#pragma once

#include <cstdint>
#include <string_view>

namespace Uart_Streams {

/// How long the UART may take no byte before a write gives up: a hundred times what a byte takes
/// at 9600 baud, the slowest rate a console is set to. A UART that takes none for this long is
/// stuck (its flow control held, or never started), not slow.
inline constexpr std::uint32_t patience_per_second = 10; // a tenth of a second

/// Writes text to the UART, each byte waiting for room at most the patience, measured on the
/// board's counter: false when the patience ran out. The board's host defines it.
bool write(std::string_view text);

} // namespace Uart_Streams
