// Response slots, request identifiers and the event, through the real containers and routing,
// against a spy I/O module that can answer under any identifier and status, or not at all.
#include "platform/src/TervokIF_MODIMPL_Container.hpp"
#include "platform/src/TervokMain_MODIMPL_Container.hpp"
#include "platform/src/Tervok_Platform.hpp"
#include "tests/Host_Double.hpp"
#include "tests/Seam.hpp"
#include "tests/spy/Spy.hpp"

#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Spy::entry;
namespace Main = TervokMain_MODIMPL_Container;

// Drives the real steering container and routing: a synchronous request takes the next identifier,
// reaches the spy I/O module, and reads the answer back from that operation's response slot. The
// counters, the slots and the spy's record outlive a single call, so SetUp clears them before each
// test; without that, expected identifiers such as 1 and 2, and the initial slot contents, would
// depend on which tests ran before.
class Messaging : public ::testing::Test {
protected:
    void SetUp() override {
        Host_Double::reset();
        Spy::reset();
        Seam::reset_messaging();
    }
    Main::context_type context{};
};

// Exact comparison of both fields, with no tolerance, because coordinates have to pass through
// slots and containers unchanged.
bool same(const Location::location& a, const Location::location& b) {
    return a.latitude == b.latitude && a.longitude == b.longitude;
}

// Picks one operation's identifiers out of the spy's record in call order, keeping duplicates, so
// a test can compare the whole sequence even when calls of other operations lie between.
std::vector<ECOA::unsigned_32_type> ids_of(entry which) {
    std::vector<ECOA::unsigned_32_type> ids;
    for (const Spy::call& made : Spy::calls()) {
        if (made.which == which) {
            ids.push_back(made.id);
        }
    }
    return ids;
}

TEST_F(Messaging, SlotHoldsTheLatestResponseAndAnswersOnlyItsIdentifier) {
    // The value and status start at something other than the expected zero and ok, so a get that
    // wrote nothing would fail the checks below.
    Location::location value{.latitude = 1, .longitude = 1};
    ECOA::return_status_type status = 99;

    // Before any post the slot holds identifier 0 with a zero value and status ok.
    Tervok_Platform::getposn_response_get(0, value, status);
    EXPECT_TRUE(same(value, {0, 0}));
    EXPECT_EQ(status, ECOA::return_status_type_ok);
    // The slot still holds identifier 0, so asking for 5 is a mismatch and gives invalid_handle.
    Tervok_Platform::getposn_response_get(5, value, status);
    EXPECT_EQ(status, ECOA::return_status_type_invalid_handle);

    const Location::location a{.latitude = 12, .longitude = -34};
    Tervok_Platform::getposn_response_post(7, a, ECOA::return_status_type_ok);
    for (int read = 0; read < 2; ++read) { // reading never changes the slot
        Tervok_Platform::getposn_response_get(7, value, status);
        EXPECT_TRUE(same(value, a));
        EXPECT_EQ(status, ECOA::return_status_type_ok);
    }

    // This post replaces identifier, value and status together. Identifier 7, valid a moment ago,
    // is now stale, and the no_data status shows that a get hands on what was posted.
    const Location::location b{.latitude = -2147483647, .longitude = 2147483647};
    Tervok_Platform::getposn_response_post(8, b, ECOA::return_status_type_no_data);
    // The variable still holds 12 and -34 from the earlier reads, so the zero expected here proves
    // that a mismatch overwrites the caller's value.
    Tervok_Platform::getposn_response_get(7, value, status);
    EXPECT_EQ(status, ECOA::return_status_type_invalid_handle);
    EXPECT_TRUE(same(value, {0, 0})) << "a mismatch hands out a zero value";
    Tervok_Platform::getposn_response_get(8, value, status);
    EXPECT_TRUE(same(value, b));
    EXPECT_EQ(status, ECOA::return_status_type_no_data) << "the posted status, not ok";
}

