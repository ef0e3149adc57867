// Every operating-system service the system uses, as plain functions. The POSIX implementation
// (Host_Posix.cpp) goes into the program; tests link a double that keeps virtual time instead.
//
// Error policy: a service the host can fail returns the host's error number (0 for success),
// and its caller decides what the failure means; the host itself ends nothing on its own but
// through exit. Set-up steps that the host may refuse (real time, timer slack) say nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

namespace Host {

/// Nanoseconds as signed 64-bit counts: enough for 292 years of monotonic time.
using nanoseconds = std::int64_t;

/// Process set-up before any system code runs: SIGPIPE and SIGXFSZ ignored, so that a write to a
/// closed pipe or past a file-size limit fails with an error instead of killing the process, and
/// the least timer slack, so that sleeps end as close to their deadlines as the host allows.
void start_process();

/// Real-time priority the program asks for: below the kernel's threaded interrupt handlers (50)
/// and far below its per-CPU threads (99), above every ordinary process.
inline constexpr int real_time_priority = 40;

/// Stack the loop needs below the caller's frame, with room to spare: its deepest path, a fatal
/// report, is a few kilobytes.
inline constexpr std::size_t loop_stack_need = 16384;

/// What start-up failed to give back, read back from the kernel once it had tried: all false
/// when the drop is complete.
struct privileges_left {
    bool unreadable; ///< the capability sets could not be read, so nothing is known of them
    bool permitted;  ///< a capability is still in the permitted set
    bool effective;  ///< ... in the effective set
    bool ambient;    ///< ... in the ambient set
    bool gainable;   ///< no_new_privs is not set: an exec could still gain privileges
};

/// What start-up took for the loop, and what it could not give back.
struct real_time_grant {
    int error; ///< 0, or ENOMEM when RLIMIT_STACK leaves less than loop_stack_need
    privileges_left left;
};

/// Takes what the loop needs to keep its grid, then gives back every privilege. Real time: a
/// process the caller put under SCHED_FIFO or SCHED_RR keeps its policy and priority, now not
/// inherited by children; one under SCHED_BATCH, SCHED_IDLE or SCHED_DEADLINE, or at a positive
/// nice value, is left as it is; any other asks for SCHED_FIFO at real_time_priority, or at the
/// highest priority RLIMIT_RTPRIO allows. Memory: current and future pages are locked. Then
/// every capability is dropped and no new privilege can be gained, and both are read back into
/// left. Refusals to take are silent; a stack limit too small is an error, found before
/// anything is taken.
real_time_grant enter_real_time();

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

/// Current reading of the monotonic clock into now.
[[nodiscard]] int monotonic_now(nanoseconds& now);

/// Sleeps until the monotonic clock reaches deadline; returns at once when it has passed. Never
/// returns early, signals or not.
[[nodiscard]] int sleep_until(nanoseconds deadline);

/// Reads the real-time (wall) clock into reading.
[[nodiscard]] int wall_clock(std::timespec& reading);

/// Writes text to standard output whole: partial writes and interruptions are completed. After a
/// failure, what the device took of text stays written.
[[nodiscard]] int write_standard_output(std::string_view text);

/// Best-effort whole write to standard error, for the fatal-error report.
void write_standard_error(std::string_view text);

/// Waits for one message on a device port for the whole timeout, or until one arrives, and
/// copies at most buffer.size() bytes of it. Returns the bytes received, 0 when none arrived.
std::size_t read_port(std::int32_t port, std::span<std::byte> buffer, nanoseconds timeout);

/// Ends the process at once with status.
[[noreturn]] void exit(int status);

} // namespace Host
