#include "platform/src/Decimal_Image.hpp"

#include <charconv>

namespace Decimal_Image {

namespace {

char* put_magnitude(char* out, char sign, std::uint32_t magnitude) {
    *out = sign;
    ++out;
    // Ten digits always fit behind the sign, so the conversion cannot run short of room.
    return std::to_chars(out, out + (max_length - 1), magnitude).ptr;
}

} // namespace

char* put(char* out, std::uint32_t value) { return put_magnitude(out, ' ', value); }

char* put(char* out, std::int32_t value) {
    // Negating in unsigned arithmetic keeps the most negative value well defined.
    const auto bits = static_cast<std::uint32_t>(value);
    return value < 0 ? put_magnitude(out, '-', 0U - bits) : put_magnitude(out, ' ', bits);
}

} // namespace Decimal_Image
