// Each fault knob, on the exchange it is meant to break.
#include <gtest/gtest.h>

#include "localservice/FaultPlan.h"
#include "localservice/ServiceResults.h"
#include "localservice/tests/ExpectedTexts.h"
#include "localservice/tests/ServiceHarness.h"

namespace LOCALSERVICE::test {
namespace {

// The reply to alice's login (30000) on the front session, in full and without wildcards, so a
// missing or additional field shows up as a difference.
std::string const kAliceOk =
    "<cmd id=\"30001\"><Result val=\"0\"/><LocalNodeID val=\"100\"/><LocalUserID val=\"1001\"/></cmd>";
// The list request, 30002, which is answered by 30003. It needs a logged-in session; the forced
// result test also sends it after a refused login.
std::string const kList =
    "<cmd id=\"30002\" ver=\"1.2\"><IsGetAllList val=\"1\" /><IsGetRoomDesc val=\"0\" /></cmd>";

// The table doubles as the rule grammar: kind, then command id, then value, then "@N" for how
// often it applies. A rule without "@" carries limit 0, and writing "@0" is refused. Left-out
// parts get defaults, as in "split:6517", whose value becomes 3, and the update rules all land on
// command 10000. 70000 is refused because it does not fit a 16-bit command id.
TEST(FaultPlan, ParsesEveryRuleAndRefusesBadOnes) {
    // For rows with ok false the last four fields are placeholders; the loop moves on before
    // comparing them.
    struct Case {
        char const* text;
        bool ok;
        FaultKind kind;
        uint32_t command;
        int32_t value;
        uint32_t limit;
    } cases[] = {
        {"refuse", true, FaultKind::kRefuse, 0, 0, 0},
        {"refuse:20@2", true, FaultKind::kRefuse, 20, 0, 2},
        {"drop:30000", true, FaultKind::kDrop, 30000, 0, 0},
        {"bye:6501", true, FaultKind::kBye, 6501, 0, 0},
        {"silent:0", true, FaultKind::kSilent, 0, 0, 0},
        {"delay:6601:250", true, FaultKind::kDelay, 6601, 250, 0},
        {"split:6517", true, FaultKind::kSplit, 6517, 3, 0},
        {"split:10000:5@1", true, FaultKind::kSplit, 10000, 5, 1},
        {"omit:30001:LocalNodeID", true, FaultKind::kOmit, 30001, 0, 0},
        {"result:30003:7", true, FaultKind::kResult, 30003, 7, 0},
        {"update:newer", true, FaultKind::kUpdateNewer, 10000, 0, 0},
        {"update:required", true, FaultKind::kUpdateRequired, 10000, 0, 0},
        {"update:badxml", true, FaultKind::kUpdateBadXml, 10000, 0, 0},
        {"update:wrongid", true, FaultKind::kUpdateWrongId, 10000, 0, 0},
        {"dropdata:1000000@1", true, FaultKind::kDropData, 0, 1000000, 1},
        {"busy@2", true, FaultKind::kBusy, 0x1405, 0, 2},
        {"badname", true, FaultKind::kBadName, 0x1415, 0, 0},
        {"drop", false, {}, 0, 0, 0},
        {"drop:70000", false, {}, 0, 0, 0},
        {"delay:6601", false, {}, 0, 0, 0},
        {"delay:6601:0", false, {}, 0, 0, 0},
        {"split:6517:1", false, {}, 0, 0, 0},
        {"omit:30001", false, {}, 0, 0, 0},
        {"result:30003:0", false, {}, 0, 0, 0},
        {"result:30003:x", false, {}, 0, 0, 0},
        {"update:later", false, {}, 0, 0, 0},
        {"bye:6501@0", false, {}, 0, 0, 0},
        {"explode:1", false, {}, 0, 0, 0},
        {"dropdata", false, {}, 0, 0, 0},
        {"dropdata:0", false, {}, 0, 0, 0},
        {"busy:3", false, {}, 0, 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        // A new plan for each row, so the rule under test is the one at index 0 and a refused row
        // leaves nothing behind for the next.
        FaultPlan plan;
        std::string err;
        ASSERT_EQ(plan.Add(c.text, err), c.ok) << err;
        if (!c.ok) {
            // The message has to quote the rule as it was given, so that somebody passing several
            // --fault options can tell which one was wrong.
            EXPECT_NE(err.find(c.text), std::string::npos);
            continue;
        }
        auto r = plan.rules().at(0);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.command, c.command);
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ(r.limit, c.limit);
    }
}

TEST(Fault, RefuseSessions) {
    // The 20 is the application a front session asks for and "@2" uses the rule up after two
    // refusals, so the third attempt gets a session. The room session asks for another application
    // and does not count against the limit.
    Harness h(TestConfig(), {"refuse:20@2"});
    EXPECT_EQ(h.Front(), 0u);
    EXPECT_EQ(h.Front(), 0u);
    EXPECT_NE(h.Front(), 0u) << "only the first two are refused";
    EXPECT_NE(h.Room(), 0u) << "another application is not affected";
    Harness all(TestConfig(), {"refuse"});
    EXPECT_EQ(all.Front(), 0u);
    EXPECT_EQ(all.Room(), 0u);
}

// Both rules end the session without a reply and remove the connection from the service; they
// differ in the close mode the endpoint sees.
TEST(Fault, DropAndByeEndTheSessionInsteadOfAnswering) {
    struct Case {
        char const* rule;
        CloseMode mode;
    } cases[] = {{"drop:30000", CloseMode::kDrop}, {"bye:30000", CloseMode::kBye}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.rule);
        Harness h(TestConfig(), {c.rule});
        uint32_t f = h.Front();
        h.Feed(f, UserLogin("alice", "alice-pw"));
        EXPECT_EQ(h.Expect(f, {}), "");
        EXPECT_TRUE(h.Endpoint(f).closed);
        EXPECT_EQ(h.Endpoint(f).closeMode, c.mode);
        EXPECT_EQ(h.service.ConnectionCount(), 0u);
    }
    // On the room session: the user who was let in leaves again.
    Harness h(TestConfig(), {"bye:6517"});
    uint32_t a = h.EnterRoom("alice", "alice-pw", 1001);
    EXPECT_TRUE(h.Endpoint(a).closed);
    EXPECT_EQ(h.service.RoomUserCount(1001), 0u);
}

TEST(Fault, SilentFromACommandOrFromTheStart) {
    // The command named in the rule is the first one left unanswered, and the silence lasts: the
    // login before it gets its reply, the 30004 after it gets none.
    Harness h(TestConfig(), {"silent:30002"});
    uint32_t f = h.Front();
    h.Feed(f, UserLogin("alice", "alice-pw"));
    h.Feed(f, kList);
    h.Feed(f,
           "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"1001\"/><RoomNodeID val=\"100\"/><RoomAppID "
           "val=\"11\"/></cmd>");
    EXPECT_EQ(h.Expect(f, {kAliceOk}), "") << "nothing after the list request";
    EXPECT_FALSE(h.Endpoint(f).closed) << "silent, not closed";

    // Command 0 means silence from the start, so even the login is not answered.
    Harness s(TestConfig(), {"silent:0"});
    uint32_t g = s.Front();
    s.Feed(g, UserLogin("alice", "alice-pw"));
    EXPECT_EQ(s.Expect(g, {}), "");
}

TEST(Fault, DelayHoldsTheReplyAndKeepsTheOrder) {
    // Only the login is delayed, yet the list reply must not overtake it. Nothing comes at 499 ms,
    // and at 500 ms both replies come together in the order of their requests; NextDueMs then
    // returns to -1, which means nothing is waiting.
    Harness h(TestConfig(), {"delay:30000:500"});
    uint32_t f = h.Front();
    h.Feed(f, UserLogin("alice", "alice-pw"));
    h.Feed(f, kList);
    EXPECT_EQ(h.Expect(f, {}), "") << "the list reply waits behind the delayed login reply";
    EXPECT_EQ(h.service.NextDueMs(), 500);
    h.Advance(499);
    EXPECT_EQ(h.Expect(f, {}), "");
    h.Advance(1);
    EXPECT_EQ(h.Expect(f, {kAliceOk, "<cmd id=\"30003\">*</cmd>"}), "");
    EXPECT_EQ(h.service.NextDueMs(), -1);
    // Later commands are answered at once again.
    h.Feed(f, kList);
    EXPECT_EQ(h.Expect(f, {"<cmd id=\"30003\">*</cmd>"}), "");
}

TEST(Fault, DelayAcrossTheTickWrap) {
    Harness h(TestConfig(), {"delay:30000:100"});
    // This is 64 below the 32-bit wrap, so a reply due 100 ms later falls at tick 36. A plain "now
    // >= due" would send it at once, since the starting tick is far larger than 36; the check
    // after 99 ms catches that. The tick is set before the session opens, so the whole exchange
    // uses it.
    h.tick = 0xFFFFFFC0u;
    uint32_t f = h.Front();
    h.Feed(f, UserLogin("alice", "alice-pw"));
    h.Advance(99);
    EXPECT_EQ(h.Expect(f, {}), "");
    h.Advance(1);
    EXPECT_EQ(h.Expect(f, {kAliceOk}), "");
}

TEST(Fault, ByeAfterADelayedReplyWaitsForIt) {
    // The closing queues up behind the held reply. If it ran when 30002 arrives, the login reply
    // due at 200 ms would be lost with the session.
    Harness h(TestConfig(), {"delay:30000:200", "bye:30002"});
    uint32_t f = h.Front();
    h.Feed(f, UserLogin("alice", "alice-pw"));
    h.Feed(f, kList);
    EXPECT_FALSE(h.Endpoint(f).closed);
    h.Advance(200);
    EXPECT_EQ(h.Expect(f, {kAliceOk}), "");
    EXPECT_TRUE(h.Endpoint(f).closed);
}

TEST(Fault, SplitUserListOneUserAMessage) {
    // The limit of 3 covers the list requests made while alice and bob enter, plus the one carol
    // sends by hand below.
    Harness h(TestConfig(), {"split:6517@3"});
    h.EnterRoom("alice", "alice-pw", 1001);
    h.EnterRoom("bob", "bob-pw", 1001);
    uint32_t f = h.FrontAccountLogin("carol", "carol-pw", 1001);
    // Carol's front session is closed before she opens the room session, which she enters with the
    // token captured from the front login.
    h.PeerClosed(f);
    uint32_t c = h.Room();
    h.Feed(c, RoomLogin(1001, 1003, "carol", 1, h.Capture("$TOKEN")));
    h.Feed(c, "<cmd id=\"6517\"/>");
    // Two users give two 6602 messages, though the rule's default value is 3: a message holds one
    // user and no empty one is added. Carol is not in her own list.
    EXPECT_EQ(h.Expect(c, {LoginOk("Open", 2, "Carol"), UserList(UserRecord(1001, 3, "alice", "Alice", 1)),
                           UserList(UserRecord(1002, 2, "bob", "Bob", 1))}),
              "");
}

TEST(Fault, OmitAMandatoryField) {
    struct Case {
        char const* rule;
        std::string expected;
    } cases[] = {
        {"omit:30001:LocalNodeID", "<cmd id=\"30001\"><Result val=\"0\"/><LocalUserID val=\"1001\"/></cmd>"},
        {"omit:30001:Result",
         "<cmd id=\"30001\"><LocalNodeID val=\"100\"/><LocalUserID val=\"1001\"/></cmd>"},
    };
    for (auto const& c : cases) {
        Harness h(TestConfig(), {c.rule});
        uint32_t f = h.Front();
        h.Feed(f, UserLogin("alice", "alice-pw"));
        EXPECT_EQ(h.Expect(f, {c.expected}), "") << c.rule;
    }
    // A front room login reply without any server entry.
    Harness h(TestConfig(), {"omit:30005:Server"});
    uint32_t f = h.Front();
    h.Feed(f, UserLogin("bob", "bob-pw"));
    h.Feed(f,
           "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"1001\"/><RoomNodeID val=\"100\"/><RoomAppID "
           "val=\"11\"/></cmd>");
    auto got = h.Take(f);
    // Asserted and not just expected, because the lines below index into the vector. got[0] is the
    // login reply and got[1] the room reply.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].find("<Server>"), std::string::npos);
    EXPECT_NE(got[1].find("<Token val="), std::string::npos);
    // A room login reply without RoomInfo.
    Harness r(TestConfig(), {"omit:6601:RoomInfo"});
    uint32_t a = r.FrontAccountLogin("alice", "alice-pw", 1001);
    r.PeerClosed(a);
    uint32_t ra = r.Room();
    r.Feed(ra, RoomLogin(1001, 1001, "alice", 1, r.Capture("$TOKEN")));
    got = r.Take(ra);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].find("RoomInfo"), std::string::npos);
    EXPECT_NE(got[0].find("<UserInfo>"), std::string::npos);
}

