// The POSIX process entry: the host's set-up, the start-up steps only a POSIX host has, then the
// main procedure. Arguments and environment are ignored: the program has no configuration.
#include "platform/host/Host.hpp"
#include "platform/host/posix/Host_Posix_Filter.hpp"
#include "platform/host/posix/Host_Posix_Real_Time.hpp"
#include "platform/src/Fatal_Error.hpp"
#include "platform/src/Tervok.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include <sys/syscall.h>

namespace {

// Names each privilege the kernel says is left, as in "start-up could not give back every
// privilege: permitted capabilities kept; effective capabilities kept".
[[noreturn]] void report_privileges_left(const Host_Posix_Real_Time::privileges_left& left) {
    std::array<char, 320> text{};
    char* out = text.data();
    const auto put = [&out](std::string_view piece) {
        out = std::copy(piece.begin(), piece.end(), out);
    };
    put("start-up could not give back every privilege:");
    const std::array<std::pair<bool, std::string_view>, 7> named{{
        {left.unreadable, " the capability sets cannot be read back;"},
        {left.permitted, " permitted capabilities kept;"},
        {left.effective, " effective capabilities kept;"},
        {left.inheritable, " inheritable capabilities kept;"},
        {left.ambient, " ambient capabilities kept;"},
        {left.bounding, " bounding set kept;"},
        {left.gainable, " no_new_privs not set;"},
    }};
    for (const auto& [is_left, name] : named) {
        if (is_left) {
            put(name);
        }
    }
    --out; // the last semicolon
    Fatal_Error::raise(Fatal_Error::kind::privilege,
                       {text.data(), static_cast<std::size_t>(out - text.data())});
}

// Runs in the SIGSYS handler, so it makes only the calls the loop may make.
void report_forbidden_call(const Host_Posix_Filter::refused_call& call) {
    std::array<char, 128> text{};
    char* out = text.data();
    const auto put = [&out](std::string_view piece) {
        out = std::copy(piece.begin(), piece.end(), out);
    };
    const auto put_number = [&out, &text](long number) {
        out = std::to_chars(out, text.data() + text.size(), number).ptr;
    };
    if (!call.from_filter) {
        // The kernel gives a sender outside the program's PID namespace as process 0.
        if (call.sender == 0) {
            put("SIGSYS sent from outside the program's PID namespace");
        } else {
            put("SIGSYS sent by process ");
            put_number(call.sender);
        }
        put(", not raised by a refused call");
        Fatal_Error::raise(Fatal_Error::kind::signal,
                           {text.data(), static_cast<std::size_t>(out - text.data())});
    }
    const std::string_view abi = Host_Posix_Filter::abi_name(call);
    if (abi.empty() && call.call == SYS_write) {
        put("a write to descriptor ");
        put_number(call.first_argument);
    } else {
        put("system call ");
        put_number(Host_Posix_Filter::number_in_abi(call));
        if (!abi.empty()) {
            put(" of the ");
            put(abi);
            put(" ABI");
        }
    }
    put(" is outside the calls the loop makes; it was refused");
    Fatal_Error::raise(Fatal_Error::kind::system_call,
                       {text.data(), static_cast<std::size_t>(out - text.data())});
}

} // namespace

int main() {
    Host::start_process();
    // Before the platform reads T0; every privilege is given back before any module runs.
    const Host_Posix_Real_Time::real_time_grant grant = Host_Posix_Real_Time::enter_real_time();
    if (grant.error != 0) {
        Fatal_Error::raise(Fatal_Error::kind::resource,
                           "the stack limit (RLIMIT_STACK) leaves the loop less than it needs",
                           grant.error);
    }
    const Host_Posix_Real_Time::privileges_left& left = grant.left;
    if (left.unreadable || left.permitted || left.effective || left.inheritable || left.ambient ||
        left.bounding || left.gainable) {
        report_privileges_left(left);
    }
    Host_Posix_Filter::confine_system_calls(report_forbidden_call);
    Tervok();
}
