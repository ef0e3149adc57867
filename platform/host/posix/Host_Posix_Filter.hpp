// The POSIX host's last start-up step: a system-call filter that lets the process make only the
// calls of its loop.
#pragma once

namespace Host_Posix_Filter {

/// Called from a signal handler with the number of a system call the loop may not make; it must
/// end the process, with only calls the loop may make.
using forbidden_call_report = void (*)(long call);

/// From now on the process may make only the system calls of the loop: the writes to standard
/// output and standard error, the sleep and the clock reads, the wait for room in a full
/// non-blocking output, and the exit. Any other call is not made: report is called with its
/// number. Where the kernel or an emulator refuses the filter, the process goes on unconfined,
/// silently, as for the other refusals. Under valgrind, and in a build with sanitizers, whose
/// runtimes' own calls the filter would refuse, it is not installed.
void confine_system_calls(forbidden_call_report report);

} // namespace Host_Posix_Filter
