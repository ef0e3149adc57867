// Every operating-system service the system uses, as plain functions. The POSIX implementation
// (Host_Posix.cpp) goes into the program; tests link a double that keeps virtual time instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

namespace Host {

/// Nanoseconds as signed 64-bit counts: enough for 292 years of monotonic time.
using nanoseconds = std::int64_t;

/// Largest number of pieces one whole write may gather.
inline constexpr std::size_t max_pieces = 8;

/// Process set-up before any system code runs: unbuffered standard streams, SIGPIPE ignored so a
/// write to a closed pipe fails with an error instead of killing the process, and the least
/// timer slack, so that sleeps end as close to their deadlines as the host allows.
void start_process();

/// Current reading of the monotonic clock.
nanoseconds monotonic_now();

/// Sleeps until the monotonic clock reaches deadline; returns at once when it has passed. Never
/// returns early, signals or not.
void sleep_until(nanoseconds deadline);

/// Reads the real-time (wall) clock; returns 0, or the error the host reported, in which case
/// reading holds nothing meaningful.
int wall_clock(std::timespec& reading);

/// Writes the pieces to standard output as one whole line: partial writes and interruptions are
/// completed. Returns 0, or the error that stopped the write.
int write_standard_output(std::span<const std::string_view> pieces);

/// Best-effort whole write to standard error, for the fatal-error report.
void write_standard_error(std::string_view text);

/// Waits at most timeout for one message on a device port and copies at most buffer.size()
/// bytes of it. Returns the bytes received, 0 when none arrived in time.
std::size_t read_port(std::int32_t port, std::span<std::byte> buffer, nanoseconds timeout);

/// Ends the process at once with status.
[[noreturn]] void exit(int status);

} // namespace Host
