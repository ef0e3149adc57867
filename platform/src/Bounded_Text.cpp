#include "platform/src/Bounded_Text.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

namespace Bounded_Text {

namespace {

// The decimal digits of value, without padding, written back from end; returns where they
// start. A 32-bit processor divides 64 bits in a library call, so only the digits above 32 bits
// pay for it; the rest, every digit of a line number or a descriptor, are divided in 32 bits.
// Written by hand and not with the C++ library's to_chars, which with GCC 14 copies a table of
// 201 bytes onto the stack at every call (on the board, a bytewise memcpy).
char* put_decimal_digits(char* end, std::uint64_t value) {
    constexpr std::uint32_t ten = 10;
    while (value > std::numeric_limits<std::uint32_t>::max()) {
        *--end = static_cast<char>('0' + (value % ten));
        value /= ten;
    }
    auto low = static_cast<std::uint32_t>(value);
    *--end = static_cast<char>('0' + (low % ten)); // the last digit, which 0 has too
    for (low /= ten; low != 0; low /= ten) {
        *--end = static_cast<char>('0' + (low % ten));
    }
    return end;
}

} // namespace

std::size_t append_into(std::span<char> room, std::size_t length, std::string_view piece) {
    // A length past the room, which no procedure here gives, writes nothing.
    const std::size_t start = std::min(length, room.size());
    // Cut with remove_suffix, which cannot throw: the boards link no C++ runtime to throw with.
    piece.remove_suffix(piece.size() - std::min(room.size() - start, piece.size()));
    std::ranges::copy(piece, room.subspan(start).begin());
    return start + piece.size();
}

// Each number's image is made whole in a small array of its own, then appended as a piece, so
// that a number that does not fit keeps its leading digits, as a string keeps its first
// characters.

std::size_t append_decimal_into(std::span<char> room, std::size_t length, std::int64_t number) {
    std::array<char, longest_decimal> image{};
    char* const end = image.data() + image.size();
    char* start = nullptr;
    if (number < 0) {
        // Negated in unsigned arithmetic, which the most negative number has room for.
        start = put_decimal_digits(end, 0U - static_cast<std::uint64_t>(number));
        *--start = '-';
    } else {
        start = put_decimal_digits(end, static_cast<std::uint64_t>(number));
    }
    return append_into(room, length, {start, static_cast<std::size_t>(end - start)});
}

std::size_t append_hexadecimal_into(std::span<char> room, std::size_t length,
                                    std::uint64_t number) {
    constexpr std::string_view digits = "0123456789abcdef";
    constexpr unsigned digit_bits = 4;
    constexpr std::uint64_t digit_mask = 0xf;
    std::array<char, longest_hexadecimal> image{};
    char* const end = image.data() + image.size();
    char* start = end;
    *--start = digits[number & digit_mask]; // the last digit, which 0 has too
    for (number >>= digit_bits; number != 0; number >>= digit_bits) {
        *--start = digits[number & digit_mask];
    }
    *--start = 'x';
    *--start = '0';
    return append_into(room, length, {start, static_cast<std::size_t>(end - start)});
}

} // namespace Bounded_Text
