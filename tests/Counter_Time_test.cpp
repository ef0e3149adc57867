// The board's counter arithmetic, checked exactly in 128 bits, at the frequencies boards run
// their generic timers at and at the ends of the range.
#include "platform/host/bare_metal/Counter_Time.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

using Counter_Time::first_tick_at;
using Counter_Time::to_nanoseconds;

// QEMU's virt board, a common SoC crystal, the 19.2 MHz of many phones and boards, ARMv8.6's
// fixed 1 GHz, and a counter of one tick a second.
constexpr std::array<std::uint32_t, 5> frequencies{62'500'000, 24'000'000, 19'200'000,
                                                   1'000'000'000, 1};

constexpr std::array<std::int64_t, 12> instants{
    1, 15, 16, 17, 41, 999'999'999, 1'000'000'000, 1'000'000'001, 50'000'000, 3'050'000'017,
    // a year of uptime, and the last nanosecond a signed count holds
    31'557'600'000'000'000, std::numeric_limits<std::int64_t>::max()};

// An exact product of two 64-bit numbers, made of 32-bit halves so that every target (32-bit ARM
// has no 128-bit integer) checks the same; compared high word first.
struct wide {
    std::uint64_t high;
    std::uint64_t low;
    auto operator<=>(const wide&) const = default;
};

wide times(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t half = 0xFFFF'FFFFU;
    const std::uint64_t low_low = (a & half) * (b & half);
    const std::uint64_t high_low = (a >> 32U) * (b & half);
    const std::uint64_t low_high = (a & half) * (b >> 32U);
    const std::uint64_t high_high = (a >> 32U) * (b >> 32U);
    const std::uint64_t middle = (low_low >> 32U) + (high_low & half) + (low_high & half);
    return {high_high + (high_low >> 32U) + (low_high >> 32U) + (middle >> 32U),
            (middle << 32U) | (low_low & half)};
}

constexpr std::uint64_t nanoseconds_per_second = 1'000'000'000;

// ns is floor(ticks * 10^9 / frequency) exactly when ns * frequency <= ticks * 10^9 <
// (ns + 1) * frequency.
TEST(CounterTime, TicksBecomeNanosecondsRoundedDown) {
    for (const std::uint32_t frequency : frequencies) {
        for (const std::uint64_t ticks :
             {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{frequency - 1},
              std::uint64_t{frequency}, std::uint64_t{3'125'000},
              std::uint64_t{frequency} * 4'000'000'000U + 7}) {
            const auto nanoseconds = static_cast<std::uint64_t>(to_nanoseconds(ticks, frequency));
            const wide scaled = times(ticks, nanoseconds_per_second);
            EXPECT_LE(times(nanoseconds, frequency), scaled) << ticks << " ticks at " << frequency;
            EXPECT_LT(scaled, times(nanoseconds + 1, frequency))
                << ticks << " ticks at " << frequency << " Hz";
        }
    }
}

// The sleep's deadline: never a tick early, and never a tick later than needed. A tick's time
// is at or after an instant exactly when tick * 10^9 >= instant * frequency.
TEST(CounterTime, FirstTickAtAnInstantIsTheEarliestNotBeforeIt) {
    for (const std::uint32_t frequency : frequencies) {
        for (const std::int64_t instant : instants) {
            const std::uint64_t tick = first_tick_at(instant, frequency);
            const wide due = times(static_cast<std::uint64_t>(instant), frequency);
            EXPECT_GE(times(tick, nanoseconds_per_second), due)
                << instant << " ns at " << frequency;
            EXPECT_LT(times(tick - 1, nanoseconds_per_second), due)
                << instant << " ns at " << frequency;
        }
    }
}

TEST(CounterTime, AnInstantBeforeTheStartIsTheFirstTick) {
    for (const std::int64_t instant :
         {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_EQ(first_tick_at(instant, 62'500'000), 0U) << instant;
    }
}

} // namespace
