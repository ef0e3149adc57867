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

/// Process set-up before any system code runs: unbuffered standard streams, SIGPIPE and SIGXFSZ
/// ignored so that a write to a closed pipe or past a file-size limit fails with an error
/// instead of killing the process, and the least timer slack, so that sleeps end as close to
/// their deadlines as the host allows.
void start_process();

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
