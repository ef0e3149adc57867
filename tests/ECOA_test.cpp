// Base types, decimal images and the fatal-error report.
#include "output/include/ECOA.hpp"
#include "output/include/Location.hpp"
#include "platform/src/Decimal_Image.hpp"
#include "platform/src/Fatal_Error.hpp"
#include "tests/Host_Double.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

TEST(EcoaTypes, NewRecordsTakeTheirDefaults) {
    const ECOA::hr_time_type hr;
    const ECOA::global_time_type global;
    const ECOA::duration_type duration;
    EXPECT_EQ(hr.seconds, 0U);
    EXPECT_EQ(hr.nanoseconds, 0);
    EXPECT_EQ(global.seconds, 0U);
    EXPECT_EQ(global.nanoseconds, 0);
    EXPECT_EQ(duration.seconds, 0U);
    EXPECT_EQ(duration.nanoseconds, 0);

    const ECOA::log_type log;
    EXPECT_EQ(log.current_size, 0U);
    for (const char element : log.data) {
        EXPECT_EQ(element, '\0');
    }
    static_assert(std::tuple_size_v<ECOA::log_elements_type> == 256);
}

TEST(EcoaTypes, TimeRecordsAreDistinctTypes) {
    static_assert(!std::is_convertible_v<ECOA::hr_time_type, ECOA::global_time_type>);
    static_assert(!std::is_convertible_v<ECOA::global_time_type, ECOA::duration_type>);
    static_assert(!std::is_convertible_v<ECOA::duration_type, ECOA::hr_time_type>);
}

TEST(EcoaTypes, RangesStopWhereTheTypesSay) {
    struct range_case {
        std::int64_t value;
        bool signed_32;
        bool seconds;
        bool nanoseconds;
    };
    constexpr std::array cases{
        range_case{-2147483648LL, false, false, false},
        range_case{-2147483647LL, true, false, false},
        range_case{-1, true, false, false},
        range_case{0, true, true, true},
        range_case{999999999, true, true, true},
        range_case{1000000000, true, true, false},
        range_case{2147483647LL, true, true, false},
        range_case{2147483648LL, false, true, false},
        range_case{4294967295LL, false, true, false},
        range_case{4294967296LL, false, false, false},
    };
    for (const range_case& row : cases) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(ECOA::fits_signed_32_type(row.value), row.signed_32);
        EXPECT_EQ(ECOA::fits_seconds_type(row.value), row.seconds);
        EXPECT_EQ(ECOA::fits_nanoseconds_type(row.value), row.nanoseconds);
    }
}

TEST(EcoaTypes, UnsignedArithmeticWrapsAndStatusesAreOpen) {
    ECOA::unsigned_32_type id = 4294967295U;
    ++id;
    EXPECT_EQ(id, 0U);
    // A status is any 32-bit value, not only one of the named constants.
    const ECOA::return_status_type status = 4000000000U;
    EXPECT_EQ(status, 4000000000U);
    EXPECT_EQ(ECOA::return_status_type_invalid_parameter, 10U);
    EXPECT_EQ(ECOA::error_type_operation_underrated, 21U);
}

template <typename integer>
std::string oracle_image(integer value) {
    std::array<char, 24> digits{};
    const char* end = std::to_chars(digits.begin(), digits.end(), value).ptr;
    const std::string text(digits.data(), static_cast<std::size_t>(end - digits.data()));
    return value < 0 ? text : " " + text;
}

TEST(DecimalImage, MatchesTheOracleWithoutWritingPastItsImage) {
    constexpr std::array<std::int32_t, 7> signed_values{0,         17,          -1,        5,
                                                        999999999, -2147483647, 2147483647};
    constexpr std::array<std::uint32_t, 5> unsigned_values{0U, 17U, 1U, 2147483648U, 4294967295U};
    auto check = [](auto value) {
        std::array<char, Decimal_Image::max_length + 1> buffer{};
        buffer.fill('#'); // sentinel
        const char* end = Decimal_Image::put(buffer.data(), value);
        const std::string image(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
        EXPECT_EQ(image, oracle_image(value));
        EXPECT_LE(image.size(), Decimal_Image::max_length);
        EXPECT_EQ(*end, '#');
    };
    for (const std::int32_t value : signed_values) {
        check(value);
    }
    for (const std::uint32_t value : unsigned_values) {
        check(value);
    }
}

TEST(FatalErrorDeathTest, ReportNamesKindAndPlaceThenExitsWithStatus1) {
    struct kind_case {
        Fatal_Error::kind what;
        const char* pattern;
    };
    const std::array cases{
        kind_case{Fatal_Error::kind::range,
                  "fatal range error: test detail \\(at tests/ECOA_test.cpp:[0-9]+"},
        kind_case{Fatal_Error::kind::invalid_data, "fatal invalid data error: test detail"},
        kind_case{Fatal_Error::kind::device, "fatal device error: test detail"},
        kind_case{Fatal_Error::kind::host_clock, "fatal host clock error: test detail"},
    };
    for (const kind_case& row : cases) {
        EXPECT_EXIT(Fatal_Error::raise(row.what, "test detail"), ::testing::ExitedWithCode(1),
                    row.pattern);
    }
    EXPECT_EXIT(Fatal_Error::raise(Fatal_Error::kind::device, "write", 28),
                ::testing::ExitedWithCode(1), "fatal device error: write: No space left on device");
}

} // namespace
