// The I/O module with the real containers and routing: answers, the last-good store and the
// device routines.
#include "4-ComponentImplementations/TervokIF/TervokIF_MODIMPL/TervokIF_MODIMPL.hpp"
#include "platform/src/Tervok_Platform.hpp"
#include "tests/Host_Double.hpp"
#include "tests/Seam.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
namespace IF = TervokIF_MODIMPL;

// Starts each case from the load state. The host double's counts, the response slots and the
// last-good store are static and outlive a case, so without this a shuffled or repeated run would
// see what an earlier case left there.
class IoModule : public ::testing::Test {
protected:
    void SetUp() override {
        Host_Double::reset();
        Seam::reset_messaging();
        Seam::reset_lastgood();
    }
    TervokIF_MODIMPL_Container::context_type context{};
};

// What one round of the four requests answered. The statuses start at 99 and the two numbers at
// -1, which no case here expects, so a get that writes nothing shows up as a mismatch.
struct answer {
    Location::location posn{};
    Location::location wp{};
    ECOA::signed_32_type alt = -1;
    ECOA::signed_32_type speed = -1;
    std::array<ECOA::return_status_type, 4> status{99, 99, 99, 99};
};

// Calls the four request handlers with one shared identifier, then collects the answers from the
// response slots. The gets can follow at once because each handler has posted its response by the
// time it returns.
answer request_all(TervokIF_MODIMPL_Container::context_type& context, ECOA::unsigned_32_type id) {
    IF::getposn_request_received(context, id);
    IF::getalt_request_received(context, id);
    IF::getspeed_request_received(context, id);
    IF::getwaypoint_request_received(context, id);
    answer got;
    Tervok_Platform::getposn_response_get(id, got.posn, got.status[0]);
    Tervok_Platform::getalt_response_get(id, got.alt, got.status[1]);
    Tervok_Platform::getspeed_response_get(id, got.speed, got.status[2]);
    Tervok_Platform::getwaypoint_response_get(id, got.wp, got.status[3]);
    return got;
}

// Identifier 0 is what a reset slot already holds, so it comes after 1 and 42, once the slots have
// been used for other requests. 4294967295 is the largest 32-bit identifier.
TEST_F(IoModule, AnswersEveryRequestUnderItsOwnIdentifierWithStatusOk) {
    for (const ECOA::unsigned_32_type id : {1U, 42U, 0U, 4294967295U}) {
        SCOPED_TRACE(id);
        const answer got = request_all(context, id);
        for (const ECOA::return_status_type status : got.status) {
            EXPECT_EQ(status, ECOA::return_status_type_ok);
        }
        EXPECT_EQ(got.posn.latitude, 0);
        EXPECT_EQ(got.posn.longitude, 0);
        EXPECT_EQ(got.wp.latitude, 0);
        EXPECT_EQ(got.wp.longitude, 0);
        EXPECT_EQ(got.alt, 0);
        EXPECT_EQ(got.speed, 0);
    }
    EXPECT_EQ(context.platform_hook, nullptr) << "the context comes back unchanged";
}

TEST_F(IoModule, PortsThatReadNothingAnswerTheLastGoodValueAndConvertersRefreshIt) {
    // The values are nonzero and differ from each other, so an answer shows which field it came
    // from, and a stored 0 can only be a refresh.
    IF::lastgood = {.acposn = {.latitude = 5, .longitude = 6},
                    .acalt = 70,
                    .acspeed = 80,
                    .wp = {.latitude = -7, .longitude = -8}};
    const answer got = request_all(context, 3);

    EXPECT_EQ(got.posn.latitude, 5);
    EXPECT_EQ(got.posn.longitude, 6);
    EXPECT_EQ(got.wp.latitude, -7);
    EXPECT_EQ(got.wp.longitude, -8);
    EXPECT_EQ(IF::lastgood.acposn.latitude, 5) << "a failed read leaves the store alone";
    EXPECT_EQ(IF::lastgood.wp.longitude, -8);
    // Not the stored 70: the converter read succeeds with 0, and that reading is both answered and
    // kept.
    EXPECT_EQ(got.alt, 0);
    EXPECT_EQ(got.speed, 0);
    EXPECT_EQ(IF::lastgood.acalt, 0) << "a good converter read is stored";
    EXPECT_EQ(IF::lastgood.acspeed, 0);
    EXPECT_EQ(Host_Double::port_reads(), 0U) << "a zero timeout never reaches the port";
}

