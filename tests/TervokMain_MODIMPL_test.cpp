// The steering module with the real containers and routing, against a spy I/O module that can
// answer under any identifier and status, or not at all.
#include "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL.hpp"
#include "tests/Host_Double.hpp"
#include "tests/Seam.hpp"
#include "tests/spy/Spy.hpp"

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Spy::entry;

// Calls the steering module's entry points directly and judges them by what reaches the other
// side: the calls the spy I/O module records and the text the host double collects as standard
// output. The parameterized cases run one tick under different kinds of answer and expect the same
// outcome from each. The others cover the lifecycle calls, the progress text for scripted clock
// readings and a failing write. Host double, spy and messaging state are shared by the process, so
// the fixture resets all three before each case.
class SteeringModule : public ::testing::Test {
protected:
    void SetUp() override {
        Host_Double::reset();
        Spy::reset();
        Seam::reset_messaging();
    }
    TervokMain_MODIMPL_Container::context_type context{};
};

struct tick_case {
    const char* name;
    Spy::answer how;
    ECOA::return_status_type status;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its raw
// bytes, so it has to stay in the namespace of the type.
void PrintTo(const tick_case& row, std::ostream* out) { *out << row.name; }

class SteeringTick : public SteeringModule, public ::testing::WithParamInterface<tick_case> {};

// What the I/O module saw, in order, with the progress lines written before each call.
struct seen_call {
    entry which;
    std::size_t writes_before;
    ECOA::signed_32_type steer;
    // Lets EXPECT_EQ compare whole vectors, so order, count and contents are checked in one go.
    bool operator==(const seen_call&) const = default;
};

void PrintTo(const seen_call& call, std::ostream* out) {
    *out << "{entry " << static_cast<int>(call.which) << ", " << call.writes_before
         << " writes before, steer " << call.steer << "}";
}

TEST_P(SteeringTick, WhateverTheAnswersFourRequestsThenTheLineThenDemandZero) {
    // The same kind of answer goes to all four requests.
    Spy::plan.answers.fill(GetParam().how);
    Spy::plan.status = GetParam().status;
    // Distinct non-zero values, so that a tick writing to any of these fields would show.
    context.user_context = {.acposn = {.latitude = 1, .longitude = 2}, .acalt = 3, .acspeed = 4};

    TervokMain_MODIMPL::tick_received(context);

    std::vector<seen_call> seen;
    // Keeps just the fields compared here; a recorded call also carries its time, the states and
    // the user context.
    for (const Spy::call& made : Spy::calls()) {
        seen.push_back({made.which, made.writes_before, made.steer});
    }
    // The write count fixes the place of the progress line: still 0 at the fourth request and 1 at
    // putsteer, so the line is out before the demand is sent.
    EXPECT_EQ(seen, (std::vector<seen_call>{{entry::getposn, 0, 0},
                                            {entry::getalt, 0, 0},
                                            {entry::getspeed, 0, 0},
                                            {entry::getwaypoint, 0, 0},
                                            {entry::putsteer, 1, 0}}));
    // MatchesRegex has to match the whole text, so a second line would fail too. The clock is not
    // scripted here, hence the open digits.
    EXPECT_THAT(std::string{Host_Double::standard_output()},
                ::testing::MatchesRegex(" [0-9]+: [0-9]+ computed\\.\\.\\.   \r"));
    const auto& user_context = context.user_context;
    EXPECT_EQ(user_context.acposn.latitude, 1) << "a tick leaves the user context alone";
    EXPECT_EQ(user_context.acposn.longitude, 2);
    EXPECT_EQ(user_context.acalt, 3);
    EXPECT_EQ(user_context.acspeed, 4);
}

// The rows are a matching answer, a matching answer with another status, an answer under a
// different identifier, and silence. The lambda's names become part of the test names, so they
// must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Answers, SteeringTick,
    ::testing::Values(tick_case{"Ok", Spy::answer::echo, ECOA::return_status_type_ok},
                      tick_case{"OtherStatus", Spy::answer::echo, ECOA::return_status_type_no_data},
                      tick_case{"InvalidHandle", Spy::answer::other_id,
                                ECOA::return_status_type_ok},
                      tick_case{"NoAnswer", Spy::answer::none, ECOA::return_status_type_ok}),
    [](const ::testing::TestParamInfo<tick_case>& row) { return row.param.name; });

TEST_F(SteeringModule, LifecycleEntryPointsWriteNothingAndInitializeSetsUserContext) {
    // The nines make the zeros below evidence that initialize wrote them, and that start, stop and
    // shutdown left them in place.
    context.user_context = {.acposn = {.latitude = 9, .longitude = 9}, .acalt = 9, .acspeed = 9};
    TervokMain_MODIMPL::initialize_received(context);
    TervokMain_MODIMPL::start_received(context);
    TervokMain_MODIMPL::stop_received(context);
    TervokMain_MODIMPL::shutdown_received(context);
    EXPECT_EQ(context.user_context.acposn.latitude, 0);
    EXPECT_EQ(context.user_context.acposn.longitude, 0);
    EXPECT_EQ(context.user_context.acalt, 0);
    EXPECT_EQ(context.user_context.acspeed, 0);
    EXPECT_EQ(Host_Double::standard_output_writes(), 0U);
    EXPECT_TRUE(Spy::calls().empty());
}

TEST_F(SteeringModule, ProgressLineFollowsTheRelativeLocalTime) {
    struct line_case {
        Host_Double::scripted_reading now;
        std::string line;
    };
    const std::vector<line_case> cases{
        {{0, 0, 0}, " 0: 0 computed...   \r"},
        {{17, 5, 0}, " 17: 5 computed...   \r"},
        {{1, 50000000, 0}, " 1: 50000000 computed...   \r"},
        {{4294967295, 999999999, 0}, " 4294967295: 999999999 computed...   \r"},
    };
    // Output is not cleared between ticks, so the expected text is all lines joined in order.
    std::string expected;
    for (const line_case& row : cases) {
        // Queued just before the tick that uses it; one reading per tick keeps the rows and lines
        // in step.
        Host_Double::queue_wall_clock(row.now);
        TervokMain_MODIMPL::tick_received(context);
        expected += row.line;
    }
    EXPECT_EQ(std::string{Host_Double::standard_output()}, expected);
    EXPECT_EQ(Host_Double::standard_output_writes(), cases.size()) << "one write per line";
    EXPECT_EQ(Host_Double::wall_clock_reads(), cases.size()) << "one reading per tick";
}

TEST_F(SteeringModule, FailedProgressLineWriteIsAFatalDeviceError) {
    // Must come before the death test, whose child process meets the failure set up here.
    Host_Double::fail_standard_output(ENOSPC);
    // The source line is left open, and the function name may come with or without its
    // qualification, since compilers spell it differently. The last part shows that the program
    // exits with nothing written.
    EXPECT_EXIT(
        TervokMain_MODIMPL::tick_received(context), ::testing::ExitedWithCode(1),
        "fatal device error: write of the progress line to standard output: No space "
        "left on device \\(at "
        "4-ComponentImplementations/Tervok/TervokMain_MODIMPL/TervokMain_MODIMPL.cpp:[0-9]+, "
        "in (TervokMain_MODIMPL::.*)?computesteer\\)"
        ".*\nhost double: exit with 0 bytes on standard output");
}

} // namespace
