// The one way the system ends on an error: a one-line report on standard error naming the kind
// of error and where it occurred, then exit status 1. Nothing is caught or retried.
#pragma once

#include <source_location>
#include <string_view>

namespace Fatal_Error {

enum class kind {
    range,        ///< a value outside its type's range
    invalid_data, ///< a value no operation is defined for
    device,       ///< a failed write to a standard stream
    host_clock,   ///< the host clock could not be read
};

/// Reports the error on standard error and exits with status 1. os_error, when not 0, is the
/// host's error number and its text is added to the report.
[[noreturn]] void raise(kind what, std::string_view detail, int os_error = 0,
                        std::source_location where = std::source_location::current());

} // namespace Fatal_Error
