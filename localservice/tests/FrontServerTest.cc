// The front server on the login session: user login with real checks, the
// room list each user may see, room login with token and server entry.
#include <gtest/gtest.h>

#include "localservice/ServiceResults.h"
#include "localservice/tests/ExpectedTexts.h"
#include "localservice/tests/ServiceHarness.h"

namespace LOCALSERVICE::test {
namespace {

// The name labels a failure; the reply is the whole command text expected, not just its result.
struct LoginCase {
    char const* name;
    std::string request;
    std::string reply;
};

TEST(FrontServer, UserLoginChecksAccountPasswordAndProduct) {
    // A wrong password, another account's password, an empty one and an unknown name share one
    // result, so the answer does not tell whether an account exists. "alice-PW" shows that case
    // counts. The unregistered room-number login needs no password, and even under alice's name it
    // gets ID 100000 and not her 1001.
    std::vector<LoginCase> cases = {
        {"account", UserLogin("alice", "alice-pw"),
         "<cmd id=\"30001\"><Result val=\"0\"/><LocalNodeID val=\"100\"/><LocalUserID val=\"1001\"/></cmd>"},
        {"wrong password", UserLogin("alice", "alice-PW"), Result(30001, kResultBadAccount)},
        {"password of another account", UserLogin("alice", "bob-pw"), Result(30001, kResultBadAccount)},
        {"empty password", UserLogin("bob", ""), Result(30001, kResultBadAccount)},
        {"no such account", UserLogin("mallory", "x"), Result(30001, kResultBadAccount)},
        {"room number, unregistered", UserLogin("alice", "", 0, 2),
         "<cmd id=\"30001\"><Result val=\"0\"/><LocalNodeID val=\"100\"/><LocalUserID "
         "val=\"100000\"/></cmd>"},
        {"room number as an account still checks the password", UserLogin("bob", "nope", 1, 2),
         Result(30001, kResultBadAccount)},
        {"product name instead of product id", UserLogin("alice", "alice-pw", 1, 1, "QVDesktop"),
         Result(30001, kResultUnknownProduct)},
        {"no user type",
         "<cmd id=\"30000\" ver=\"1.2\"><UserLoginType val=\"1\"/><UserName val=\"alice\"/>"
         "<ProductName val=\"QVS001\"/><UserPassword val=\"alice-pw\"/></cmd>",
         Result(30001, kResultBadAccount)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case keeps earlier logins from affecting the user IDs handed out.
        Harness h;
        uint32_t f = h.Front();
        h.Feed(f, c.request);
        // Expect returns an empty text when the replies match, so a failure prints whatever it has
        // to say about the difference.
        EXPECT_EQ(h.Expect(f, {c.reply}), "");
    }
}

// The application and the maximum are the same for all rooms expected here; name, ID and current
// count are what the tests vary.
std::string ListEntry(char const* name, uint32_t id, int current = 0) {
    return "<RoomInfo><Name val=\"" + std::string(name) +
           "\"/><RoomAppID val=\"11\"/><MaxUserCount val=\"100\"/>"
           "<CurUserCount val=\"" +
           std::to_string(current) + "\"/><RoomID val=\"" + std::to_string(id) + "\"/></RoomInfo>";
}

// Alice gets all four rooms. Carol and the guest both miss Team, but for different reasons: she is
// not a member, and the room does not admit room-number logins. Locked is still listed for both.
TEST(FrontServer, RoomListHoldsTheRoomsTheUserMayEnter) {
    std::string head = "<cmd id=\"30003\"><Result val=\"0\"/><RoomNodeID val=\"100\"/><IsTopNode val=\"1\"/>";
    struct Case {
        std::string login;
        std::string list;
    } cases[] = {
        {UserLogin("alice", "alice-pw"), head + ListEntry("Open", 1001) + ListEntry("Board", 1002) +
                                             ListEntry("Team", 1003) + ListEntry("Locked", 1004) + "</cmd>"},
        // Not a member of the team room.
        {UserLogin("carol", "carol-pw"),
         head + ListEntry("Open", 1001) + ListEntry("Board", 1002) + ListEntry("Locked", 1004) + "</cmd>"},
        // Guests see only the rooms that let room-number logins in.
        {UserLogin("", "", 0, 2),
         head + ListEntry("Open", 1001) + ListEntry("Board", 1002) + ListEntry("Locked", 1004) + "</cmd>"},
    };
    for (auto const& c : cases) {
        Harness h;
        uint32_t f = h.Front();
        h.Feed(f, c.login);
        // Drops the login answer, so that the list is the one reply left to compare.
        h.Take(f);
        h.Feed(f, "<cmd id=\"30002\" ver=\"1.2\"><IsGetAllList val=\"1\"/><IsGetRoomDesc val=\"0\"/></cmd>");
        EXPECT_EQ(h.Expect(f, {c.list}), "");
    }
}

TEST(FrontServer, RoomListCountsTheUsersPresent) {
    Harness h;
    // Bob is in the room while carol has just logged in at the front server. The count of 1 for
    // Open shows that a front login alone does not count as presence.
    h.EnterRoom("bob", "bob-pw", 1001);
    uint32_t f = h.Front();
    h.Feed(f, UserLogin("carol", "carol-pw"));
    h.Take(f);
    h.Feed(f, "<cmd id=\"30002\" ver=\"1.2\"><IsGetAllList val=\"1\"/><IsGetRoomDesc val=\"0\"/></cmd>");
    EXPECT_EQ(
        h.Expect(f, {"<cmd id=\"30003\"><Result val=\"0\"/><RoomNodeID val=\"100\"/><IsTopNode val=\"1\"/>" +
                     ListEntry("Open", 1001, 1) + ListEntry("Board", 1002) + ListEntry("Locked", 1004) +
                     "</cmd>"}),
        "");
}

TEST(FrontServer, RoomLoginHandsOutTokenAndRoomServer) {
    Harness h;
    uint32_t f = h.Front();
    h.Feed(f, UserLogin("bob", "bob-pw"));
    h.Take(f);
    h.Feed(f,
           "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"1001\"/><RoomNodeID val=\"100\"/><RoomAppID "
           "val=\"11\"/></cmd>");
    // The token cannot be known beforehand, so $T1 stands in its place and Capture later gives
    // back the text found there. RoomUserID 1002 is bob's account ID, the one he must present to
    // the room server.
    EXPECT_EQ(
        h.Expect(f, {"<cmd id=\"30005\"><Result val=\"0\"/><RoomNodeID val=\"100\"/><RoomID val=\"1001\"/>"
                     "<UserRight val=\"2\"/><RoomVerifyMode val=\"1\"/><RoomUserID val=\"1002\"/>"
                     "<RoomSrvNodeID val=\"200\"/><Token val=\"$T1\"/><Server>"
                     "<SrvAddr val=\"TCP:127.0.0.1:21090\"/><SrvName val=\"RoomServer\"/></Server></cmd>"}),
        "");
    // A second room login gives a new token: tokens are not derived from the
    // user or the room.
    h.Feed(f,
           "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"1001\"/><RoomNodeID val=\"100\"/><RoomAppID "
           "val=\"11\"/></cmd>");
    auto again = h.Take(f);
    ASSERT_EQ(again.size(), 1u);
    std::string t2 = ValueOf(again[0], "Token");
    EXPECT_EQ(t2.size(), 32u);
    EXPECT_NE(t2, h.Capture("$T1"));
}

// A wrong room, node or application, or a missing room ID, all give kResultRoomNotFound.
// kResultNoRight is for a room that exists but is closed to this user, such as 1003 for carol or a
// guest.
TEST(FrontServer, RoomLoginRefusals) {
    struct Case {
        char const* name;
        std::string login;
        // Holds just the elements inside the command; the loop adds the 30004 wrapper.
        std::string request;
        int result;
    } cases[] = {
        {"before a user login", "", "<RoomID val=\"1001\"/><RoomNodeID val=\"100\"/><RoomAppID val=\"11\"/>",
         kResultNotLoggedIn},
        {"no such room", UserLogin("bob", "bob-pw"),
         "<RoomID val=\"9999\"/><RoomNodeID val=\"100\"/><RoomAppID val=\"11\"/>", kResultRoomNotFound},
        {"another node", UserLogin("bob", "bob-pw"),
         "<RoomID val=\"1001\"/><RoomNodeID val=\"101\"/><RoomAppID val=\"11\"/>", kResultRoomNotFound},
        {"another application", UserLogin("bob", "bob-pw"),
         "<RoomID val=\"1001\"/><RoomNodeID val=\"100\"/><RoomAppID val=\"12\"/>", kResultRoomNotFound},
        {"no room id", UserLogin("bob", "bob-pw"), "<RoomNodeID val=\"100\"/><RoomAppID val=\"11\"/>",
         kResultRoomNotFound},
        {"not a member", UserLogin("carol", "carol-pw"),
         "<RoomID val=\"1003\"/><RoomNodeID val=\"100\"/><RoomAppID val=\"11\"/>", kResultNoRight},
        {"guest in a members' room", UserLogin("", "", 0, 2),
         "<RoomID val=\"1003\"/><RoomNodeID val=\"100\"/><RoomAppID val=\"11\"/>", kResultNoRight},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        uint32_t f = h.Front();
        // An empty login means that no user login is sent, which is how the first case reaches the
        // server unknown.
        if (!c.login.empty()) h.Feed(f, c.login);
        h.Take(f);
        h.Feed(f, "<cmd id=\"30004\" ver=\"1.2\">" + c.request + "</cmd>");
        EXPECT_EQ(h.Expect(f, {Result(30005, c.result)}), "");
    }
}

TEST(FrontServer, RoomLogoutWithdrawsTheTokenAndUserLogoutEndsTheLogin) {
    Harness h;
    uint32_t f = h.FrontAccountLogin("bob", "bob-pw", 1001);
    // FrontAccountLogin leaves the token under $TOKEN. It is saved now, while it is still valid,
    // to be tried after the logouts.
    std::string token = h.Capture("$TOKEN");
    h.Feed(f, "<cmd id=\"30008\" ver=\"1.2\"><RoomID val=\"1001\"/><RoomNodeID val=\"100\"/></cmd>");
    EXPECT_EQ(h.Expect(f, {Result(30009, 0)}), "");
    h.Feed(f, "<cmd id=\"30010\"/>");
    EXPECT_EQ(h.Expect(f, {Result(30011, 0)}), "");
    // The connection outlives the user logout: the list request is still answered, but with
    // kResultNotLoggedIn.
    h.Feed(f, "<cmd id=\"30002\" ver=\"1.2\"><IsGetAllList val=\"1\"/><IsGetRoomDesc val=\"0\"/></cmd>");
    EXPECT_EQ(h.Expect(f, {Result(30003, kResultNotLoggedIn)}), "");
    uint32_t r = h.Room();
    // User ID, name and room all fit the token, so the refusal can come from nothing but its
    // withdrawal.
    h.Feed(r, RoomLogin(1001, 1002, "bob", 1, token));
    EXPECT_EQ(h.Expect(r, {LoginRefused(kResultNotAdmitted)}), "");
}

// Application and port have to match as a pair. Application 20 is served on the login port and 11
// on the room and group ports; swapping them, or asking for the unknown application 7, makes
// Connect return 0.
TEST(FrontServer, SessionsGoToTheServerOfTheirApplicationAndPort) {
    Harness h;
    EXPECT_NE(h.Connect(20, Harness::kLoginPort), 0u);
    EXPECT_NE(h.Connect(11, Harness::kRoomPort), 0u);
    EXPECT_NE(h.Connect(11, Harness::kGroupPort), 0u);
    EXPECT_EQ(h.Connect(20, Harness::kRoomPort), 0u);
    EXPECT_EQ(h.Connect(11, Harness::kLoginPort), 0u);
    EXPECT_EQ(h.Connect(7, Harness::kLoginPort), 0u);
}

}  // namespace
}  // namespace LOCALSERVICE::test