TEST_F(Messaging, SlotsOfDifferentOperationsAreIndependent) {
    // Each post has its own identifier and value. If the operations shared one slot, the last
    // post, under 10, would turn the read of identifier 7 into invalid_handle.
    const Location::location posn{.latitude = 3, .longitude = 4};
    Tervok_Platform::getposn_response_post(7, posn, ECOA::return_status_type_ok);
    // The status 4000000000 lies above 2147483647, so it also shows that a status keeps its full
    // unsigned range on the way through the slot.
    Tervok_Platform::getalt_response_post(9, 1200, 4000000000U);
    Tervok_Platform::getspeed_response_post(10, -5, ECOA::return_status_type_ok);

    Location::location value{};
    ECOA::return_status_type status = 0;
    Tervok_Platform::getposn_response_get(7, value, status);
    EXPECT_TRUE(same(value, posn));
    ECOA::signed_32_type number = 0;
    Tervok_Platform::getalt_response_get(9, number, status);
    EXPECT_EQ(number, 1200);
    EXPECT_EQ(status, 4000000000U);
    Tervok_Platform::getspeed_response_get(10, number, status);
    EXPECT_EQ(number, -5);
    // Nothing was posted for this operation, so its slot must still answer to identifier 0 in
    // spite of the three posts above.
    Tervok_Platform::getwaypoint_response_get(0, value, status);
    EXPECT_TRUE(same(value, {0, 0}));
    EXPECT_EQ(status, ECOA::return_status_type_ok);
}

TEST_F(Messaging, EachOperationCountsItsOwnIdentifiersFromOne) {
    Location::location posn{};
    Location::location wp{};
    ECOA::signed_32_type alt = 0;
    ECOA::signed_32_type speed = 0;
    ECOA::return_status_type status = 99;
    // Two position requests come first: with one counter for all operations, the altitude request
    // would carry 3, not 1.
    Main::getposn_request_sync(context, posn, status);
    Main::getposn_request_sync(context, posn, status);
    Main::getalt_request_sync(context, alt, status);
    Main::getspeed_request_sync(context, speed, status);
    Main::getwaypoint_request_sync(context, wp, status);

    EXPECT_EQ(ids_of(entry::getposn), (std::vector<ECOA::unsigned_32_type>{1, 2}));
    EXPECT_EQ(ids_of(entry::getalt), (std::vector<ECOA::unsigned_32_type>{1}));
    EXPECT_EQ(ids_of(entry::getspeed), (std::vector<ECOA::unsigned_32_type>{1}));
    EXPECT_EQ(ids_of(entry::getwaypoint), (std::vector<ECOA::unsigned_32_type>{1}));
    // What the server answered comes back as it is.
    EXPECT_TRUE(same(posn, Spy::plan.position));
    EXPECT_EQ(alt, Spy::plan.altitude);
    EXPECT_EQ(speed, Spy::plan.speed);
    EXPECT_TRUE(same(wp, Spy::plan.waypoint));
    EXPECT_EQ(status, ECOA::return_status_type_ok);
}

TEST_F(Messaging, IdentifierWrapsFrom4294967295ToZero) {
    // The counter holds the last identifier used and is raised before each request: 4294967294
    // becomes 4294967295, then unsigned arithmetic wraps it to 0, then it goes on to 1.
    Main::getalt_id = 4294967294U; // as after 4294967294 requests
    ECOA::signed_32_type alt = 0;
    std::vector<ECOA::return_status_type> statuses;
    for (int request = 0; request < 3; ++request) {
        ECOA::return_status_type status = 99;
        Main::getalt_request_sync(context, alt, status);
        statuses.push_back(status);
    }
    EXPECT_EQ(ids_of(entry::getalt), (std::vector<ECOA::unsigned_32_type>{4294967295U, 0, 1}));
    // Zero is an ordinary identifier after the wrap: its request is matched and answered with ok
    // like its neighbours.
    EXPECT_THAT(statuses, ::testing::Each(ECOA::return_status_type_ok));
}

