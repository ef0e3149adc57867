/*
 * Builds both lines by moving one write pointer through the caller's buffer: each step starts
 * where the last one ended, and the returned length is the pointer's distance from the start. No
 * terminating null is written, so callers must use that length.
 */
#include "platform/src/Line_Format.hpp"

#include <algorithm>

namespace Line_Format {

// Seconds (11), a colon, nanoseconds (10: at most nine digits) and the tail.
static_assert(progress_line_max_length ==
              Decimal_Image::max_length + 1 + 10 + progress_tail.size());
// Seconds (11), nanoseconds (10), WARNING (7) and three colons.
static_assert(log_prefix_max_length == Decimal_Image::max_length + 10 + level_name_max_length + 3);

std::size_t progress_line(const ECOA::hr_time_type& now, progress_line_buffer& line) {
    char* out = Decimal_Image::put(line.data(), now.seconds);
    *out++ = ':';
    out = Decimal_Image::put(out, now.nanoseconds);
    out = std::copy(progress_tail.begin(), progress_tail.end(), out);
    return static_cast<std::size_t>(out - line.data());
}

std::size_t log_prefix(const ECOA::hr_time_type& stamp, std::string_view level_name,
                       log_prefix_buffer& prefix) {
    char* out = Decimal_Image::put(prefix.data(), stamp.seconds);
    *out++ = ':';
    out = Decimal_Image::put(out, stamp.nanoseconds);
    *out++ = ':';
    // The cut keeps the prefix within its buffer: a nine-character name loses its last two, and an
    // empty one leaves two colons side by side.
    out = std::copy_n(level_name.begin(), std::min(level_name.size(), level_name_max_length), out);
    *out++ = ':';
    return static_cast<std::size_t>(out - prefix.data());
}

} // namespace Line_Format
