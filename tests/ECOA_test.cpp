// Default values and range checks of the base types.
#include "output/include/ECOA.hpp"

#include <array>
#include <cstdint>
#include <tuple>

#include <gtest/gtest.h>

namespace {

TEST(EcoaTypes, NewRecordsTakeTheirDefaults) {
    // Const with no initialiser compiles only because the type supplies its own defaults; a plain
    // aggregate without them would be rejected here.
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
    // Walks the whole array, not just the first current_size elements, which would be none.
    for (const char element : log.data) {
        EXPECT_EQ(element, '\0');
    }
    static_assert(std::tuple_size_v<ECOA::log_elements_type> == 256);
}

TEST(EcoaTypes, RangesStopWhereTheTypesSay) {
    // One input with the answer expected from each of the two checks.
    struct range_case {
        // 64 bits wide so that rows can lie outside 32 bits: narrowed to unsigned 32 bits,
        // 4294967296 would become 0 and -1 would become 4294967295, both acceptable seconds.
        std::int64_t value;
        bool seconds;
        bool nanoseconds;
    };
    // Rows sit in pairs astride each edge: -1 and 0 for both checks, 999999999 and 1000000000 for
    // nanoseconds, 4294967295 and 4294967296 for seconds.
    constexpr std::array cases{
        range_case{-2147483648LL, false, false},
        range_case{-2147483647LL, false, false},
        range_case{-1, false, false},
        range_case{0, true, true},
        range_case{999999999, true, true},
        range_case{1000000000, true, false},
        range_case{2147483647LL, true, false},
        range_case{2147483648LL, true, false},
        range_case{4294967295LL, true, false},
        range_case{4294967296LL, false, false},
    };
    for (const range_case& row : cases) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(ECOA::fits_seconds_type(row.value), row.seconds);
        EXPECT_EQ(ECOA::fits_nanoseconds_type(row.value), row.nanoseconds);
    }
}

} // namespace
