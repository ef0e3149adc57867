#include "platform/src/Fatal_Error.hpp"

#include "platform/host/Host.hpp"
#include "platform/src/Bounded_Text.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace Fatal_Error {

namespace {

constexpr std::string_view kind_name(kind what) {
    switch (what) {
    case kind::range:
        return "range";
    case kind::invalid_data:
        return "invalid data";
    case kind::device:
        return "device";
    case kind::host_clock:
        return "host clock";
    case kind::resource:
        return "resource";
    case kind::privilege:
        return "privilege";
    case kind::system_call:
        return "system call";
    case kind::processor:
        return "processor";
    case kind::signal:
        return "signal";
    }
    return "unknown";
}

// The report's room, line feed included. What does not fit is cut: a report must never fail to
// go out.
constexpr std::size_t report_capacity = 768;

// Brackets nest in signature texts: "(anonymous namespace)", "std::array<int, 3>", "[with T =
// int]". Walking back from end, returns where the group that closes at end - 1 opens.
std::size_t group_start(std::string_view text, std::size_t end) {
    int depth = 0;
    for (std::size_t at = end; at > 0; --at) {
        const char c = text[at - 1];
        if (c == ')' || c == '>' || c == ']') {
            ++depth;
        } else if (c == '(' || c == '<' || c == '[') {
            if (--depth == 0) {
                return at - 1;
            }
        }
    }
    return 0;
}

} // namespace

std::string_view function_name(std::string_view signature) {
    // Cut with remove_suffix and remove_prefix, which cannot throw: the program links no C++
    // runtime library to throw with.
    std::string_view name = signature;
    if (name.ends_with(']')) { // " [with T = int]" after a template's signature
        name.remove_suffix(name.size() - group_start(name, name.size()));
    }
    // Qualifiers after the parameter list (" const", " noexcept") go, then the list itself.
    if (const std::size_t close = name.rfind(')'); close != std::string_view::npos) {
        name.remove_suffix(name.size() - group_start(name, close + 1));
    }
    while (name.ends_with(' ')) {
        name.remove_suffix(1);
    }
    // The return type ends at the last blank outside any bracket.
    for (std::size_t at = name.size(); at > 0; --at) {
        const char c = name[at - 1];
        if (c == ')' || c == '>' || c == ']') {
            at = group_start(name, at) + 1;
        } else if (c == ' ') {
            name.remove_prefix(at);
            break;
        }
    }
    return name;
}

void raise(kind what, std::string_view detail, int os_error, source_location where) {
    using Bounded_Text::append;
    Bounded_Text::text<report_capacity> report{};
    append(report, "tervok: fatal ");
    append(report, kind_name(what));
    append(report, " error: ");
    append(report, detail);
    if (os_error != 0) {
        append(report, ": ");
        append(report, Host::error_text(os_error));
    }
    append(report, " (at ");
    append(report, where.file_name());
    append(report, ":");
    Bounded_Text::append_decimal(report, where.line());
    append(report, ", in ");
    append(report, function_name(where.function_name()));
    append(report, ")");
    // The line feed ends the line even when the report was cut: it takes the last place then.
    report.length = std::min(report.length, report_capacity - 1);
    append(report, "\n");
    Host::write_standard_error(Bounded_Text::view(report));
    Host::exit(1);
}

} // namespace Fatal_Error
