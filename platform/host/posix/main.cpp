// The POSIX process entry: the host's set-up, the start-up steps only a POSIX host has, then the
// main procedure. Arguments and environment are ignored: the program has no configuration.
#include "platform/host/Host.hpp"
#include "platform/host/posix/Host_Posix_Filter.hpp"
#include "platform/host/posix/Host_Posix_Real_Time.hpp"
#include "platform/host/posix/Host_Posix_Report.hpp"
#include "platform/src/Bounded_Text.hpp"
#include "platform/src/Fatal_Error.hpp"
#include "platform/src/Tervok.hpp"

namespace {

// Runs in the SIGSYS handler, so it makes only the calls the loop may make.
void report_forbidden_call(const Host_Posix_Filter::refused_call& call) {
    Fatal_Error::raise(call.from_filter ? Fatal_Error::kind::system_call
                                        : Fatal_Error::kind::signal,
                       Bounded_Text::view(Host_Posix_Report::forbidden_call_text(call)));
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
    const Host_Posix_Report::report_text left = Host_Posix_Report::privileges_text(grant.left);
    if (left.length != 0) {
        Fatal_Error::raise(Fatal_Error::kind::privilege, Bounded_Text::view(left));
    }
    Host_Posix_Filter::confine_system_calls(report_forbidden_call);
    Tervok();
}
