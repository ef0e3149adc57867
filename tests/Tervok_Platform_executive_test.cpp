// Start-up order, states and the timing of the loop, with spy modules in virtual time.
#include "platform/src/Tervok_Platform.hpp"
#include "tests/Host_Double.hpp"
#include "tests/Seam.hpp"
#include "tests/spy/Spy.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace ECOA_Platform; // NOLINT(google-build-using-namespace)
using Spy::entry;

// Durations here are whole nanoseconds, so 50 * ms is 50'000'000. The expected times below are
// exact, since the clock is virtual.
constexpr Host::nanoseconds ms = 1'000'000;
constexpr Host::nanoseconds T0 = Host_Double::start_of_time;

// The spies and the host double keep their records outside the fixture, in state every test
// shares. Both are reset before each test, so that call counts and start times begin afresh.
class Executive : public ::testing::Test {
protected:
    void SetUp() override {
        Host_Double::reset();
        Spy::reset();
    }
};

// Filters the spies' record down to the steering ticks and gives their start times relative to T0,
// in call order. A pass that calls no tick leaves no entry, so the result can be shorter than the
// number of passes run.
std::vector<Host::nanoseconds> tick_starts() {
    std::vector<Host::nanoseconds> starts;
    for (const Spy::call& made : Spy::calls()) {
        if (made.which == entry::steering_tick) {
            starts.push_back(made.at - T0);
        }
    }
    return starts;
}

TEST_F(Executive, StartsModulesInOrderWithTheStatesInForceDuringEachCall) {
    // A first start-up lets the spies learn both hooks, so that the second one shows every
    // state at every call.
    Tervok_Platform::start_up();
    // Drops the calls of the first start-up. With them still recorded, the count below would
    // exceed the five expected calls.
    Spy::reset();
    Host_Double::reset();
    Tervok_Platform::start_up();
    Tervok_Platform::run_pass();

    struct expected_call {
        entry which;
        Spy::states seen;
    };
    // One row per call, with the states seen during it. The first state is steering's: it turns
    // ready once steering's initialize has returned, before the I/O module's begins. No module
    // starts until all three states are ready, and the tick comes only when all three are running.
    const std::vector<expected_call> expected{
        {entry::steering_initialize,
         {module_states_type_idle, module_states_type_idle, module_states_type_idle, false}},
        {entry::io_initialize,
         {module_states_type_ready, module_states_type_idle, module_states_type_idle, false}},
        {entry::steering_start,
         {module_states_type_ready, module_states_type_ready, module_states_type_ready, false}},
        {entry::io_start,
         {module_states_type_running, module_states_type_ready, module_states_type_ready, false}},
        {entry::steering_tick,
         {module_states_type_running, module_states_type_running, module_states_type_running,
          false}},
    };
    const auto calls = Spy::calls();
    // Fatal on a mismatch, because the loop indexes calls by the length of expected and would read
    // past the end of a shorter record.
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(calls[i].which, expected[i].which);
        EXPECT_EQ(calls[i].seen, expected[i].seen);
    }
}

TEST_F(Executive, StatesStayRunningForTheWholeRun) {
    Tervok_Platform::start_up();
    for (int pass = 0; pass < 20; ++pass) {
        Tervok_Platform::run_pass();
    }
    const Spy::states running{module_states_type_running, module_states_type_running,
                              module_states_type_running, false};
    // Without this count the loop below would pass with no tick recorded at all.
    ASSERT_EQ(tick_starts().size(), 20U);
    for (const Spy::call& made : Spy::calls()) {
        if (made.which == entry::steering_tick) {
            EXPECT_EQ(made.seen, running);
        }
    }
}

