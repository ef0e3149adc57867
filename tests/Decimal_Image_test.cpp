// The decimal image of 32-bit values, against snprintf: an oracle that shares no code with the
// std::to_chars the image is made with.
#include "platform/src/Decimal_Image.hpp"

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string oracle_image(std::int64_t value) {
    std::array<char, 32> text{};
    const int length = std::snprintf(text.data(), text.size(), "%" PRId64, value);
    const std::string digits(text.data(), static_cast<std::size_t>(length));
    return value < 0 ? digits : " " + digits;
}

template <typename integer>
void expect_image(integer value) {
    SCOPED_TRACE(std::to_string(value));
    std::array<char, Decimal_Image::max_length + 1> buffer{};
    buffer.fill('#'); // sentinel behind the room an image may take
    const char* end = Decimal_Image::put(buffer.data(), value);
    const auto length = static_cast<std::size_t>(end - buffer.data());
    ASSERT_LE(length, Decimal_Image::max_length);
    EXPECT_EQ(std::string(buffer.data(), length), oracle_image(value));
    EXPECT_EQ(buffer.back(), '#');
}

// The number of digits changes between 10^k - 1 and 10^k: the edges of every image length.
TEST(DecimalImage, MatchesTheOracleAtEveryPowerOfTenAndItsNeighbour) {
    std::vector<std::int64_t> edges{0};
    for (std::int64_t power = 1; power <= 1'000'000'000; power *= 10) {
        edges.push_back(power - 1);
        edges.push_back(power);
        edges.push_back(power + 1);
    }
    for (const std::int64_t magnitude : edges) {
        expect_image(static_cast<std::uint32_t>(magnitude));
        expect_image(static_cast<std::int32_t>(magnitude));
        expect_image(static_cast<std::int32_t>(-magnitude));
    }
}

TEST(DecimalImage, MatchesTheOracleAtTheLimitsOfBothTypes) {
    for (const std::uint32_t value : {17U, 2147483647U, 2147483648U, 4000000000U, 4294967295U}) {
        expect_image(value);
    }
    for (const std::int32_t value :
         {17, -17, 999999999, 2147483647, -2147483647, std::numeric_limits<std::int32_t>::min()}) {
        expect_image(value);
    }
}

} // namespace
