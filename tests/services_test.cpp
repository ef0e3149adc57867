// The platform's log and clock services and the containers' service operations over them.
#include "4-ComponentImplementations/TervokIF/TervokIF_MODIMPL/TervokIF_MODIMPL.hpp"
#include "platform/src/TervokIF_MODIMPL_Container.hpp"
#include "platform/src/TervokMain_MODIMPL_Container.hpp"
#include "platform/src/Tervok_Platform.hpp"
#include "tests/Host_Double.hpp"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Tervok_Platform::loglevel;
using namespace std::string_view_literals;

// Runs the log and clock services against a scripted host: a test queues clock readings, calls the
// service, then checks the captured output, the number of writes or the number of clock reads.
// Readings, output and injected failures are shared state in the host double, so they are cleared
// before each test, and helpers or loops that need several fresh starts within one test reset it
// again themselves.
class Services : public ::testing::Test {
protected:
    void SetUp() override { Host_Double::reset(); }
};

// One row of the log line table. The name becomes the test's suffix, so it must be unique in the
// table and made of letters, digits or underscores.
struct log_case {
    const char* name;
    // Seconds, nanoseconds and an error number; 0 in the last place stands for a read that
    // succeeds.
    Host_Double::scripted_reading now;
    loglevel level;
    std::string_view msg;
    // Given apart from the message so that a row can make the two lengths disagree.
    ECOA::log_elements_index_type msglen;
    // A view with its own length, so that an expected line may contain a NUL byte.
    std::string_view line;
};

// GoogleTest finds this through argument-dependent lookup and prints the row's name in its
// messages; without it a failing row would show up as raw bytes.
void PrintTo(const log_case& row, std::ostream* out) { *out << row.name; }

class LogLine : public Services, public ::testing::WithParamInterface<log_case> {};

// The write count matters as much as the bytes: one write keeps a line in one piece when something
// else writes to the same output.
TEST_P(LogLine, IsWrittenToTheByteInOneWrite) {
    const log_case& row = GetParam();
    Host_Double::queue_wall_clock(row.now);
    Tervok_Platform::log(row.msg, row.msglen, row.level);
    EXPECT_EQ(Host_Double::standard_output(), row.line);
    EXPECT_EQ(Host_Double::standard_output_writes(), 1U);
}

// The MsglenZero and MsglenTooLarge rows show that the message's own length decides what is
// written: "hello" with 0 comes out whole, "hi" with 255 gives two characters. The row with a NUL
// needs the sv suffix, since a plain literal would be cut at the NUL, after one of its 7
// characters. Nanoseconds are a plain number, not a decimal fraction: 50000000 is printed without
// a leading zero.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogLine,
    ::testing::Values(
        log_case{"Zero", {0, 0, 0}, loglevel::info, "abc", 3, " 0: 0:INFO:abc\n"},
        log_case{
            "SmallStampAtWarning", {17, 5, 0}, loglevel::warning, "abc", 3, " 17: 5:WARNING:abc\n"},
        log_case{"Largest",
                 {4294967295, 999999999, 0},
                 loglevel::error,
                 "x",
                 1,
                 " 4294967295: 999999999:ERROR:x\n"},
        log_case{"NanosecondsNotPadded",
                 {1, 50000000, 0},
                 loglevel::debug,
                 "d",
                 1,
                 " 1: 50000000:DEBUG:d\n"},
        log_case{"TraceIsPrintedAsTrace", {2, 3, 0}, loglevel::trace, "t", 1, " 2: 3:TRACE:t\n"},
        log_case{"EmptyMessage", {17, 5, 0}, loglevel::info, "", 0, " 17: 5:INFO:\n"},
        log_case{"NulLineFeedAndColonCopiedAsTheyAre",
                 {1, 1, 0},
                 loglevel::info,
                 "a\0b\nc:d"sv,
                 7,
                 " 1: 1:INFO:a\0b\nc:d\n"sv},
        log_case{"MsglenZeroStillWritesTheWholeMessage",
                 {1, 1, 0},
                 loglevel::info,
                 "hello",
                 0,
                 " 1: 1:INFO:hello\n"},
        log_case{"MsglenTooLargeWritesOnlyTheMessage",
                 {1, 1, 0},
                 loglevel::info,
                 "hi",
                 255,
                 " 1: 1:INFO:hi\n"}),
    [](const ::testing::TestParamInfo<log_case>& row) { return row.param.name; });

