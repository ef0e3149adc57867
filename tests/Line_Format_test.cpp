// The progress line and the log-line prefix: their text for readings in range, and that no
// argument values make them write past their buffers. Each buffer is a variable of its own, so
// the sanitizer build (preset asan) reports any write past it.
#include "platform/src/Line_Format.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

TEST(LineFormat, ProgressLineIsBothImagesAndTheTail) {
    struct line_case {
        ECOA::hr_time_type now;
        std::string_view line;
    };
    for (const line_case& row : {
             line_case{{0, 0}, " 0: 0 computed...   \r"},
             line_case{{17, 5}, " 17: 5 computed...   \r"},
             line_case{{1, 50000000}, " 1: 50000000 computed...   \r"},
             line_case{{4294967295, 999999999}, " 4294967295: 999999999 computed...   \r"},
         }) {
        Line_Format::progress_line_buffer line;
        const std::size_t length = Line_Format::progress_line(row.now, line);
        EXPECT_EQ(std::string_view(line.data(), length), row.line);
    }
    EXPECT_EQ(Line_Format::progress_line_max_length, 38U);
}

TEST(LineFormat, LogPrefixIsBothImagesAndTheLevelBetweenColons) {
    struct prefix_case {
        ECOA::hr_time_type stamp;
        std::string_view level;
        std::string_view prefix;
    };
    for (const prefix_case& row : {
             prefix_case{{17, 5}, "WARNING", " 17: 5:WARNING:"},
             prefix_case{{0, 0}, "INFO", " 0: 0:INFO:"},
             prefix_case{{4294967295, 999999999}, "WARNING", " 4294967295: 999999999:WARNING:"},
             prefix_case{{1, 2}, "", " 1: 2::"},
         }) {
        Line_Format::log_prefix_buffer prefix;
        const std::size_t length = Line_Format::log_prefix(row.stamp, row.level, prefix);
        EXPECT_EQ(std::string_view(prefix.data(), length), row.prefix);
    }
    EXPECT_EQ(Line_Format::log_prefix_max_length, 31U);
}

// Records built by hand may hold any nanoseconds; the clock never hands them out, but a
// formatter must not depend on that.
TEST(LineFormat, AnyRecordAndAnyLevelNameStayInsideTheBuffers) {
    const std::string long_name(300, 'L');
    for (const std::int32_t nanoseconds : {int32_min, -1, 1000000000, int32_max}) {
        SCOPED_TRACE(nanoseconds);
        const ECOA::hr_time_type record{.seconds = 4294967295U, .nanoseconds = nanoseconds};
        const std::string nanoseconds_text =
            (nanoseconds < 0 ? "" : " ") + std::to_string(nanoseconds);

        Line_Format::progress_line_buffer line;
        const std::size_t line_length = Line_Format::progress_line(record, line);
        ASSERT_LE(line_length, line.size());
        EXPECT_EQ(std::string(line.data(), line_length),
                  " 4294967295:" + nanoseconds_text + " computed...   \r");

        Line_Format::log_prefix_buffer prefix;
        const std::size_t prefix_length = Line_Format::log_prefix(record, long_name, prefix);
        ASSERT_LE(prefix_length, prefix.size());
        EXPECT_EQ(std::string(prefix.data(), prefix_length),
                  " 4294967295:" + nanoseconds_text + ":LLLLLLL:");
    }
}

} // namespace
