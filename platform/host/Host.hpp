// Every service of the machine the system uses, as plain functions: the seam that every host
// implements. The build links one implementation: the POSIX host (platform/host/posix) into the
// Linux program, the bare-metal host (platform/host/bare_metal) into the board's image, and a
// double that keeps virtual time (tests/Host_Double.cpp) into the tests.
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

/// Set-up before any system code runs, whatever the host needs for the other services to work
/// (the POSIX host: SIGPIPE and SIGXFSZ ignored and the least timer slack; the board: its UART,
/// timer and interrupt controller, and the wall clock's base).
void start_process();

/// Current reading of the monotonic clock into now.
[[nodiscard]] int monotonic_now(nanoseconds& now);

/// Sleeps until the monotonic clock reaches deadline; returns at once when it has passed. Never
/// returns early, signals or not.
[[nodiscard]] int sleep_until(nanoseconds deadline);

/// Reads the real-time (wall) clock into reading: the C library's timespec, which not every C++
/// library also declares in std.
[[nodiscard]] int wall_clock(timespec& reading);

/// Writes text to standard output whole: partial writes and interruptions are completed. After a
/// failure, what the device took of text stays written.
[[nodiscard]] int write_standard_output(std::string_view text);

/// Best-effort whole write to standard error, for the fatal-error report. Where standard error
/// can stay full (a pipe that nobody drains), the host bounds the wait, so that a report nobody
/// reads does not keep the process from ending (the POSIX host: three seconds at most).
void write_standard_error(std::string_view text);

/// Waits for one message on a device port for the whole timeout, or until one arrives, and
/// copies at most buffer.size() bytes of it. Returns the bytes received, 0 when none arrived.
std::size_t read_port(std::int32_t port, std::span<std::byte> buffer, nanoseconds timeout);

/// The host's text for one of its error numbers, for a fatal report; never null and never
/// allocated.
[[nodiscard]] const char* error_text(int error);

/// Ends the process at once with status.
[[noreturn]] void exit(int status);

} // namespace Host