// The four expected values differ from one another, so two fields exchanged on the way would show
// as well as a lost one.
TEST_F(Executive, WhatInitializeWritesInUserContextReachesStartAndTick) {
    Tervok_Platform::start_up();
    Tervok_Platform::run_pass();
    std::vector<Spy::call> later;
    for (const Spy::call& made : Spy::calls()) {
        if (made.which == entry::steering_start || made.which == entry::steering_tick) {
            later.push_back(made);
        }
    }
    // Guards the loop that follows, which would check nothing on an empty list.
    ASSERT_EQ(later.size(), 2U) << "start and one tick";
    for (const Spy::call& made : later) {
        EXPECT_EQ(made.user_context.acposn.latitude, 11);
        EXPECT_EQ(made.user_context.acposn.longitude, 22);
        EXPECT_EQ(made.user_context.acalt, 33);
        EXPECT_EQ(made.user_context.acspeed, 44);
    }
}

// One row of the timing table. There is one expected start per pass, but a pass that ends on or
// after its deadline adds no sleep, so expected_sleeps may be shorter than expected_starts.
struct timing_case {
    const char* name;
    Host::nanoseconds initialize_duration;
    std::vector<Host::nanoseconds> tick_durations;
    std::vector<Host::nanoseconds> expected_starts; ///< after T0
    std::vector<Host::nanoseconds> expected_sleeps; ///< deadlines slept to, after T0
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the
// struct's raw bytes.
void PrintTo(const timing_case& row, std::ostream* out) { *out << row.name; }

// Executive already brings in ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class ExecutiveTiming : public Executive, public ::testing::WithParamInterface<timing_case> {};

TEST_P(ExecutiveTiming, PassesStartOnTheGridOrBackToBackAfterAnOverrun) {
    const timing_case& row = GetParam();
    // The plan has to be set before start_up, which already calls the initialize that this
    // duration applies to.
    Spy::plan.initialize_duration = row.initialize_duration;
    std::copy(row.tick_durations.begin(), row.tick_durations.end(),
              Spy::plan.tick_duration.begin());

    Tervok_Platform::start_up();
    // The number of expected starts sets the number of passes, so a row needs a tick duration for
    // each start it lists.
    for (std::size_t pass = 0; pass < row.expected_starts.size(); ++pass) {
        Tervok_Platform::run_pass();
    }

    EXPECT_EQ(tick_starts(), row.expected_starts);
    // Deadlines lie on the grid whatever the passes cost, and a pass that ends after its
    // deadline goes on to the next without a sleep call.
    std::vector<Host::nanoseconds> slept_to;
    for (const Host_Double::sleep_record& sleep : Host_Double::sleeps()) {
        slept_to.push_back(sleep.deadline - T0);
    }
    EXPECT_EQ(slept_to, row.expected_sleeps);
}

// Deadlines are 50 ms apart, counted from T0. In Overrun120ms the second tick runs from 50 to 170,
// past its deadline of 100, so the third starts at 170. That one ends at 175, past 150, so the
// fourth starts at 175. It ends at 180, before 200, and the loop sleeps to 200, back on the grid.
// The row names become part of the test names, so GoogleTest needs them unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Grid, ExecutiveTiming,
    ::testing::Values(timing_case{"FirstTickAtOnceSecondOnTheGrid",
                                  0,
                                  {10 * ms, 5 * ms, 5 * ms},
                                  {0, 50 * ms, 100 * ms},
                                  {50 * ms, 100 * ms, 150 * ms}},
                      timing_case{"StartUpAndFirstTickTake70ms",
                                  0,
                                  {70 * ms, 10 * ms, 5 * ms},
                                  {0, 70 * ms, 100 * ms},
                                  {100 * ms, 150 * ms}},
                      timing_case{"StartUpAlone60msCountsAgainstTheFirstPeriod",
                                  60 * ms,
                                  {10 * ms, 5 * ms, 5 * ms},
                                  {60 * ms, 70 * ms, 100 * ms},
                                  {100 * ms, 150 * ms}},
                      // A pass ending on its deadline is not early: no sleep call for it.
                      timing_case{"FirstTickEndsExactlyOnItsDeadline",
                                  0,
                                  {50 * ms, 5 * ms, 5 * ms},
                                  {0, 50 * ms, 100 * ms},
                                  {100 * ms, 150 * ms}},
                      timing_case{"Overrun120ms",
                                  0,
                                  {5 * ms, 120 * ms, 5 * ms, 5 * ms, 5 * ms},
                                  {0, 50 * ms, 170 * ms, 175 * ms, 200 * ms},
                                  {50 * ms, 200 * ms, 250 * ms}},
                      timing_case{"LongOverrunCaughtUpBackToBack",
                                  0,
                                  {5 * ms, 330 * ms, 5 * ms, 5 * ms, 5 * ms, 5 * ms, 5 * ms, 5 * ms,
                                   5 * ms, 5 * ms},
                                  {0, 50 * ms, 380 * ms, 385 * ms, 390 * ms, 395 * ms, 400 * ms,
                                   405 * ms, 410 * ms, 450 * ms},
                                  {50 * ms, 450 * ms, 500 * ms}}),
    [](const ::testing::TestParamInfo<timing_case>& row) { return row.param.name; });

