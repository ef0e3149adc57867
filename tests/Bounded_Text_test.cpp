// The bounded text: each kind of piece at the edges of the room (empty, exactly full, one over, a
// number cut in its digits or in its 0x, a text already full), the numbers' extremes, and the
// numbers' images against snprintf, an oracle that shares no code with them. Every case runs in
// a room inside a larger buffer whose rest is a sentinel, so that a write past the room shows.
#include "platform/src/Bounded_Text.hpp"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr char sentinel = '#';
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t uint64_max = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t uint32_max = std::numeric_limits<std::uint32_t>::max();

// What a room of room characters holds after prefix and one append, and that nothing past the
// room was written.
template <typename append_procedure>
std::string after_append(std::size_t room, std::string_view prefix, append_procedure append) {
    std::array<char, 32> buffer{};
    buffer.fill(sentinel);
    const std::span<char> text = std::span<char>(buffer).first(room);
    std::size_t length = Bounded_Text::append_into(text, 0, prefix);
    length = append(text, length);
    EXPECT_LE(length, room);
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(room), buffer.end(),
                            [](char c) { return c == sentinel; }))
        << "written past the room of " << room;
    return {buffer.data(), std::min(length, room)};
}

TEST(BoundedText, StringIsCutWhereTheRoomEnds) {
    struct string_case {
        std::size_t room;
        std::string_view prefix;
        std::string_view piece;
        std::string_view expected;
    };
    for (const string_case& row : {
             string_case{8, "", "", ""}, string_case{8, "", "abc", "abc"},
             string_case{8, "abc", "def", "abcdef"},
             string_case{8, "abcde", "fgh", "abcdefgh"},         // exactly full
             string_case{8, "abcde", "fghi", "abcdefgh"},        // one over
             string_case{8, "", "abcdefghijklmnop", "abcdefgh"}, // far over
             string_case{8, "abcdefgh", "i", "abcdefgh"},        // already full
             string_case{0, "", "a", ""},                        // no room at all
         }) {
        SCOPED_TRACE(std::string(row.prefix) + "|" + std::string(row.piece));
        EXPECT_EQ(after_append(row.room, row.prefix,
                               [&](std::span<char> text, std::size_t length) {
                                   return Bounded_Text::append_into(text, length, row.piece);
                               }),
                  row.expected);
    }
}

// A length past the room, which no procedure gives, is taken as the room's end: nothing is
// written.
TEST(BoundedText, LengthPastTheRoomWritesNothing) {
    std::array<char, 8> buffer{};
    buffer.fill(sentinel);
    const std::span<char> room = std::span<char>(buffer).first(4);
    EXPECT_EQ(Bounded_Text::append_into(room, 9, "abc"), 4U);
    EXPECT_EQ(Bounded_Text::append_decimal_into(room, 9, 1), 4U);
    EXPECT_EQ(Bounded_Text::append_hexadecimal_into(room, 9, 1), 4U);
    EXPECT_EQ(std::string_view(buffer.data(), buffer.size()), "########");
}

TEST(BoundedText, DecimalKeepsItsLeadingDigitsWhereTheRoomEnds) {
    struct decimal_case {
        std::size_t room;
        std::string_view prefix;
        std::int64_t number;
        std::string_view expected;
    };
    for (const decimal_case& row : {
             decimal_case{20, "", 0, "0"}, decimal_case{20, "", 7, "7"},
             decimal_case{20, "", -1, "-1"},
             decimal_case{20, "", int64_min, "-9223372036854775808"}, // exactly full
             decimal_case{19, "", int64_min, "-922337203685477580"},  // one over
             decimal_case{20, "", int64_max, "9223372036854775807"},
             // Either side of the digits divided in 32 bits.
             decimal_case{20, "", static_cast<std::int64_t>(uint32_max), "4294967295"},
             decimal_case{20, "", static_cast<std::int64_t>(uint32_max) + 1, "4294967296"},
             decimal_case{20, "", -static_cast<std::int64_t>(uint32_max) - 1, "-4294967296"},
             decimal_case{8, "ab", 123456, "ab123456"},   // exactly full
             decimal_case{8, "ab", 1234567, "ab123456"},  // cut in its digits
             decimal_case{8, "abcdefg", -12, "abcdefg-"}, // cut after its sign
             decimal_case{8, "abcdefgh", 5, "abcdefgh"},  // already full
         }) {
        SCOPED_TRACE(std::to_string(row.number) + " in " + std::to_string(row.room));
        EXPECT_EQ(after_append(row.room, row.prefix,
                               [&](std::span<char> text, std::size_t length) {
                                   return Bounded_Text::append_decimal_into(text, length,
                                                                            row.number);
                               }),
                  row.expected);
    }
}

