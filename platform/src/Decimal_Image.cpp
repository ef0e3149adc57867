#include "platform/src/Decimal_Image.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Decimal_Image {

namespace {

constexpr std::uint32_t ten = 10;
constexpr std::uint32_t hundred = 100;
constexpr std::size_t pairs_size = std::size_t{2} * hundred;

// "00" to "99", at namespace scope so that it is read-only data, written once.
constexpr std::array<char, pairs_size> digit_pairs = [] {
    std::array<char, pairs_size> pairs{};
    for (std::size_t pair = 0; pair < hundred; ++pair) {
        pairs.at(2 * pair) = static_cast<char>('0' + (pair / ten));
        pairs.at((2 * pair) + 1) = static_cast<char>('0' + (pair % ten));
    }
    return pairs;
}();

// Four digits a division, then the last few by comparison.
std::size_t digit_count(std::uint32_t value) {
    constexpr std::uint32_t ten_thousand = 10'000;
    std::size_t count = 1;
    for (; value >= ten_thousand; value /= ten_thousand) {
        count += 4;
    }
    if (value >= ten * hundred) {
        return count + 3;
    }
    if (value >= hundred) {
        return count + 2;
    }
    return value >= ten ? count + 1 : count;
}

// The digits of value, without padding, written back from their last, two at a time from a
// table in read-only data. The C++ library's to_chars copies its own table of digit pairs, 201
// bytes, onto the stack at every call where its compiler cannot keep it static (GCC 14), which on
// the board made its bytewise memcpy most of a pass.
char* put_digits(char* out, std::uint32_t value) {
    char* const end = out + digit_count(value);
    char* at = end;
    while (value >= hundred) {
        const std::size_t pair = std::size_t{2} * (value % hundred);
        value /= hundred;
        // NOLINTBEGIN(cppcoreguidelines-pro-bounds-constant-array-index): below 200 by the modulo
        *--at = digit_pairs[pair + 1];
        *--at = digit_pairs[pair];
        // NOLINTEND(cppcoreguidelines-pro-bounds-constant-array-index)
    }
    if (value >= ten) {
        // NOLINTBEGIN(cppcoreguidelines-pro-bounds-constant-array-index): value is below 100 here
        const std::size_t pair = std::size_t{2} * value;
        *--at = digit_pairs[pair + 1];
        *--at = digit_pairs[pair];
        // NOLINTEND(cppcoreguidelines-pro-bounds-constant-array-index)
    } else {
        *--at = static_cast<char>('0' + value);
    }
    return end;
}

} // namespace

// The image adds only the blank in front of a value that is zero or more, or the minus sign;
// max_length covers every 32-bit value.

char* put(char* out, std::uint32_t value) {
    *out = ' ';
    return put_digits(out + 1, value);
}

char* put(char* out, std::int32_t value) {
    if (value < 0) {
        *out = '-';
        // Negated in unsigned arithmetic, which -2147483648 has room for.
        return put_digits(out + 1, 0U - static_cast<std::uint32_t>(value));
    }
    *out = ' ';
    return put_digits(out + 1, static_cast<std::uint32_t>(value));
}

} // namespace Decimal_Image