// The line buffer holds the longest prefix and the longest text a log record carries: 255
// characters go out in one write, 256 (only a direct caller can pass them) in pieces, with the
// same bytes.
TEST_F(Services, LogLineGoesOutInOneWriteUpToTheLongestRecordTextAndWholeBeyondIt) {
    struct length_case {
        std::size_t length;
        std::size_t writes;
    };
    // The lengths sit on both sides of the limit. The longest prefix takes 31 characters, so with
    // 255 of text and the line feed the longest line sent in one write is 287 bytes. Beyond that
    // there are three writes, for 256 as for 4000, so their number does not grow with the message.
    for (const length_case row :
         {length_case{254, 1}, length_case{255, 1}, length_case{256, 3}, length_case{4000, 3}}) {
        SCOPED_TRACE(row.length);
        // Output and write counts add up in the host double; without this reset each row would
        // also see the lines of the rows before it.
        Host_Double::reset();
        const std::string message(row.length, 'm');
        Host_Double::queue_wall_clock({4294967295, 999999999, 0}); // the longest prefix
        Tervok_Platform::log(message, 0, loglevel::warning);
        EXPECT_EQ(std::string{Host_Double::standard_output()},
                  " 4294967295: 999999999:WARNING:" + message + "\n");
        EXPECT_EQ(Host_Double::standard_output_writes(), row.writes);
    }
}

TEST_F(Services, ClockFormsReturnTheReadingUnchangedAtItsBounds) {
    for (const Host_Double::scripted_reading reading :
         {Host_Double::scripted_reading{0, 0, 0},
          Host_Double::scripted_reading{4294967295, 999999999, 0},
          Host_Double::scripted_reading{1766000000, 123, 0}}) {
        // Queued twice because each of the two clock forms below takes a reading of its own.
        Host_Double::queue_wall_clock(reading);
        Host_Double::queue_wall_clock(reading);
        const ECOA::hr_time_type hr = Tervok_Platform::clock<ECOA::hr_time_type>();
        const ECOA::global_time_type global = Tervok_Platform::clock<ECOA::global_time_type>();
        EXPECT_EQ(hr.seconds, reading.seconds);
        EXPECT_EQ(hr.nanoseconds, reading.nanoseconds);
        EXPECT_EQ(global.seconds, reading.seconds);
        EXPECT_EQ(global.nanoseconds, reading.nanoseconds);
    }
}

// One row of the fatal table. The report is used as the start of a regular expression, so
// characters special to one would need escaping.
struct fatal_case {
    const char* name;
    Host_Double::scripted_reading now;
    loglevel level;
    const char* report;
};

void PrintTo(const fatal_case& row, std::ostream* out) { *out << row.name; }

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the suffix has an
// effect and should survive a renaming.
class LogDeathTest : public Services, public ::testing::WithParamInterface<fatal_case> {};

TEST_P(LogDeathTest, BadReadingOrLevelEndsTheProgramWithNothingWritten) {
    const fatal_case& row = GetParam();
    Host_Double::queue_wall_clock(row.now);
    // The call runs in a child process. The pattern is looked for in the child's standard error:
    // first the report, then the host double's own exit line, whose 0 bytes show that no part of
    // the log line went out before the failure.
    EXPECT_EXIT(Tervok_Platform::log("never written", 13, row.level), ::testing::ExitedWithCode(1),
                std::string{row.report} + ".*\nhost double: exit with 0 bytes on standard output");
}

// The range rows lie one step outside the bounds that the log line table accepts: 4294967296
// against 4294967295 seconds, 1000000000 against 999999999 nanoseconds, and -1 against 0.
// HostClockFails has a reading in range, so its error number alone causes the exit. In the last
// row both clock and level are bad, and the report about seconds fixes the order of the checks.
INSTANTIATE_TEST_SUITE_P(
    Fatal, LogDeathTest,
    ::testing::Values(
        fatal_case{
            "SecondsBelowZero", {-1, 0, 0}, loglevel::info, "fatal range error: clock seconds"},
        fatal_case{"SecondsPast2106",
                   {4294967296, 0, 0},
                   loglevel::info,
                   "fatal range error: clock seconds"},
        fatal_case{"NanosecondsBelowZero",
                   {1, -1, 0},
                   loglevel::info,
                   "fatal range error: clock nanoseconds"},
        fatal_case{"NanosecondsOfAWholeSecond",
                   {1, 1000000000, 0},
                   loglevel::info,
                   "fatal range error: clock nanoseconds"},
        fatal_case{"HostClockFails",
                   {1, 1, EINVAL},
                   loglevel::info,
                   "fatal host clock error: read of the real-time clock: Invalid argument"},
        fatal_case{"LevelPastTheFive",
                   {1, 1, 0},
                   static_cast<loglevel>(5),
                   "fatal invalid data error: log level"},
        fatal_case{"LevelFarOut",
                   {1, 1, 0},
                   static_cast<loglevel>(255),
                   "fatal invalid data error: log level"},
        fatal_case{"ClockIsCheckedBeforeTheLevel",
                   {-1, 0, 0},
                   static_cast<loglevel>(9),
                   "fatal range error: clock seconds"}),
    [](const ::testing::TestParamInfo<fatal_case>& row) { return row.param.name; });

