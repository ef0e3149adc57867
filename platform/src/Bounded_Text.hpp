// A text of fixed capacity, made piece by piece for a report: strings, decimal numbers and
// hexadecimal numbers appended, each cut where the text is full and never written past it, so
// that a report always goes out, cut at worst. No heap, no exceptions, no C++ runtime: the same
// text on every host, the boards' exception reports included.
//
// The capacity is the record's template parameter, so that each report keeps the size it needs
// (768 for the fatal report, 96 for a board's exception line, whose stack is small); the
// procedures that do the work are not templates, and the image holds one copy of them whatever
// the capacities.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Bounded_Text {

/// A text of at most capacity characters, not terminated; {} is the empty text.
template <std::size_t capacity>
struct text {
    std::array<char, capacity> characters;
    std::size_t length;
};

/// Longest decimal image of a signed 64-bit number: "-9223372036854775808".
inline constexpr std::size_t longest_decimal = 20;
/// Longest hexadecimal image of an unsigned 64-bit number: "0xffffffffffffffff".
inline constexpr std::size_t longest_hexadecimal = 18;

/// Writes piece into room after its first length characters, as much of it as fits; returns
/// the new length, at most the room's size.
std::size_t append_into(std::span<char> room, std::size_t length, std::string_view piece);
/// The same with the decimal digits of number, a minus sign first when it is negative.
std::size_t append_decimal_into(std::span<char> room, std::size_t length, std::int64_t number);
/// The same with 0x and the hexadecimal digits of number, in lower case, without padding.
std::size_t append_hexadecimal_into(std::span<char> room, std::size_t length, std::uint64_t number);

/// Appends piece, cut where the text is full.
template <std::size_t capacity>
void append(text<capacity>& to, std::string_view piece) {
    to.length = append_into(to.characters, to.length, piece);
}

/// Appends the decimal image of number ("-17", "0"), cut where the text is full.
template <std::size_t capacity>
void append_decimal(text<capacity>& to, std::int64_t number) {
    to.length = append_decimal_into(to.characters, to.length, number);
}

/// Appends the hexadecimal image of number with its 0x ("0x1f", "0x0"), cut where the text is
/// full.
template <std::size_t capacity>
void append_hexadecimal(text<capacity>& to, std::uint64_t number) {
    to.length = append_hexadecimal_into(to.characters, to.length, number);
}

/// The text as a view of its characters.
template <std::size_t capacity>
std::string_view view(const text<capacity>& of) {
    return {of.characters.data(), of.length};
}

} // namespace Bounded_Text
