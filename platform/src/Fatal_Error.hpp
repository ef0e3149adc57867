// The one way the system ends on an error: a one-line report on standard error naming the kind
// of error and where it occurred, then exit status 1. Nothing is caught or retried.
#pragma once

#include <cstdint>
#include <string_view>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace Fatal_Error {

#if defined(__cpp_lib_source_location)
using source_location = std::source_location;
#else
/// Clang 14 on libstdc++ has no std::source_location; the builtins behind it give the same facts.
struct source_location {
    static constexpr source_location current(const char* file = __builtin_FILE(),
                                             std::uint_least32_t line = __builtin_LINE(),
                                             const char* function = __builtin_FUNCTION()) noexcept {
        return {file, line, function};
    }
    [[nodiscard]] constexpr const char* file_name() const noexcept { return file; }
    [[nodiscard]] constexpr std::uint_least32_t line() const noexcept { return line_number; }
    [[nodiscard]] constexpr const char* function_name() const noexcept { return function; }

    const char* file;
    std::uint_least32_t line_number;
    const char* function;
};
#endif

enum class kind {
    range,        ///< a value outside its type's range
    invalid_data, ///< a value no operation is defined for
    device,       ///< a failed write to a standard stream
    host_clock,   ///< the host clock could not be read
};

/// Reports the error on standard error and exits with status 1. os_error, when not 0, is the
/// host's error number and its text is added to the report.
[[noreturn]] void raise(kind what, std::string_view detail, int os_error = 0,
                        source_location where = source_location::current());

} // namespace Fatal_Error
