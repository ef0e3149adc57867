// Test double of the host: virtual monotonic time that only moves when the code under test
// sleeps or a test says it spent time, a scriptable wall clock, and captured standard streams.
// All of its state is one static record, reset by reset().
#pragma once

#include "platform/host/Host.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Host_Double {

/// Monotonic reading when a test starts: any value would do, zero would hide sign faults.
inline constexpr Host::nanoseconds start_of_time = 1'000'000'000'000;
/// Wall-clock seconds at start_of_time while no reading is scripted.
inline constexpr std::int64_t wall_clock_origin = 1'766'000'000;

/// A wall-clock reading as the host call gives it, out of the record types' range or failed.
struct scripted_reading {
    std::int64_t seconds;
    std::int64_t nanoseconds;
    int error; ///< what the host call reports; 0 is success
};

struct sleep_record {
    Host::nanoseconds called_at;
    Host::nanoseconds deadline;
    Host::nanoseconds woke_at;
};

/// Back to start_of_time, with empty streams, no scripts and no failures.
void reset();
/// Lets virtual time pass, as if the code under test had worked for duration.
void advance(Host::nanoseconds duration);
Host::nanoseconds now();

/// The next wall-clock reads return these readings in order, errors included; afterwards the
/// clock follows virtual time again.
void queue_wall_clock(scripted_reading reading);
std::size_t wall_clock_reads();

/// Every write to standard output from now on fails with error (0: writes succeed again).
void fail_standard_output(int error);
std::string_view standard_output();
std::size_t standard_output_writes();
std::string_view standard_error();

/// The next read of port delivers message (at most 16 bytes kept).
void stage_port_message(std::int32_t port, std::span<const std::byte> message);

/// What a port read was asked for.
struct port_read {
    std::int32_t port;
    std::size_t room; ///< bytes the caller let the host store
    Host::nanoseconds timeout;
};
std::size_t port_reads();
port_read last_port_read();

/// Every sleep from now on fails with error (0: sleeps succeed again).
void fail_sleep(int error);
/// Every monotonic read from now on fails with error (0: reads succeed again).
void fail_monotonic(int error);

/// Sleeps in the order made, at most the first 4096.
std::span<const sleep_record> sleeps();

} // namespace Host_Double
