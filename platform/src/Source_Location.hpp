// Where a call was made, for the fatal-error report: std::source_location where the standard
// library has it, else the compiler builtins behind it.
#pragma once

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace Source_Location {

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

} // namespace Source_Location
