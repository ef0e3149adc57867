// Every operating-system service the system uses, as plain functions. The POSIX implementation
// (Host_Posix.cpp) goes into the program; tests link a double that keeps virtual time instead.
//
// Error policy: a service that the host fails ends the program through Fatal_Error, naming the
// error the host reported; no service returns an error code. The one exception is the write of
// the fatal report itself, which has nowhere left to report to.
#pragma once

#include "platform/src/Fatal_Error.hpp"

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

/// Takes real-time scheduling and locked memory where the host grants them, silently going on
/// without either where it does not. A process started under SCHED_FIFO or SCHED_RR keeps its
/// policy and priority; otherwise it asks for SCHED_FIFO at real_time_priority, or at the
/// highest priority RLIMIT_RTPRIO allows, not inherited by children. Then it locks current and
/// future pages and, once they are locked, touches the stack the loop needs.
void enter_real_time();

/// Current reading of the monotonic clock; a failed read is a fatal host clock error.
nanoseconds monotonic_now();

/// Sleeps until the monotonic clock reaches deadline; returns at once when it has passed. Never
/// returns early, signals or not; a failed sleep is a fatal host clock error.
void sleep_until(nanoseconds deadline);

/// Reads the real-time (wall) clock; a failed read is a fatal host clock error.
std::timespec wall_clock();

/// Writes text to standard output whole: partial writes and interruptions are completed. A
/// failed write is a fatal device error reported as what, at where.
void write_standard_output(
    std::string_view text, std::string_view what,
    Fatal_Error::source_location where = Fatal_Error::source_location::current());

/// Best-effort whole write to standard error, for the fatal-error report.
void write_standard_error(std::string_view text);

/// Waits at most timeout for one message on a device port and copies at most buffer.size()
/// bytes of it. Returns the bytes received, 0 when none arrived in time.
std::size_t read_port(std::int32_t port, std::span<std::byte> buffer, nanoseconds timeout);

/// Ends the process at once with status.
[[noreturn]] void exit(int status);

} // namespace Host