// The time and level are left out of play here; the output fails with EBADF, and the report must
// name the write and carry the system's text for that error.
TEST_F(Services, FailedLogLineWriteIsAFatalDeviceError) {
    Host_Double::fail_standard_output(EBADF);
    EXPECT_EXIT(Tervok_Platform::log("m", 1, loglevel::info), ::testing::ExitedWithCode(1),
                "fatal device error: write of a log line to standard output: Bad file descriptor");
}

// --- Container service operations -------------------------------------------------------------

template <typename context_type>
struct level_case {
    // The context type is part of the pointer's type, so a table can hold operations of one
    // container and a mix of the two does not compile.
    void (*operation)(context_type&, const ECOA::log_type&);
    std::string_view printed;
};

// Runs each operation of one container's table in turn; every call returns and the next one
// runs, so raising an error does not stop the caller.
template <typename context_type>
void expect_levels(const std::vector<level_case<context_type>>& table) {
    // The helper runs once per container within the same test, so it has to drop the output of the
    // previous run itself.
    Host_Double::reset();
    context_type context{};
    std::string expected;
    for (const level_case<context_type>& row : table) {
        Host_Double::queue_wall_clock({17, 5, 0});
        // Both containers take the same record type, so the I/O module's tolog can build the
        // message for either of them.
        row.operation(context, TervokIF_MODIMPL::tolog("m"));
        expected += " 17: 5:" + std::string{row.printed} + ":m\n";
    }
    // The output is compared as a whole after the last row, so an operation that printed nothing,
    // printed twice or ended the run early would show up here.
    EXPECT_EQ(std::string{Host_Double::standard_output()}, expected);
    EXPECT_EQ(context.platform_hook, nullptr);
}

TEST_F(Services, LoggingOperationsOfEachContainerMapToTheirLevels) {
    namespace Main = TervokMain_MODIMPL_Container;
    namespace IF = TervokIF_MODIMPL_Container;
    // Operation and printed level differ in two places: log_trace comes out as INFO, although the
    // log service itself can print TRACE, and raise_fatal_error comes out as ERROR and returns to
    // its caller. Anything that reads the log by level depends on this mapping.
    expect_levels<Main::context_type>({{Main::log_trace, "INFO"},
                                       {Main::log_debug, "DEBUG"},
                                       {Main::log_info, "INFO"},
                                       {Main::log_warning, "WARNING"},
                                       {Main::raise_error, "ERROR"},
                                       {Main::raise_fatal_error, "ERROR"}});
    expect_levels<IF::context_type>({{IF::log_trace, "INFO"},
                                     {IF::log_debug, "DEBUG"},
                                     {IF::log_info, "INFO"},
                                     {IF::log_warning, "WARNING"},
                                     {IF::raise_error, "ERROR"},
                                     {IF::raise_fatal_error, "ERROR"}});
}

TEST_F(Services, LogRecordTextIsData1ToCurrentSizeOnly) {
    struct record_case {
        ECOA::log_elements_index_type size;
        std::string expected_message;
    };
    // The sizes are the two ends of the range and one between. For 255 the text is "abc" from
    // indexes 1 to 3 and then 252 fill characters from 4 to 255, which makes 255 in all.
    for (const record_case& row : {record_case{0, ""}, record_case{3, "abc"},
                                   record_case{255, "abc" + std::string(252, 'y')}}) {
        ECOA::log_type record;
        record.data.fill('y');
        record.data[0] = 'Q'; // never part of the text
        record.data[1] = 'a';
        record.data[2] = 'b';
        record.data[3] = 'c';
        if (row.size < 255) {
            // The mark goes right after the last text character: index 4 for size 3, so reading
            // one element too many would print abcZ. For size 0 it replaces the 'a' at index 1. At
            // size 255 the text ends at index 255 and the guard skips the mark.
            record.data.at(row.size + 1) = 'Z'; // behind the text
        }
        record.current_size = row.size;
        Host_Double::reset();
        Host_Double::queue_wall_clock({1, 2, 0});
        TervokMain_MODIMPL_Container::context_type context{};
        TervokMain_MODIMPL_Container::log_info(context, record);
        EXPECT_EQ(std::string{Host_Double::standard_output()},
                  " 1: 2:INFO:" + row.expected_message + "\n");
    }
}

