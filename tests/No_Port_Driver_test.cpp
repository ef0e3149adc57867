// The port read of a host with no port driver: it waits out a positive timeout from the host's
// monotonic clock and receives nothing. The clock and the sleep are this file's own fakes, so
// the read is seen alone.
#include "platform/host/Host.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct fake_clock {
    Host::nanoseconds now = 5'000'000'000;
    int error = 0;                            ///< what a monotonic read reports
    std::vector<Host::nanoseconds> deadlines; ///< each sleep's, in order
};
fake_clock clock_state;

} // namespace

namespace Host {

int monotonic_now(nanoseconds& now) {
    if (clock_state.error == 0) {
        now = clock_state.now;
    }
    return clock_state.error;
}

int sleep_until(nanoseconds deadline) {
    clock_state.deadlines.push_back(deadline);
    return 0;
}

} // namespace Host

namespace {

TEST(NoPortDriver, WaitsOutAPositiveTimeoutOnAGoodClockAndReceivesNothing) {
    struct read_case {
        Host::nanoseconds timeout;
        int clock_error;
        bool sleeps; ///< until the clock's reading plus the timeout
    };
    for (const read_case& row : {
             read_case{20'000'000, 0, true}, read_case{1, 0, true}, read_case{0, 0, false},
             read_case{-1, 0, false},
             read_case{20'000'000, EINVAL, false}, // no reading: no deadline to sleep to
         }) {
        SCOPED_TRACE(::testing::Message() << row.timeout << " ns, clock error " << row.clock_error);
        clock_state = {};
        clock_state.error = row.clock_error;
        std::array<std::byte, 8> buffer{};
        buffer.fill(std::byte{0xEE});
        EXPECT_EQ(Host::read_port(3, buffer, row.timeout), 0U);
        for (const std::byte b : buffer) {
            EXPECT_EQ(b, std::byte{0xEE}) << "nothing is stored";
        }
        if (row.sleeps) {
            ASSERT_EQ(clock_state.deadlines.size(), 1U);
            EXPECT_EQ(clock_state.deadlines.front(), clock_state.now + row.timeout);
        } else {
            EXPECT_TRUE(clock_state.deadlines.empty());
        }
    }
}

} // namespace
