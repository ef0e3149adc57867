// The I/O module with the real containers and routing: answers, the last-good store and the
// device routines.
#include "4-ComponentImplementations/TervokIF/TervokIF_MODIMPL/TervokIF_MODIMPL.hpp"
#include "platform/src/Tervok_Platform.hpp"
#include "tests/Host_Double.hpp"
#include "tests/Seam.hpp"

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
namespace IF = TervokIF_MODIMPL;

class IoModule : public ::testing::Test {
protected:
    void SetUp() override {
        Host_Double::reset();
        Seam::reset_messaging();
        Seam::reset_lastgood();
    }
    TervokIF_MODIMPL_Container::context_type context{};
};

struct answer {
    Location::location posn{};
    Location::location wp{};
    ECOA::signed_32_type alt = -1;
    ECOA::signed_32_type speed = -1;
    std::array<ECOA::return_status_type, 4> status{99, 99, 99, 99};
};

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
    EXPECT_EQ(got.alt, 0);
    EXPECT_EQ(got.speed, 0);
    EXPECT_EQ(IF::lastgood.acalt, 0) << "a good converter read is stored";
    EXPECT_EQ(IF::lastgood.acspeed, 0);
    EXPECT_EQ(Host_Double::port_reads(), 0U) << "a zero timeout never reaches the port";
}

TEST_F(IoModule, ReadblockingWithoutPositiveTimeoutReadsNothingAndLeavesTheBuffer) {
    const std::array<std::byte, 4> message{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
    Host_Double::stage_port_message(IF::position_port, message);
    for (const std::chrono::nanoseconds timeout : {0ns, -1ns, -50000000ns}) {
        SCOPED_TRACE(timeout.count());
        Location::location buffer{.latitude = 111, .longitude = 222};
        const IF::readblocking_result read =
            IF::readblocking(IF::position_port, &buffer, 64, timeout);
        EXPECT_EQ(read.msglength, 0);
        EXPECT_FALSE(read.isok);
        EXPECT_EQ(buffer.latitude, 111);
        EXPECT_EQ(buffer.longitude, 222);
    }
    EXPECT_EQ(Host_Double::port_reads(), 0U);
}

TEST_F(IoModule, ReadblockingWithPositiveTimeoutAsksTheHostAndReportsWhenNothingArrives) {
    Location::location buffer{.latitude = 111, .longitude = 222};
    const IF::readblocking_result read = IF::readblocking(IF::waypoint_port, &buffer, 64, 20ms);
    EXPECT_EQ(read.msglength, 0);
    EXPECT_FALSE(read.isok);
    EXPECT_EQ(buffer.latitude, 111);
    EXPECT_EQ(buffer.longitude, 222);
    ASSERT_EQ(Host_Double::port_reads(), 1U);
    const Host_Double::port_read asked = Host_Double::last_port_read();
    EXPECT_EQ(asked.port, IF::waypoint_port);
    EXPECT_EQ(asked.room, sizeof(Location::location)) << "64 bits: one location";
    EXPECT_EQ(asked.timeout, 20'000'000);
}

TEST_F(IoModule, ReadblockingStoresAtMostOneLocationOfAMessage) {
    struct read_case {
        ECOA::signed_32_type buflength;
        std::size_t message_bytes;
        ECOA::signed_32_type expected_length;
    };
    for (const read_case row : {read_case{64, 8, 8}, read_case{64, 12, 8}, read_case{32, 8, 4},
                                read_case{4096, 16, 8}, read_case{0, 8, 0}}) {
        SCOPED_TRACE(row.buflength);
        std::array<std::byte, 16> message{};
        for (std::size_t i = 0; i < message.size(); ++i) {
            message.at(i) = static_cast<std::byte>(0x10 + i);
        }
        Host_Double::stage_port_message(IF::position_port, {message.data(), row.message_bytes});
        std::array<std::byte, 12> buffer{};
        buffer.fill(std::byte{0xEE}); // a sentinel beyond one location
        const IF::readblocking_result read =
            IF::readblocking(IF::position_port, buffer.data(), row.buflength, 1ms);
        EXPECT_EQ(read.msglength, row.expected_length);
        EXPECT_EQ(read.isok, row.expected_length > 0);
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            const auto index = static_cast<std::ptrdiff_t>(i);
            EXPECT_EQ(buffer.at(i), index < read.msglength ? message.at(i) : std::byte{0xEE}) << i;
        }
    }
}

TEST_F(IoModule, ConverterReadGivesZeroReadyOnEveryChannel) {
    for (const ECOA::signed_32_type chan : {1, 2, 3, 4, 0, -1, 99}) {
        const IF::readadc_result read = IF::readadc(chan);
        EXPECT_EQ(read.result, 0) << chan;
        EXPECT_TRUE(read.isok) << chan;
    }
}

TEST(IoModuleTolog, TextGoesToData1OnwardWithElementZeroAndTheRestNul) {
    for (const std::size_t length : {0U, 1U, 254U, 255U}) {
        SCOPED_TRACE(length);
        std::string text(length, 'x');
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
    EXPECT_EXIT(static_cast<void>(IF::tolog(text)), ::testing::ExitedWithCode(1),
                "fatal range error: text longer than 255 characters");
}

} // namespace
