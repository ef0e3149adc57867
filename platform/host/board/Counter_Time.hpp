// Counter ticks and nanoseconds, both ways, exact for any frequency and any 64-bit count, with
// multiplications alone: the divisions by the frequency are made once, into factors (rates_of),
// and a conversion multiplies by a factor. A 32-bit processor has no 64-bit division, and its
// library's takes hundreds of instructions; a conversion here takes a few dozen.
#pragma once

#include <array>
#include <cstdint>

namespace Counter_Time {

inline constexpr std::uint64_t nanoseconds_per_second = 1'000'000'000;

/// A ratio of two 32-bit numbers, numerator / denominator, as its whole part and its fraction
/// in 96 bits rounded up (least significant word first).
struct factor {
    std::uint64_t whole;
    std::array<std::uint32_t, 3> fraction;
};

/// The factor of numerator / denominator, denominator at least 1.
constexpr factor factor_of(std::uint32_t numerator, std::uint32_t denominator) {
    // The fraction's words by long division of the rest, 32 bits at a time, most significant
    // first; each quotient is below 2^32, as the rest before it is below the denominator.
    struct step {
        std::uint32_t word;
        std::uint64_t rest;
    };
    const auto divide = [denominator](std::uint64_t rest) {
        const std::uint64_t dividend = rest << 32U;
        return step{.word = static_cast<std::uint32_t>(dividend / denominator),
                    .rest = dividend % denominator};
    };
    const step high = divide(numerator % denominator);
    const step middle = divide(high.rest);
    const step low = divide(middle.rest);
    // Rounded up: one more unless the division came out even, carried up the words.
    const std::uint64_t up = low.rest != 0 ? 1U : 0U;
    const std::uint64_t low_sum = std::uint64_t{low.word} + up;
    const std::uint64_t middle_sum = std::uint64_t{middle.word} + (low_sum >> 32U);
    return {.whole = numerator / denominator,
            .fraction{static_cast<std::uint32_t>(low_sum), static_cast<std::uint32_t>(middle_sum),
                      high.word + static_cast<std::uint32_t>(middle_sum >> 32U)}};
}

/// A count times a factor: its whole part, and whether there is no other.
struct product {
    std::uint64_t whole; ///< modulo 2^64
    bool exact;
};

/// a * b + c + d, at most (2^32 - 1)^2 + 2 (2^32 - 1) = 2^64 - 1: it never overflows.
constexpr std::uint64_t multiply_add(std::uint32_t a, std::uint32_t b, std::uint64_t c,
                                     std::uint64_t d) {
    return (std::uint64_t{a} * b) + c + d;
}

/// count * numerator / denominator of the factor, rounded down, and whether it is exact. With the
/// fraction rounded up by less than 2^-96, count times it is over the true product's fraction by
/// less than 2^-32; a fraction of a denominator below 2^32 that is not nothing is at least
/// 2^-32 away from the next whole number, so the whole part is the true one, and the product's
/// fraction is below 2^-32 (its third word 0) exactly when the true one is nothing.
constexpr product times(std::uint64_t count, const factor& by) {
    constexpr std::uint64_t word = 0xFFFF'FFFFU;
    const auto low = static_cast<std::uint32_t>(count);
    const auto high = static_cast<std::uint32_t>(count >> 32U);
    const auto [f0, f1, f2] = by.fraction;
    if ((f0 | f1 | f2) == 0) { // a whole ratio, as 10^9 / 62.5 MHz is: the fraction adds nothing
        return {.whole = count * by.whole, .exact = true};
    }
    // count * fraction, 160 bits, word by word, of which the lowest only carries.
    std::uint64_t sum = multiply_add(low, f0, 0, 0);
    sum = multiply_add(low, f1, sum >> 32U, 0);
    const std::uint64_t w1 = sum & word;
    sum = multiply_add(low, f2, sum >> 32U, 0);
    const std::uint64_t w2 = sum & word;
    const std::uint64_t w3 = sum >> 32U;
    sum = multiply_add(high, f0, w1, 0);
    sum = multiply_add(high, f1, w2, sum >> 32U);
    const std::uint64_t fraction_top = sum & word; // the third word of the fraction
    sum = multiply_add(high, f2, w3, sum >> 32U);
    return {.whole = (count * by.whole) + sum, .exact = fraction_top == 0};
}

/// The factors of a counter at frequency hertz, at least 1, computed once.
struct rates {
    std::uint32_t frequency;
    factor nanoseconds_per_tick;
    factor seconds_per_tick;
    factor ticks_per_nanosecond;
};

constexpr rates rates_of(std::uint32_t frequency) {
    return {.frequency = frequency,
            .nanoseconds_per_tick = factor_of(nanoseconds_per_second, frequency),
            .seconds_per_tick = factor_of(1, frequency),
            .ticks_per_nanosecond = factor_of(frequency, nanoseconds_per_second)};
}

/// A time as whole seconds and the nanoseconds within the last.
struct seconds_and_nanoseconds {
    std::uint64_t seconds;
    std::uint64_t nanoseconds; ///< 0 .. 999999999
};

/// The time that ticks of the counter take, rounded down to the nanosecond, for any ticks.
constexpr seconds_and_nanoseconds to_time(std::uint64_t ticks, const rates& counter) {
    const std::uint64_t seconds = times(ticks, counter.seconds_per_tick).whole;
    // Both modulo 2^64, their difference below 10^9 and so exact.
    const std::uint64_t nanoseconds = times(ticks, counter.nanoseconds_per_tick).whole;
    return {.seconds = seconds, .nanoseconds = nanoseconds - (seconds * nanoseconds_per_second)};
}

/// A clock's last whole second: the tick it began at, and the seconds to it.
struct second_mark {
    std::uint64_t ticks;
    std::uint64_t seconds;
};

/// The time of ticks, at or after the mark's, as to_time gives it; the mark moves on to the
/// second ticks are in. Read within a second of its mark, as a clock read every pass is, the time
/// takes one conversion, not two.
constexpr seconds_and_nanoseconds to_time(std::uint64_t ticks, second_mark& mark,
                                          const rates& counter) {
    std::uint64_t since = ticks - mark.ticks;
    if (since >= counter.frequency) {
        const std::uint64_t seconds = times(since, counter.seconds_per_tick).whole;
        mark.seconds += seconds;
        mark.ticks += seconds * counter.frequency;
        since -= seconds * counter.frequency;
    }
    return {.seconds = mark.seconds,
            .nanoseconds = times(since, counter.nanoseconds_per_tick).whole};
}

/// The same time in nanoseconds, for the 292 years a signed nanosecond count holds.
constexpr std::int64_t to_nanoseconds(std::uint64_t ticks, const rates& counter) {
    return static_cast<std::int64_t>(times(ticks, counter.nanoseconds_per_tick).whole);
}

/// The first tick whose time (to_nanoseconds) is at or after nanoseconds; 0 for an instant
/// before the counter's start. Its tick fits 64 bits at any frequency up to 2 GHz.
constexpr std::uint64_t first_tick_at(std::int64_t nanoseconds, const rates& counter) {
    if (nanoseconds <= 0) {
        return 0;
    }
    const product ticks =
        times(static_cast<std::uint64_t>(nanoseconds), counter.ticks_per_nanosecond);
    return ticks.whole + (ticks.exact ? 0U : 1U);
}

} // namespace Counter_Time
