// The board's counter arithmetic, against exact 128-bit arithmetic, at the frequencies boards
// run their generic timers at and at the ends of the range.
#include "platform/host/bare_metal/Counter_Time.hpp"

#include <array>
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

__extension__ using exact = unsigned __int128;

exact exact_nanoseconds(std::uint64_t ticks, std::uint32_t frequency) {
    return exact{ticks} * 1'000'000'000U / frequency;
}

TEST(CounterTime, TicksBecomeNanosecondsRoundedDown) {
    for (const std::uint32_t frequency : frequencies) {
        for (const std::uint64_t ticks :
             {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{frequency - 1},
              std::uint64_t{frequency}, std::uint64_t{3'125'000},
              std::uint64_t{frequency} * 4'000'000'000U + 7}) {
            EXPECT_EQ(exact(to_nanoseconds(ticks, frequency)), exact_nanoseconds(ticks, frequency))
                << ticks << " ticks at " << frequency << " Hz";
        }
    }
}

// The sleep's deadline: never a tick early, and never a tick later than needed.
TEST(CounterTime, FirstTickAtAnInstantIsTheEarliestNotBeforeIt) {
    for (const std::uint32_t frequency : frequencies) {
        for (const std::int64_t instant : instants) {
            const std::uint64_t tick = first_tick_at(instant, frequency);
            EXPECT_GE(exact_nanoseconds(tick, frequency), exact(instant))
                << instant << " ns at " << frequency;
            EXPECT_LT(exact_nanoseconds(tick - 1, frequency), exact(instant))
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