TEST(BoundedText, HexadecimalKeepsItsZeroXAndLeadingDigitsWhereTheRoomEnds) {
    struct hexadecimal_case {
        std::size_t room;
        std::string_view prefix;
        std::uint64_t number;
        std::string_view expected;
    };
    for (const hexadecimal_case& row : {
             hexadecimal_case{18, "", 0, "0x0"},
             hexadecimal_case{18, "", 0x1f, "0x1f"},
             hexadecimal_case{18, "", 0xabcdef, "0xabcdef"},
             hexadecimal_case{18, "", uint64_max, "0xffffffffffffffff"}, // exactly full
             hexadecimal_case{17, "", uint64_max, "0xfffffffffffffff"},  // one over
             hexadecimal_case{18, "", std::uint64_t{1} << 63U, "0x8000000000000000"},
             hexadecimal_case{8, "at ", 0x12345, "at 0x123"}, // cut in its digits
             hexadecimal_case{8, "abcdef", 0x1, "abcdef0x"},  // cut after its 0x
             hexadecimal_case{8, "abcdefg", 0x1, "abcdefg0"}, // cut in its 0x
             hexadecimal_case{8, "abcdefgh", 0x1, "abcdefgh"},
         }) {
        SCOPED_TRACE(std::to_string(row.number) + " in " + std::to_string(row.room));
        EXPECT_EQ(after_append(row.room, row.prefix,
                               [&](std::span<char> text, std::size_t length) {
                                   return Bounded_Text::append_hexadecimal_into(text, length,
                                                                                row.number);
                               }),
                  row.expected);
    }
}

// Every length of image, at 10^k - 1, 10^k and 10^k + 1 (and at 16^k for hexadecimal), against
// snprintf.
TEST(BoundedText, NumbersMatchTheOracleAtEveryChangeOfLength) {
    std::vector<std::uint64_t> edges{0, uint64_max, static_cast<std::uint64_t>(int64_min)};
    for (std::uint64_t power = 10; power <= 1'000'000'000'000'000'000ULL; power *= 10) {
        edges.insert(edges.end(), {power - 1, power, power + 1});
    }
    for (unsigned shift = 4; shift < 64; shift += 4) {
        const std::uint64_t power = std::uint64_t{1} << shift;
        edges.insert(edges.end(), {power - 1, power, power + 1});
    }
    for (const std::uint64_t edge : edges) {
        SCOPED_TRACE(edge);
        std::array<char, 32> oracle{};
        Bounded_Text::text<Bounded_Text::longest_decimal> decimal{};
        for (const auto number :
             {static_cast<std::int64_t>(edge), -static_cast<std::int64_t>(edge & int64_max)}) {
            const int length = std::snprintf(oracle.data(), oracle.size(), "%" PRId64, number);
            decimal.length = 0;
            Bounded_Text::append_decimal(decimal, number);
            EXPECT_EQ(Bounded_Text::view(decimal),
                      std::string_view(oracle.data(), static_cast<std::size_t>(length)));
        }
        Bounded_Text::text<Bounded_Text::longest_hexadecimal> hexadecimal{};
        const int length = std::snprintf(oracle.data(), oracle.size(), "0x%" PRIx64, edge);
        Bounded_Text::append_hexadecimal(hexadecimal, edge);
        EXPECT_EQ(Bounded_Text::view(hexadecimal),
                  std::string_view(oracle.data(), static_cast<std::size_t>(length)));
    }
}

// A report made as the reports make theirs, in a text of its own capacity.
TEST(BoundedText, ReportOfPiecesAndNumbersIsCutAtItsCapacity) {
    Bounded_Text::text<40> report{};
    EXPECT_EQ(Bounded_Text::view(report), "");
    Bounded_Text::append(report, "data abort at ");
    Bounded_Text::append_hexadecimal(report, 0x4000'1234);
    Bounded_Text::append(report, " line ");
    Bounded_Text::append_decimal(report, -42);
    EXPECT_EQ(Bounded_Text::view(report), "data abort at 0x40001234 line -42");
    Bounded_Text::append(report, ", and more than fits");
    EXPECT_EQ(Bounded_Text::view(report), "data abort at 0x40001234 line -42, and m");
    EXPECT_EQ(report.length, 40U);
}

} // namespace