TEST_F(Messaging, AnswerUnderAnotherIdentifierOrNoneGivesInvalidHandle) {
    // An answer under another identifier and no answer at all look the same to the caller, since
    // in both cases the slot does not hold the identifier asked for. Nothing is reset between the
    // two rounds, so the counters run on: getposn asks under 1, then under 2.
    for (const Spy::answer how : {Spy::answer::other_id, Spy::answer::none}) {
        Spy::plan.answers.fill(how);
        Location::location posn{.latitude = 1, .longitude = 2};
        Location::location wp{.latitude = 1, .longitude = 2};
        ECOA::signed_32_type alt = 1;
        ECOA::signed_32_type speed = 1;
        // 99 marks a status not yet written, so a request that left its status alone would fail
        // the check.
        std::vector<ECOA::return_status_type> statuses(4, 99);
        Main::getposn_request_sync(context, posn, statuses[0]);
        Main::getalt_request_sync(context, alt, statuses[1]);
        Main::getspeed_request_sync(context, speed, statuses[2]);
        Main::getwaypoint_request_sync(context, wp, statuses[3]);
        EXPECT_THAT(statuses, ::testing::Each(ECOA::return_status_type_invalid_handle));
    }
}

TEST_F(Messaging, ResponseSendPostsOkUnderTheGivenIdentifier) {
    // No request comes before these sends, so 41 to 44 are free choices that the container must
    // pass on to the slots. Two statuses are in play: reported is the outcome of the send itself,
    // while status, read back below, is the one posted with the answer.
    TervokIF_MODIMPL_Container::context_type io_context{};
    ECOA::return_status_type reported = 99;
    const Location::location posn{.latitude = -7, .longitude = 8};
    TervokIF_MODIMPL_Container::getposn_response_send(io_context, 41, posn, reported);
    EXPECT_EQ(reported, ECOA::return_status_type_ok);
    TervokIF_MODIMPL_Container::getalt_response_send(io_context, 42, -300, reported);
    TervokIF_MODIMPL_Container::getspeed_response_send(io_context, 43, 250, reported);
    TervokIF_MODIMPL_Container::getwaypoint_response_send(io_context, 44, posn, reported);
    EXPECT_EQ(reported, ECOA::return_status_type_ok);

    Location::location location_value{};
    ECOA::signed_32_type number = 0;
    ECOA::return_status_type status = 99;
    Tervok_Platform::getposn_response_get(41, location_value, status);
    EXPECT_TRUE(same(location_value, posn));
    EXPECT_EQ(status, ECOA::return_status_type_ok);
    Tervok_Platform::getalt_response_get(42, number, status);
    EXPECT_EQ(number, -300);
    Tervok_Platform::getspeed_response_get(43, number, status);
    EXPECT_EQ(number, 250);
    Tervok_Platform::getwaypoint_response_get(44, location_value, status);
    EXPECT_TRUE(same(location_value, posn));
    EXPECT_EQ(status, ECOA::return_status_type_ok);
    EXPECT_EQ(io_context.platform_hook, nullptr) << "the context comes back unchanged";
}

TEST_F(Messaging, PutsteerPassesTheDemandThroughUnchanged) {
    // The demands reach the largest positive 32-bit value and its negative, and cover both sides
    // of zero, where clamping or a lost sign would show.
    const std::vector<ECOA::signed_32_type> demands{-2147483647, -1, 0, 1, 2147483647};
    for (const ECOA::signed_32_type demand : demands) {
        Main::putsteer_send(context, demand);
    }
    std::vector<ECOA::signed_32_type> received;
    // The calls are not filtered by operation, so an extra call of another kind would lengthen the
    // list and fail the comparison, as would a changed order.
    for (const Spy::call& made : Spy::calls()) {
        received.push_back(made.steer);
    }
    EXPECT_EQ(received, demands);
}

} // namespace
