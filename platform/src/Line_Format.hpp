// The two lines the system writes, made in fixed buffers without the heap: the steering
// module's progress line and the text a log line carries before its message. Each buffer holds
// the longest line that any argument values can give, so no call writes past it.
#pragma once

#include "output/include/ECOA.hpp"
#include "platform/src/Decimal_Image.hpp"

#include <array>
#include <cstddef>
#include <string_view>

namespace Line_Format {

/// Text behind the two numbers of a progress line, carriage return included.
inline constexpr std::string_view progress_tail = " computed...   \r";

/// " seconds: nanoseconds computed...   " and a carriage return: 21 to 38 characters for a
/// reading in range.
inline constexpr std::size_t progress_line_max_length = 38;
/// Room for any record, nanoseconds outside 0 .. 999999999 included.
using progress_line_buffer = std::array<char, Decimal_Image::max_length + 1 +
                                                  Decimal_Image::max_length + progress_tail.size()>;

/// Formats the progress line for now; returns its length.
std::size_t progress_line(const ECOA::hr_time_type& now, progress_line_buffer& line);

/// Longest level name a log line carries ("WARNING"); a longer name is cut to this.
inline constexpr std::size_t level_name_max_length = 7;
/// " seconds: nanoseconds:LEVEL:" is at most 31 characters for a reading in range.
inline constexpr std::size_t log_prefix_max_length = 31;
/// Room for any record and any level name.
using log_prefix_buffer =
    std::array<char, Decimal_Image::max_length + 1 + Decimal_Image::max_length + 1 +
                         level_name_max_length + 1>;

/// Formats everything of a log line that comes before its message; returns its length.
std::size_t log_prefix(const ECOA::hr_time_type& stamp, std::string_view level_name,
                       log_prefix_buffer& prefix);

} // namespace Line_Format
