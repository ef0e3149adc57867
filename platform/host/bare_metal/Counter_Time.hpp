// Counter ticks and nanoseconds, both ways, exact for any frequency and without overflow for
// the 292 years a signed nanosecond count holds, at any frequency up to 1 GHz: the whole seconds
// and the rest are converted apart.
#pragma once

#include <cstdint>

namespace Counter_Time {

inline constexpr std::uint64_t nanoseconds_per_second = 1'000'000'000;

/// A time as whole seconds and the nanoseconds within the last.
struct seconds_and_nanoseconds {
    std::uint64_t seconds;
    std::uint64_t nanoseconds; ///< 0 .. 999999999
};

/// The time that ticks of a counter at frequency hertz take, rounded down to the nanosecond.
constexpr seconds_and_nanoseconds to_time(std::uint64_t ticks, std::uint32_t frequency) {
    return {.seconds = ticks / frequency,
            .nanoseconds = ticks % frequency * nanoseconds_per_second / frequency};
}

/// The same time in nanoseconds.
constexpr std::int64_t to_nanoseconds(std::uint64_t ticks, std::uint32_t frequency) {
    const seconds_and_nanoseconds time = to_time(ticks, frequency);
    return static_cast<std::int64_t>((time.seconds * nanoseconds_per_second) + time.nanoseconds);
}

/// The first tick whose time (to_nanoseconds) is at or after nanoseconds; 0 for an instant
/// before the counter's start.
constexpr std::uint64_t first_tick_at(std::int64_t nanoseconds, std::uint32_t frequency) {
    if (nanoseconds <= 0) {
        return 0;
    }
    const auto instant = static_cast<std::uint64_t>(nanoseconds);
    const std::uint64_t seconds = instant / nanoseconds_per_second;
    const std::uint64_t rest = instant % nanoseconds_per_second;
    return (seconds * frequency) +
           (((rest * frequency) + nanoseconds_per_second - 1) / nanoseconds_per_second);
}

} // namespace Counter_Time
