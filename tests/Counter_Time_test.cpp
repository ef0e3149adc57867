// The board's counter arithmetic, checked exactly in 128 bits, at the frequencies boards run
// their generic timers at and at the ends of the range.
#include "platform/host/board/Counter_Time.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Counter_Time::first_tick_at;
using Counter_Time::rates_of;
using Counter_Time::to_nanoseconds;
using Counter_Time::to_time;

// QEMU's virt board, a common SoC crystal, the 19.2 MHz of many phones and boards, ARMv8.6's
// fixed 1 GHz, 50 MHz, a counter of one tick a second, and two with no factor in common with
// 10^9, whose fractions are the longest: the largest primes below 2^25 and below 10^9.
constexpr std::array<std::uint32_t, 8> frequencies{
    62'500'000, 24'000'000, 19'200'000, 1'000'000'000, 50'000'000, 1, 33'554'393, 999'999'937};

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
            const auto nanoseconds =
                static_cast<std::uint64_t>(to_nanoseconds(ticks, rates_of(frequency)));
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
            const std::uint64_t tick = first_tick_at(instant, rates_of(frequency));
            const wide due = times(static_cast<std::uint64_t>(instant), frequency);
            EXPECT_GE(times(tick, nanoseconds_per_second), due)
                << instant << " ns at " << frequency;
            EXPECT_LT(times(tick - 1, nanoseconds_per_second), due)
                << instant << " ns at " << frequency;
        }
    }
}

// The conversions by division, as the board made them before it had factors: the references.
Counter_Time::seconds_and_nanoseconds divided_time(std::uint64_t ticks, std::uint32_t frequency) {
    return {ticks / frequency, ticks % frequency * nanoseconds_per_second / frequency};
}

std::uint64_t divided_first_tick(std::uint64_t instant, std::uint32_t frequency) {
    return (instant / nanoseconds_per_second * frequency) +
           (((instant % nanoseconds_per_second * frequency) + nanoseconds_per_second - 1) /
            nanoseconds_per_second);
}

// Counts from 0 and around each of the points: every count in a window, so that each rounding
// of the fraction, and each carry of its product from one word to the next, comes up.
std::vector<std::uint64_t> counts_around(std::initializer_list<std::uint64_t> points) {
    constexpr std::uint64_t window = 2'000;
    std::vector<std::uint64_t> counts;
    for (std::uint64_t count = 0; count < 20'000; ++count) {
        counts.push_back(count);
    }
    for (const std::uint64_t point : points) {
        const std::uint64_t from = point < window ? 0 : point - window;
        const std::uint64_t to = point > std::numeric_limits<std::uint64_t>::max() - window
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : point + window;
        for (std::uint64_t count = from; count != to; ++count) {
            counts.push_back(count);
        }
        counts.push_back(to);
    }
    return counts;
}

// The multiplications give what the divisions give, to the nanosecond and the tick, at each
// frequency: across seconds, the 32-bit boundary, a year, and the ends of the range.
TEST(CounterTime, FactorsGiveWhatTheDivisionGives) {
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint64_t latest = std::numeric_limits<std::int64_t>::max();
    for (const std::uint32_t frequency : frequencies) {
        const Counter_Time::rates counter = rates_of(frequency);
        // The last count whose time a signed nanosecond count holds.
        const std::uint64_t last_tick = divided_first_tick(latest, frequency) - 1;
        for (const std::uint64_t ticks :
             counts_around({frequency, std::uint64_t{frequency} * 3, std::uint64_t{1} << 32U,
                            std::uint64_t{frequency} * 31'557'600, last_tick, most})) {
            const Counter_Time::seconds_and_nanoseconds time = to_time(ticks, counter);
            const Counter_Time::seconds_and_nanoseconds divided = divided_time(ticks, frequency);
            ASSERT_EQ(time.seconds, divided.seconds) << ticks << " ticks at " << frequency << " Hz";
            ASSERT_EQ(time.nanoseconds, divided.nanoseconds)
                << ticks << " ticks at " << frequency << " Hz";
            if (ticks <= last_tick) {
                ASSERT_EQ(static_cast<std::uint64_t>(to_nanoseconds(ticks, counter)),
                          (divided.seconds * nanoseconds_per_second) + divided.nanoseconds)
                    << ticks << " ticks at " << frequency << " Hz";
            }
        }
        for (const std::uint64_t instant :
             counts_around({nanoseconds_per_second, 50'000'000 * 41, std::uint64_t{1} << 32U,
                            31'557'600 * nanoseconds_per_second, latest - 2'000})) {
            ASSERT_EQ(first_tick_at(static_cast<std::int64_t>(instant), counter),
                      instant == 0 ? 0 : divided_first_tick(instant, frequency))
                << instant << " ns at " << frequency << " Hz";
        }
    }
}

// A clock read from its mark gives what to_time gives, read as often as a pass reads it, less
// often, or after a long stall, and its mark stays on the second it was last read in.
TEST(CounterTime, TimeFromTheLastSecondIsTheTimeFromTheStart) {
    for (const std::uint32_t frequency : frequencies) {
        const Counter_Time::rates counter = rates_of(frequency);
        Counter_Time::second_mark mark{};
        std::uint64_t ticks = 0;
        for (const std::uint64_t step :
             {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{frequency / 20},
              std::uint64_t{frequency / 20}, std::uint64_t{frequency - 1}, std::uint64_t{1},
              std::uint64_t{frequency}, std::uint64_t{frequency} + 1, std::uint64_t{frequency} * 7,
              std::uint64_t{frequency} * 31'557'600 + 3, std::uint64_t{2}}) {
            ticks += step;
            const Counter_Time::seconds_and_nanoseconds from_mark = to_time(ticks, mark, counter);
            const Counter_Time::seconds_and_nanoseconds from_start = to_time(ticks, counter);
            EXPECT_EQ(from_mark.seconds, from_start.seconds) << ticks << " ticks at " << frequency;
            EXPECT_EQ(from_mark.nanoseconds, from_start.nanoseconds)
                << ticks << " ticks at " << frequency;
            EXPECT_EQ(mark.seconds, from_start.seconds) << ticks << " ticks at " << frequency;
            EXPECT_EQ(mark.ticks, from_start.seconds * frequency)
                << ticks << " ticks at " << frequency;
        }
    }
}

TEST(CounterTime, AnInstantBeforeTheStartIsTheFirstTick) {
    for (const std::int64_t instant :
         {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_EQ(first_tick_at(instant, rates_of(62'500'000)), 0U) << instant;
    }
}

} // namespace
