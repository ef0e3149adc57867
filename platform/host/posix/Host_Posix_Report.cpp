// The POSIX entry's report texts, put together piece by piece in a fixed array: no heap, no
// stdio, so that the SIGSYS handler can make them too.
#include "platform/host/posix/Host_Posix_Report.hpp"

#include "platform/host/posix/Host_Posix_Filter.hpp"
#include "platform/host/posix/Host_Posix_Real_Time.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <limits>
#include <string_view>
#include <utility>

#include <sys/syscall.h>

namespace Host_Posix_Report {

namespace {

// Appends a piece. The pieces are fixed but for the numbers, and the capacity holds the longest
// report they make, which the tests write.
void put(report_text& text, std::string_view piece) {
    std::ranges::copy(piece, text.characters.begin() + text.length);
    text.length += piece.size();
}

// A long's digits (one more than digits10) and its sign.
constexpr std::size_t longest_number = std::numeric_limits<long>::digits10 + 2;

void put_number(report_text& text, long number) {
    char* const start = text.characters.data() + text.length;
    text.length +=
        static_cast<std::size_t>(std::to_chars(start, start + longest_number, number).ptr - start);
}

} // namespace

std::string_view view(const report_text& text) { return {text.characters.data(), text.length}; }

report_text privileges_text(const Host_Posix_Real_Time::privileges_left& left) {
    const std::array<std::pair<bool, std::string_view>, 7> named{{
        {left.unreadable, " the capability sets cannot be read back;"},
        {left.permitted, " permitted capabilities kept;"},
        {left.effective, " effective capabilities kept;"},
        {left.inheritable, " inheritable capabilities kept;"},
        {left.ambient, " ambient capabilities kept;"},
        {left.bounding, " bounding set kept;"},
        {left.gainable, " no_new_privs not set;"},
    }};
    report_text text{};
    put(text, "start-up could not give back every privilege:");
    const std::size_t heading = text.length;
    for (const auto& [is_left, name] : named) {
        if (is_left) {
            put(text, name);
        }
    }
    // Nothing named, nothing to report; else the last semicolon goes.
    text.length = text.length == heading ? 0 : text.length - 1;
    return text;
}

report_text forbidden_call_text(const Host_Posix_Filter::refused_call& call) {
    report_text text{};
    if (!call.from_filter) {
        // The kernel gives a sender outside the program's PID namespace as process 0.
        if (call.sender == 0) {
            put(text, "SIGSYS sent from outside the program's PID namespace");
        } else {
            put(text, "SIGSYS sent by process ");
            put_number(text, call.sender);
        }
        put(text, ", not raised by a refused call");
        return text;
    }
    const std::string_view abi = Host_Posix_Filter::abi_name(call);
    if (abi.empty() && call.call == SYS_write) {
        put(text, "a write to descriptor ");
        put_number(text, call.first_argument);
    } else {
        put(text, "system call ");
        put_number(text, Host_Posix_Filter::number_in_abi(call));
        if (!abi.empty()) {
            put(text, " of the ");
            put(text, abi);
            put(text, " ABI");
        }
    }
    put(text, " is outside the calls the loop makes; it was refused");
    return text;
}

} // namespace Host_Posix_Report