TEST_F(Executive, PassWithTickerNotRunningCallsNoModuleButKeepsTheCadence) {
    Spy::plan.ticker_ready_after_tick = 1; // the second tick stops the ticker through its hook
    Tervok_Platform::start_up();
    // Passes one and two tick at 0 and 50 ms. Passes three and four find the ticker stopped and
    // only sleep, which brings the clock to 200 ms.
    for (int pass = 0; pass < 4; ++pass) {
        Tervok_Platform::run_pass();
    }
    const std::size_t calls_while_stopped = Spy::calls().size();
    EXPECT_EQ(tick_starts(), (std::vector<Host::nanoseconds>{0, 50 * ms}));

    // Sets the state directly, without a ticker operation, so the next pass should tick again at
    // once.
    Spy::set_ticker(module_states_type_running);
    Tervok_Platform::run_pass();

    // Exactly one more call: resuming ticks once, with no second initialize or start and no
    // catching up on the two ticks left out.
    EXPECT_EQ(Spy::calls().size(), calls_while_stopped + 1);
    EXPECT_EQ(tick_starts().back(), 200 * ms);
    const auto sleeps = Host_Double::sleeps();
    // Five passes give five sleeps, the two without a tick included.
    ASSERT_EQ(sleeps.size(), 5U);
    for (std::size_t k = 0; k < sleeps.size(); ++k) {
        // Sleep k wakes at (k + 1) * 50 ms after T0: the first at 50 ms, the fifth at 250 ms.
        EXPECT_EQ(sleeps[k].woke_at, T0 + static_cast<Host::nanoseconds>(k + 1) * 50 * ms);
    }
}

TEST_F(Executive, TickerOperationsStoreTheirStateWhateverTheStateInForce) {
    Tervok_Platform::start_up(); // the hook of the steering context leads to its record
    // A fresh context with nothing but the hook filled in, so the operations have only the hook to
    // find the ticker's state by.
    TervokMain_MODIMPL_Container::context_type hooked{};
    hooked.platform_hook = Spy::steering_hook();
    ASSERT_NE(hooked.platform_hook, nullptr);
    struct ticker_case {
        void (*operation)(const TervokMain_MODIMPL_Container::context_type&);
        module_states_type after;
    };
    // Tries all twelve pairs of starting state and operation, including those that change nothing,
    // such as start_ticker from running.
    for (const module_states_type before :
         {module_states_type_idle, module_states_type_ready, module_states_type_running}) {
        for (const ticker_case& row :
             {ticker_case{Tervok_Platform::initialize_ticker, module_states_type_ready},
              ticker_case{Tervok_Platform::start_ticker, module_states_type_running},
              ticker_case{Tervok_Platform::stop_ticker, module_states_type_ready},
              ticker_case{Tervok_Platform::shutdown_ticker, module_states_type_idle}}) {
            // Set again for every row, since the operation of the row before has just overwritten
            // the state.
            Spy::set_ticker(before);
            row.operation(hooked);
            EXPECT_EQ(Spy::ticker(), row.after) << "from " << before;
        }
    }
}

} // namespace
