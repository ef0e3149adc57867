#include "platform/src/Decimal_Image.hpp"

#include <array>
#include <cstring>

namespace Decimal_Image {

namespace {

// "00" "01" ... "99": two digits per division halve the divisions of a digit-at-a-time loop.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs.at(2 * i) = static_cast<char>('0' + i / 10);
        pairs.at(2 * i + 1) = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

constexpr unsigned digit_count(std::uint32_t value) {
    unsigned count = 1;
    if (value >= 100'000'000U) {
        value /= 100'000'000U;
        count += 8;
    }
    if (value >= 10'000U) {
        value /= 10'000U;
        count += 4;
    }
    if (value >= 100U) {
        value /= 100U;
        count += 2;
    }
    return value >= 10U ? count + 1 : count;
}

// Digits are written from the end backwards, so their count is known before the first one.
char* put_magnitude(char* out, char sign, std::uint32_t magnitude) {
    *out = sign;
    char* const end = out + 1 + digit_count(magnitude);
    char* digit = end;
    while (magnitude >= 100U) {
        const std::uint32_t pair = magnitude % 100U;
        magnitude /= 100U;
        digit -= 2;
        std::memcpy(digit, &digit_pairs.at(2 * std::size_t{pair}), 2);
    }
    if (magnitude >= 10U) {
        std::memcpy(digit - 2, &digit_pairs.at(2 * std::size_t{magnitude}), 2);
    } else {
        *(digit - 1) = static_cast<char>('0' + magnitude);
    }
    return end;
}

} // namespace

char* put(char* out, std::uint32_t value) { return put_magnitude(out, ' ', value); }

char* put(char* out, std::int32_t value) {
    // Negating in unsigned arithmetic keeps the most negative value well defined.
    const auto bits = static_cast<std::uint32_t>(value);
    return value < 0 ? put_magnitude(out, '-', 0U - bits) : put_magnitude(out, ' ', bits);
}

} // namespace Decimal_Image
