// The fatal-error report: its kind, detail, host error text and place, then exit status 1.
#include "platform/src/Fatal_Error.hpp"

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

TEST(FatalErrorDeathTest, ReportNamesKindAndPlaceThenExitsWithStatus1) {
    struct kind_case {
        Fatal_Error::kind what;
        const char* pattern;
    };
    const std::array cases{
        kind_case{
            Fatal_Error::kind::range,
            "^tervok: fatal range error: test detail \\(at tests/Fatal_Error_test.cpp:[0-9]+, "
            "in .*TestBody\\)\n"},
        kind_case{Fatal_Error::kind::invalid_data,
                  "^tervok: fatal invalid data error: test detail"},
        kind_case{Fatal_Error::kind::device, "^tervok: fatal device error: test detail"},
        kind_case{Fatal_Error::kind::host_clock, "^tervok: fatal host clock error: test detail"},
        kind_case{Fatal_Error::kind::resource, "^tervok: fatal resource error: test detail"},
        kind_case{Fatal_Error::kind::privilege, "^tervok: fatal privilege error: test detail"},
        kind_case{Fatal_Error::kind::system_call, "^tervok: fatal system call error: test detail"},
        kind_case{Fatal_Error::kind::processor, "^tervok: fatal processor error: test detail"},
        kind_case{Fatal_Error::kind::signal, "^tervok: fatal signal error: test detail"},
        // A value outside the kinds, which a cast could give: still a whole report.
        kind_case{static_cast<Fatal_Error::kind>(99), "^tervok: fatal unknown error: test detail"},
    };
    for (const kind_case& row : cases) {
        EXPECT_EXIT(Fatal_Error::raise(row.what, "test detail"), ::testing::ExitedWithCode(1),
                    row.pattern);
    }
}

// Every error number has its text, the lowest (EPERM, 1) too; none (0) has none.
TEST(FatalErrorDeathTest, HostErrorTextFollowsTheDetail) {
    struct text_case {
        int error;
        const char* expected;
    };
    for (const text_case& row : {
             text_case{ENOSPC, "fatal device error: write: No space left on device \\(at "},
             text_case{EPERM, "fatal device error: write: Operation not permitted \\(at "},
             text_case{100000, "fatal device error: write: unknown error \\(at "},
             text_case{0, "fatal device error: write \\(at "},
         }) {
        SCOPED_TRACE(row.error);
        EXPECT_EXIT(Fatal_Error::raise(Fatal_Error::kind::device, "write", row.error),
                    ::testing::ExitedWithCode(1), row.expected);
    }
}

// The report's 768 places hold 767 characters and the line feed: the detail keeps what fits
// after the 27 of the heading.
TEST(FatalErrorDeathTest, OverlongDetailIsCutAndTheReportStillEndsItsLine) {
    const std::string detail(5000, 'd');
    EXPECT_EXIT(Fatal_Error::raise(Fatal_Error::kind::range, detail), ::testing::ExitedWithCode(1),
                "^tervok: fatal range error: d{740}\n");
}

// The report names the function by its bare name, whatever text the compiler gives.
TEST(FatalError, FunctionNameIsTheBareNameInEveryCompilersSignatureText) {
    struct name_case {
        std::string_view signature;
        std::string_view name;
    };
    for (const name_case& row : {
             // GCC
             name_case{"ECOA::signed_32_type TervokMain_MODIMPL::{anonymous}::computesteer("
                       "TervokMain_MODIMPL_Container::context_type&, const Location::location&)",
                       "TervokMain_MODIMPL::{anonymous}::computesteer"},
             name_case{"void Tervok_Platform::{anonymous}::post(response_slot<value_type>&, "
                       "unsigned int) [with value_type = int]",
                       "Tervok_Platform::{anonymous}::post"},
             // Clang 15 and later
             name_case{"ECOA::signed_32_type TervokMain_MODIMPL::(anonymous namespace)::"
                       "computesteer(context_type &, const Location::location &)",
                       "TervokMain_MODIMPL::(anonymous namespace)::computesteer"},
             name_case{"std::array<char, 3> A::(anonymous namespace)::f(int) const noexcept",
                       "A::(anonymous namespace)::f"},
             name_case{"int main()", "main"},
             // Templates and operators: brackets in the name are not the parameter list
             name_case{"void Tervok_Platform::post<int>(int)", "Tervok_Platform::post<int>"},
             name_case{"int& A::operator[](std::size_t)", "A::operator[]"},
             name_case{"int main ()", "main"}, // a blank before the parameter list
             // A text whose brackets do not pair: nothing is read outside it
             name_case{"void f)", ""},
             // Clang 14's builtin, and anything with nothing to cut
             name_case{"computesteer", "computesteer"},
             name_case{"", ""},
         }) {
        EXPECT_EQ(Fatal_Error::function_name(row.signature), row.name) << row.signature;
    }
}

} // namespace
