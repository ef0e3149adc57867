#include "platform/src/Decimal_Image.hpp"

#include <charconv>
#include <cstdint>

namespace Decimal_Image {

// std::to_chars writes the digits (and a minus sign) without padding; the image only adds the
// blank in front of a value that is zero or more. max_length covers every 32-bit value, so the
// conversion cannot run out of room.

char* put(char* out, std::uint32_t value) {
    *out = ' ';
    return std::to_chars(out + 1, out + max_length, value).ptr;
}

char* put(char* out, std::int32_t value) {
    if (value < 0) {
        return std::to_chars(out, out + max_length, value).ptr;
    }
    *out = ' ';
    return std::to_chars(out + 1, out + max_length, value).ptr;
}

} // namespace Decimal_Image
