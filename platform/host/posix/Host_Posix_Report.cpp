// The POSIX entry's report texts, put together piece by piece in a bounded text: no heap, no
// stdio, so that the SIGSYS handler can make them too.
#include "platform/host/posix/Host_Posix_Report.hpp"

#include "platform/host/posix/Host_Posix_Filter.hpp"
#include "platform/host/posix/Host_Posix_Real_Time.hpp"
#include "platform/src/Bounded_Text.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include <sys/syscall.h>

namespace Host_Posix_Report {

using Bounded_Text::append;
using Bounded_Text::append_decimal;

// The pieces are fixed but for the numbers, and the capacity holds the longest report they make,
// which the tests write; a longer one would be cut, not written past the text.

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
    append(text, "start-up could not give back every privilege:");
    const std::size_t heading = text.length;
    for (const auto& [is_left, name] : named) {
        if (is_left) {
            append(text, name);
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
            append(text, "SIGSYS sent from outside the program's PID namespace");
        } else {
            append(text, "SIGSYS sent by process ");
            append_decimal(text, call.sender);
        }
        append(text, ", not raised by a refused call");
        return text;
    }
    const std::string_view abi = Host_Posix_Filter::abi_name(call);
    if (abi.empty() && call.call == SYS_write) {
        append(text, "a write to descriptor ");
        append_decimal(text, call.first_argument);
    } else {
        append(text, "system call ");
        append_decimal(text, Host_Posix_Filter::number_in_abi(call));
        if (!abi.empty()) {
            append(text, " of the ");
            append(text, abi);
            append(text, " ABI");
        }
    }
    append(text, " is outside the calls the loop makes; it was refused");
    return text;
}

} // namespace Host_Posix_Report
