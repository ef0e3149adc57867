// The text form of every number the system prints: one blank (or "-" when negative), then the
// digits, without padding. 17 gives " 17", 0 gives " 0".
#pragma once

#include <cstddef>
#include <cstdint>

namespace Decimal_Image {

/// Longest image of any 32-bit value: " 4294967295" or "-2147483648".
inline constexpr std::size_t max_length = 11;

/// Writes the image of value at out, which has room for max_length characters; returns the end.
char* put(char* out, std::uint32_t value);
char* put(char* out, std::int32_t value);

} // namespace Decimal_Image