TEST(Fault, ForcedResultCodes) {
    struct Case {
        char const* rule;
        uint16_t reply;
        int code;
    } cases[] = {{"result:30001:5", 30001, 5}, {"result:30003:7", 30003, 7}, {"result:30005:9", 30005, 9}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.rule);
        Harness h(TestConfig(), {c.rule});
        uint32_t f = h.Front();
        h.Feed(f, UserLogin("alice", "alice-pw"));
        // The login is itself the exchange under test here, so it is checked first. The list
        // request that follows proves that the forced code also keeps the user logged out and does
        // not merely change the text.
        if (c.reply == 30001) {
            EXPECT_EQ(h.Expect(f, {Result(30001, c.code)}), "");
            h.Feed(f, kList);
            EXPECT_EQ(h.Expect(f, {Result(30003, kResultNotLoggedIn)}), "")
                << "a refused login logs nobody in";
            continue;
        }
        // Takes the successful login reply off the endpoint, so that the Expect below sees nothing
        // but the reply with the forced code.
        h.Take(f);
        // Rules name the reply while the test has to send the request: 30002 for 30003, 30004 for
        // 30005.
        h.Feed(f, c.reply == 30003
                      ? kList
                      : "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"1001\"/><RoomNodeID val=\"100\"/>"
                        "<RoomAppID val=\"11\"/></cmd>");
        EXPECT_EQ(h.Expect(f, {Result(c.reply, c.code)}), "");
    }
    Harness h(TestConfig(), {"result:6601:4200@1"});
    uint32_t f = h.FrontAccountLogin("bob", "bob-pw", 1001);
    h.PeerClosed(f);
    uint32_t r = h.Room();
    h.Feed(r, RoomLogin(1001, 1002, "bob", 1, h.Capture("$TOKEN")));
    EXPECT_EQ(h.Expect(r, {LoginRefused(4200)}), "");
    // A forced refusal must leave bob outside the room, not just tell him so.
    EXPECT_EQ(h.service.RoomUserCount(1001), 0u);
}

TEST(Fault, ABadRuleMakesTheServiceUnusable) {
    // The delay lacks its milliseconds. Building the service does not throw; the failure is kept
    // in ok() and error(), which the program checks before it serves anything in update-only mode.
    Harness h(TestConfig(), {"delay:6601"});
    EXPECT_FALSE(h.service.ok());
    EXPECT_NE(h.service.error().find("delay:6601"), std::string::npos);
}

}  // namespace
}  // namespace LOCALSERVICE::test