// What a read asks of the host and what it stores, behind a sentinel past one location. A
// timeout of zero or less, or no buffer, never reaches the port; nothing staged waits the
// timeout out.
TEST_F(IoModule, ReadblockingAsksTheHostOnlyWithATimeoutAndStoresAtMostOneLocation) {
    struct read_case {
        std::chrono::nanoseconds timeout;
        // Counted in bits, while the lengths and the room below are in bytes.
        ECOA::signed_32_type buflength;
        std::size_t staged_bytes; ///< 0: nothing arrives
        ECOA::signed_32_type expected_length;
        std::size_t expected_room; ///< what the host is let store; SIZE_MAX: not asked
        bool no_buffer = false;    ///< a null buffer instead of the one behind the sentinel
    };
    // Zero can't mark this, because a buffer of 0 bits with a positive timeout does ask the host,
    // with room 0.
    constexpr std::size_t not_asked = SIZE_MAX;
    for (const read_case& row : {
             // The expected room is the buffer's bits divided by 8, capped at the 8 bytes of one
             // location: 32 bits give 4, and 4096 bits give 512, cut to 8. A staged message longer
             // than the room, such as 12 bytes against 8, is stored only up to it.
             read_case{0ns, 64, 8, 0, not_asked},
             read_case{-1ns, 64, 8, 0, not_asked},
             read_case{-50ms, 64, 8, 0, not_asked},
             read_case{20ms, 64, 0, 0, 8},
             read_case{1ms, 64, 8, 8, 8},
             read_case{1ms, 64, 12, 8, 8},
             read_case{1ms, 32, 8, 4, 4},
             read_case{1ms, 4096, 16, 8, 8},
             read_case{1ms, 0, 8, 0, 0},
             read_case{1ms, 64, 8, 0, not_asked, true},
             read_case{0ns, 64, 8, 0, not_asked, true},
         }) {
        SCOPED_TRACE(::testing::Message()
                     << row.timeout.count() << " ns, " << row.buflength << " bits, "
                     << row.staged_bytes << " bytes" << (row.no_buffer ? ", no buffer" : ""));
        // Needed for each row, not just each case: the port reads are counted per row, and a
        // message staged for a row that never asks would otherwise still be waiting when the 20 ms
        // row expects nothing.
        Host_Double::reset();
        // Bytes 0x10 to 0x1F all differ from one another and from the 0xEE fill, so a misplaced
        // byte is noticed.
        std::array<std::byte, 16> message{};
        for (std::size_t i = 0; i < message.size(); ++i) {
            message.at(i) = static_cast<std::byte>(0x10 + i);
        }
        if (row.staged_bytes > 0) {
            Host_Double::stage_port_message(IF::waypoint_port, {message.data(), row.staged_bytes});
        }
        std::array<std::byte, 12> buffer{};
        buffer.fill(std::byte{0xEE});
        const IF::readblocking_result read = IF::readblocking(
            IF::waypoint_port, row.no_buffer ? nullptr : buffer.data(), row.buflength, row.timeout);
        EXPECT_EQ(read.msglength, row.expected_length);
        // A read of length 0 counts as failed, even when the host was asked.
        EXPECT_EQ(read.isok, row.expected_length > 0);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            const auto index = static_cast<std::ptrdiff_t>(i);
            EXPECT_EQ(buffer.at(i), index < read.msglength ? message.at(i) : std::byte{0xEE}) << i;
        }
        if (row.expected_room == not_asked) {
            EXPECT_EQ(Host_Double::port_reads(), 0U);
        } else {
            // Stops the case here if no read was made, since the details of the last one would
            // then mean nothing.
            ASSERT_EQ(Host_Double::port_reads(), 1U);
            const Host_Double::port_read asked = Host_Double::last_port_read();
            EXPECT_EQ(asked.port, IF::waypoint_port);
            EXPECT_EQ(asked.room, row.expected_room);
            EXPECT_EQ(asked.timeout, row.timeout.count());
        }
    }
}

TEST_F(IoModule, LifecycleEntryPointsTouchNeitherTheStoreNorTheHost) {
    // Nonzero values, because a lifecycle call that cleared the store would go unnoticed if it
    // already held zeros.
    IF::lastgood = {.acposn = {.latitude = 5, .longitude = 6},
                    .acalt = 70,
                    .acspeed = 80,
                    .wp = {.latitude = -7, .longitude = -8}};
    IF::initialize_received(context);
    IF::start_received(context);
    IF::stop_received(context);
    IF::shutdown_received(context);
    EXPECT_EQ(IF::lastgood.acposn.latitude, 5);
    EXPECT_EQ(IF::lastgood.acposn.longitude, 6);
    EXPECT_EQ(IF::lastgood.acalt, 70);
    EXPECT_EQ(IF::lastgood.acspeed, 80);
    EXPECT_EQ(IF::lastgood.wp.latitude, -7);
    EXPECT_EQ(IF::lastgood.wp.longitude, -8);
    EXPECT_EQ(Host_Double::port_reads(), 0U);
    EXPECT_EQ(Host_Double::standard_output_writes(), 0U);
    EXPECT_EQ(context.platform_hook, nullptr);
}

TEST(IoModuleTolog, TextGoesToData1OnwardWithElementZeroAndTheRestNul) {
    // Element 0 is not used for text, so a text of 255 characters ends at data[255].
    for (const std::size_t length : {0U, 1U, 254U, 255U}) {
        SCOPED_TRACE(length);
        std::string text(length, 'x');
        // An empty string has no front or back to write to. At length 1 both are the same
        // character and the text is "Z"; at longer lengths the two marks expose a shifted start or
        // a lost last character.
        if (length > 0) {
            text.front() = 'A';
            text.back() = 'Z';
        }
        const ECOA::log_type record = IF::tolog(text);
        ASSERT_EQ(record.current_size, length);
        EXPECT_EQ(record.data[0], '\0');
        EXPECT_EQ(std::string(&record.data[1], length), text);
        for (std::size_t i = length + 1; i < record.data.size(); ++i) {
            EXPECT_EQ(record.data.at(i), '\0') << i;
        }
    }
}

TEST(IoModuleTologDeathTest, TextOf256CharactersIsAFatalRangeError) {
    const std::string text(256, 'x');
    // The call runs in a child process, so its exit with code 1 doesn't end the test run; the
    // message is matched against the child's standard error.
    EXPECT_EXIT(static_cast<void>(IF::tolog(text)), ::testing::ExitedWithCode(1),
                "fatal range error: text longer than 255 characters");
}

} // namespace
