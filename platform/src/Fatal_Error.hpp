// The one way the system ends on an error: a one-line report on standard error naming the kind
// of error and where it occurred, then exit status 1. Nothing is caught or retried.
#pragma once

#include "platform/src/Source_Location.hpp"

#include <cstdint>
#include <string_view>

namespace Fatal_Error {

using Source_Location::source_location;

enum class kind : std::uint8_t {
    range,        ///< a value outside its type's range
    invalid_data, ///< a value no operation is defined for
    device,       ///< a failed write to a standard stream
    host_clock,   ///< the host clock could not be read or slept on
    resource,     ///< the host cannot give the program what its loop needs
    privilege,    ///< start-up could not give back a privilege
    system_call,  ///< the loop made a system call it may not make
    processor,    ///< the processor took an exception (a board with no operating system)
    signal,       ///< a signal that ends the program, sent by another process
};

/// Reports the error on standard error and exits with status 1. os_error, when not 0, is the
/// host's error number and its text is added to the report.
[[noreturn]] void raise(kind what, std::string_view detail, int os_error = 0,
                        source_location where = source_location::current());

/// The bare name of the function a compiler's signature text names: "int A::b(int) const" gives
/// "A::b", whatever the compiler writes for anonymous namespaces or template arguments.
std::string_view function_name(std::string_view signature);

} // namespace Fatal_Error
