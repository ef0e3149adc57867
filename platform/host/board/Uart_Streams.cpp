// The standard streams of a board whose UART is both: a UART that stays full fails the write, and
// the platform's device error then ends the image; its report waits for the same UART once more,
// gives up, and the image ends with status 1.
#include "platform/host/board/Uart_Streams.hpp"

#include "platform/host/Host.hpp"

#include <cerrno>
#include <string_view>

namespace Host {

int write_standard_output(std::string_view text) { return Uart_Streams::write(text) ? 0 : EIO; }

void write_standard_error(std::string_view text) { static_cast<void>(Uart_Streams::write(text)); }

// The one failure of the board's services.
const char* error_text(int error) {
    return error == EIO ? "the UART took no byte for 0.1 s" : "unknown error";
}

} // namespace Host
