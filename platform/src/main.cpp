// Process entry. Arguments and environment are ignored: the program has no configuration.
#include "platform/src/Fatal_Error.hpp"
#include "platform/src/Host.hpp"
#include "platform/src/Tervok.hpp"

int main() {
    Host::start_process();
    // Before the platform reads T0; it gives back every privilege before any module runs.
    if (const Host::real_time_grant grant = Host::enter_real_time(); grant.error != 0) {
        Fatal_Error::raise(Fatal_Error::kind::resource,
                           "the stack limit (RLIMIT_STACK) leaves the loop less than it needs",
                           grant.error);
    }
    Tervok();
}