TEST_F(Services, LogRecordSizeBeyondItsTypeIsAFatalRangeError) {
    ECOA::log_type record;
    // One more than the largest allowed size. The field can hold 256, so the container has to
    // check it when the record is used; the exit line with 0 bytes shows that this comes before
    // any output.
    record.current_size = 256;
    TervokIF_MODIMPL_Container::context_type context{};
    EXPECT_EXIT(TervokIF_MODIMPL_Container::log_warning(context, record),
                ::testing::ExitedWithCode(1),
                "fatal range error: log record size above 255.*\nhost double: exit with 0 bytes");
}

// The three queued readings differ in their nanoseconds, 1, 2 and 3, so each result tells which
// reading it came from. An operation that reused an earlier reading would repeat a number and
// leave the read count below 3.
template <typename context_type>
void expect_time_operations_read_afresh() {
    namespace Main = TervokMain_MODIMPL_Container;
    namespace IF = TervokIF_MODIMPL_Container;
    // Needed because the test calls this helper for both containers in turn; without it the second
    // run would count 6 reads.
    Host_Double::reset();
    Host_Double::queue_wall_clock({100, 1, 0});
    Host_Double::queue_wall_clock({100, 2, 0});
    Host_Double::queue_wall_clock({100, 3, 0});
    context_type context{};
    ECOA::global_time_type utc;
    ECOA::global_time_type absolute;
    ECOA::hr_time_type relative;
    ECOA::return_status_type utc_status = 99;
    ECOA::return_status_type absolute_status = 99;
    // Overloads on the context: each call resolves to the container of context_type.
    using IF::get_absolute_system_time, IF::get_relative_local_time, IF::get_utc_time;
    using Main::get_absolute_system_time, Main::get_relative_local_time, Main::get_utc_time;
    get_utc_time(context, utc, utc_status);
    get_absolute_system_time(context, absolute, absolute_status);
    get_relative_local_time(context, relative);

    EXPECT_EQ(Host_Double::wall_clock_reads(), 3U);
    EXPECT_EQ(utc.nanoseconds, 1);
    EXPECT_EQ(absolute.nanoseconds, 2);
    EXPECT_EQ(relative.seconds, 100U) << "the wall-clock reading, not time since start";
    EXPECT_EQ(relative.nanoseconds, 3);
    EXPECT_EQ(utc_status, ECOA::return_status_type_ok);
    EXPECT_EQ(absolute_status, ECOA::return_status_type_ok);
}

TEST_F(Services, TimeOperationsOfEachContainerReadTheClockAfresh) {
    expect_time_operations_read_afresh<TervokMain_MODIMPL_Container::context_type>();
    expect_time_operations_read_afresh<TervokIF_MODIMPL_Container::context_type>();
}

TEST_F(Services, ResolutionsOfEachContainerAreTenMillisecondsWhateverTheHostClock) {
    namespace Main = TervokMain_MODIMPL_Container;
    namespace IF = TervokIF_MODIMPL_Container;
    Main::context_type steering{};
    IF::context_type io{};
    // Each entry starts at 9 seconds and 9 nanoseconds, so an operation that failed to write its
    // result could not pass for a correct one.
    std::vector<ECOA::duration_type> resolutions(
        6, ECOA::duration_type{.seconds = 9, .nanoseconds = 9});
    Main::get_relative_local_time_resolution(steering, resolutions[0]);
    Main::get_utc_time_resolution(steering, resolutions[1]);
    Main::get_absolute_system_time_resolution(steering, resolutions[2]);
    IF::get_relative_local_time_resolution(io, resolutions[3]);
    IF::get_utc_time_resolution(io, resolutions[4]);
    IF::get_absolute_system_time_resolution(io, resolutions[5]);
    // The platform's own constant goes through the same check, which ties the containers' six
    // answers to it: 10,000,000 nanoseconds are 10 milliseconds.
    resolutions.push_back(Tervok_Platform::clockresolution);
    for (const ECOA::duration_type& resolution : resolutions) {
        EXPECT_EQ(resolution.seconds, 0U);
        EXPECT_EQ(resolution.nanoseconds, 10'000'000);
    }
    // No clock read may happen here: the resolution is a fixed figure and is not asked of the
    // host.
    EXPECT_EQ(Host_Double::wall_clock_reads(), 0U);
}

} // namespace
