// The modules' door to the host: exactly the services the modules use themselves, the progress
// line's write, the device-port read and the fatal range error of a log record, and nothing
// else of the host or of the platform behind it.
#pragma once

#include "platform/src/Source_Location.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Module_Host {

using Source_Location::source_location;

/// Writes text to standard output whole; a failed write ends the program as a fatal device
/// error, reported as what, at where.
void write_standard_output(std::string_view text, std::string_view what,
                           source_location where = source_location::current());

/// Waits for one message on a device port for at most timeout nanoseconds and copies at most
/// buffer.size() bytes of it. Returns the bytes received, 0 when none arrived.
std::size_t read_port(std::int32_t port, std::span<std::byte> buffer, std::int64_t timeout);

/// Ends the program as a fatal range error: a value outside its type's range.
[[noreturn]] void range_error(std::string_view detail,
                              source_location where = source_location::current());

} // namespace Module_Host
