// The end-to-end sequences a client carries out, command by command: account
// login and entry, room-number login, the room password, the locked room and
// the group room.
#include <gtest/gtest.h>

#include "localservice/ServiceResults.h"
#include "localservice/tests/ExpectedTexts.h"
#include "localservice/tests/ServiceHarness.h"

namespace LOCALSERVICE::test {
namespace {

std::string const kList =
    "<cmd id=\"30002\" ver=\"1.2\"><IsGetAllList val=\"1\" /><IsGetRoomDesc val=\"0\" /></cmd>";
// A client sends this when it is ready for the room. Until then it gets no user list and the
// others do not hear of it.
std::string const kInit = "<cmd id=\"6517\" />";

// The front session's request for a room, answered with a token. It is easily confused with
// RoomLogin, which presents that token to the room server on a second connection.
std::string RoomLoginReq(uint32_t room) {
    return "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"" + std::to_string(room) +
           "\" /><RoomNodeID val=\"100\" /><RoomAppID val=\"11\" /></cmd>";
}

// The expected answer to RoomLoginReq. The callers pass a name with a dollar sign as token, such
// as $ALICE; the received token is kept under it, and Capture hands it out for the room login. The
// server address is fixed, so this fits rooms on the main endpoint.
std::string FrontRoomReply(uint32_t room, int right, uint32_t user, char const* token) {
    return "<cmd id=\"30005\"><Result val=\"0\"/><RoomNodeID val=\"100\"/><RoomID val=\"" +
           std::to_string(room) + "\"/><UserRight val=\"" + std::to_string(right) +
           "\"/><RoomVerifyMode val=\"1\"/><RoomUserID val=\"" + std::to_string(user) +
           "\"/><RoomSrvNodeID val=\"200\"/><Token val=\"" + token +
           "\"/><Server><SrvAddr val=\"TCP:127.0.0.1:21090\"/><SrvName val=\"RoomServer\"/></Server></cmd>";
}

TEST(Sequence, AccountLoginListAndEntry) {
    Harness h;
    // Alice: login, list, room login, then the client closes the front
    // session without logging out.
    uint32_t f = h.Front();
    h.Feed(f, UserLogin("alice", "alice-pw"));
    h.Feed(f, kList);
    h.Feed(f, RoomLoginReq(1001));
    EXPECT_EQ(
        h.Expect(
            f, {"<cmd id=\"30001\"><Result val=\"0\"/><LocalNodeID val=\"100\"/><LocalUserID "
                "val=\"1001\"/></cmd>",
                "<cmd id=\"30003\"><Result val=\"0\"/><RoomNodeID val=\"100\"/><IsTopNode val=\"1\"/>*</cmd>",
                FrontRoomReply(1001, 3, 1001, "$ALICE")}),
        "")
        << "(the list's rooms are checked in FrontServerTest)";
    // The token must outlive the session that obtained it: it is presented on the room connection
    // after this close.
    h.PeerClosed(f);
    EXPECT_FALSE(h.Endpoint(f).closed) << "the service never closes the front session itself";

    uint32_t a = h.Room();
    h.Feed(a, RoomLogin(1001, 1001, "alice", 1, h.Capture("$ALICE")));
    EXPECT_EQ(h.Expect(a, {LoginOk("Open", 3, "Alice")}), "");
    h.Feed(a, kInit);
    EXPECT_EQ(h.Expect(a, {UserList()}), "") << "alice is alone: an empty list";

    // Bob enters; the user list reaches him only after his InitComplete.
    uint32_t fb = h.FrontAccountLogin("bob", "bob-pw", 1001);
    h.PeerClosed(fb);
    uint32_t b = h.Room();
    h.Feed(b, RoomLogin(1001, 1002, "bob", 1, h.Capture("$TOKEN")));
    EXPECT_EQ(h.Expect(b, {LoginOk("Open", 2, "Bob")}), "");
    EXPECT_EQ(h.Expect(a, {}), "") << "not announced before InitComplete";
    h.Feed(b, kInit);
    // Bob reports an audio and a video channel. He gets no copy, as the check on b shows. Alice
    // gets his record first and the channels second, so the user is known before his channels
    // arrive.
    h.Feed(b,
           "<cmd id=\"6508\"><UserID val=\"1002\" /><Audio><Operation val=\"1\" /><ID val=\"0\" />"
           "<Name val=\"mic\" /></Audio><Video><Operation val=\"1\" /><ID val=\"0\" /><Name val=\"cam\" "
           "/></Video></cmd>");
    EXPECT_EQ(h.Expect(b, {UserList(UserRecord(1001, 3, "alice", "Alice", 1))}), "");
    EXPECT_EQ(
        h.Expect(a,
                 {UserList(UserRecord(1002, 2, "bob", "Bob", 1)),
                  "<cmd id=\"6608\"><UserID val=\"1002\"/><Audio><Operation val=\"1\"/><ID val=\"0\"/>"
                  "<Name val=\"mic\"/></Audio><Video><Operation val=\"1\"/><ID val=\"0\"/><Name val=\"cam\"/>"
                  "</Video></cmd>"}),
        "");

    // Carol, entering later, sees both with bob's channels.
    uint32_t c = h.EnterRoom("carol", "carol-pw", 1001);
    (void)c;
    h.Take(a);
    h.Take(b);
    // Carol logs in again while her first room session c is still open. The test closes the front
    // connection but not c, so it is up to the service to end the old one.
    uint32_t fc = h.FrontAccountLogin("carol", "carol-pw", 1001);
    h.PeerClosed(fc);
    uint32_t c2 = h.Room();
    h.Feed(c2, RoomLogin(1001, 1003, "carol", 1, h.Capture("$TOKEN")));
    h.Feed(c2, kInit);
    EXPECT_EQ(
        h.Expect(c2, {LoginOk("Open", 2, "Carol"),
                      UserList(UserRecord(1001, 3, "alice", "Alice", 1) +
                               UserRecord(
                                   1002, 2, "bob", "Bob", 1,
                                   "<Audio><ID val=\"0\"/><Name val=\"mic\"/><State val=\"0\"/></Audio>"
                                   "<Video><ID val=\"0\"/><Name val=\"cam\"/><State val=\"0\"/></Video>"))}),
        "");
    EXPECT_TRUE(h.Endpoint(c).closed) << "carol's first room session is replaced by her second";
    // The others saw carol leave (her first session) and come again.
    EXPECT_EQ(h.Expect(a, {"<cmd id=\"6605\"><UserID val=\"1003\"/></cmd>",
                           UserList(UserRecord(1003, 2, "carol", "Carol", 1))}),
              "");
}

TEST(Sequence, RoomNumberLogin) {
    Harness h;
    // The login window's front login as an unregistered user...
    uint32_t f1 = h.Front();
    // The name of an account without its password gives nothing of that account. The service
    // assigns 100000, the first guest id in a fresh harness, and the room reply further down
    // grants Right 2, not alice's 3.
    h.Feed(f1, UserLogin("alice", "", 0, 2));
    EXPECT_EQ(h.Expect(f1, {"<cmd id=\"30001\"><Result val=\"0\"/><LocalNodeID val=\"100\"/><LocalUserID "
                            "val=\"100000\"/></cmd>"}),
              "");
    // ...then the start-up closes it (Bye, no logout) and logs in again.
    h.PeerClosed(f1);
    uint32_t f2 = h.Front();
    h.Feed(f2, UserLogin("alice", "", 0, 2));
    h.Feed(f2, RoomLoginReq(1001));
    // The second login gets 100001 although the first session is closed, so the guest id is not
    // reused here. The room login must carry this id together with its token.
    EXPECT_EQ(h.Expect(f2, {"<cmd id=\"30001\"><Result val=\"0\"/><LocalNodeID val=\"100\"/><LocalUserID "
                            "val=\"100001\"/></cmd>",
                            FrontRoomReply(1001, 2, 100001, "$GUEST")}),
              "");
    h.PeerClosed(f2);
    uint32_t r = h.Room();
    // The nickname is given here, at the room login. The others see Nick as name and display name,
    // and nothing of the alice used at the front.
    h.Feed(r, RoomLogin(1001, 100001, "Nick", 0, h.Capture("$GUEST")));
    h.Feed(r, kInit);
    EXPECT_EQ(h.Expect(r, {LoginOk("Open", 2, "Nick"), UserList()}), "");
    // Others see the nickname and an unregistered user.
    uint32_t b = h.EnterRoom("bob", "bob-pw", 1001);
    (void)b;
    EXPECT_EQ(h.Expect(r, {UserList(UserRecord(1002, 2, "bob", "Bob", 1))}), "");
    uint32_t fc = h.FrontAccountLogin("carol", "carol-pw", 1001);
    h.PeerClosed(fc);
    uint32_t c = h.Room();
    h.Feed(c, RoomLogin(1001, 1003, "carol", 1, h.Capture("$TOKEN")));
    h.Feed(c, kInit);
    auto got = h.Take(c);
    ASSERT_EQ(got.size(), 2u);
    std::map<std::string, std::string> cap;
    // Nick entered before bob, yet bob's record is expected first, so the list is not in order of
    // entry.
    EXPECT_EQ(
        MatchCommand(
            got[1], UserList(UserRecord(1002, 2, "bob", "Bob", 1) + UserRecord(100001, 2, "Nick", "Nick", 0)),
            cap),
        "");
}

TEST(Sequence, RoomPasswordIsAskedForThenChecked) {
    Harness h;
    // Room 1002 has a password, but the front login succeeds without it and hands out a token: the
    // room server is the one that asks. Mind that 1002 is both the room and bob's user id in the
    // logins below.
    uint32_t f = h.FrontAccountLogin("bob", "bob-pw", 1002);
    h.PeerClosed(f);
    std::string token = h.Capture("$TOKEN");
    // Nothing at all, a part of the password and the wrong case get the same result code, so a
    // client cannot tell a missing password from a wrong one.
    struct Attempt {
        char const* password;
        int result;
    } attempts[] = {{"", kResultRoomPasswordNeeded},
                    {"board", kResultRoomPasswordNeeded},
                    {"BOARD-PW", kResultRoomPasswordNeeded}};
    for (auto const& at : attempts) {
        // Each attempt on a new room session, with the same token: there is
        // no new front room login in between.
        uint32_t r = h.Room();
        // A refusal for the password must not use up the token. If it did, the second attempt
        // would come back as not admitted, and the user would need a new front login for every
        // try.
        h.Feed(r, RoomLogin(1002, 1002, "bob", 1, token, at.password));
        EXPECT_EQ(h.Expect(r, {LoginRefused(at.result)}), "") << at.password;
        h.PeerClosed(r);
    }
    uint32_t r = h.Room();
    h.Feed(r, RoomLogin(1002, 1002, "bob", 1, token, "board-pw"));
    EXPECT_EQ(h.Expect(r, {LoginOk("Board", 2, "Bob")}), "");
    EXPECT_EQ(h.service.RoomUserCount(1002), 1u);
}

TEST(Sequence, RoomLoginChecksTokenUserRoomAndServer) {
    // The expected codes show the order of the checks. Room 1004 with a token for 1001 gives
    // kResultNotAdmitted, while room 4242 with the same token gives kResultRoomNotFound, so the
    // room is looked up first. An existing room asked for under the wrong node or on the wrong
    // endpoint also counts as not found, even with a token that fits.
    struct Case {
        char const* name;
        uint32_t room;
        uint32_t user;
        bool rightToken;
        char const* srvNode;
        uint16_t port;
        int result;
    } cases[] = {
        {"wrong token", 1001, 1002, false, "200", Harness::kRoomPort, kResultNotAdmitted},
        {"another user's id", 1001, 1003, true, "200", Harness::kRoomPort, kResultNotAdmitted},
        {"a room the token is not for", 1004, 1002, true, "200", Harness::kRoomPort, kResultNotAdmitted},
        {"no such room", 4242, 1002, true, "200", Harness::kRoomPort, kResultRoomNotFound},
        {"another room server node", 1001, 1002, true, "201", Harness::kRoomPort, kResultRoomNotFound},
        {"the group-room endpoint", 1001, 1002, true, "200", Harness::kGroupPort, kResultRoomNotFound},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.FrontAccountLogin("bob", "bob-pw", 1001);
        std::string token = c.rightToken ? h.Capture("$TOKEN") : std::string(32, '0');
        uint32_t r = h.Room(c.port);
        h.Feed(r, RoomLogin(c.room, c.user, "bob", 1, token, "", c.srvNode));
        EXPECT_EQ(h.Expect(r, {LoginRefused(c.result)}), "");
    }
    // A token serves one entry only.
    Harness h;
    h.FrontAccountLogin("bob", "bob-pw", 1001);
    std::string token = h.Capture("$TOKEN");
    uint32_t r1 = h.Room();
    h.Feed(r1, RoomLogin(1001, 1002, "bob", 1, token));
    EXPECT_EQ(h.Expect(r1, {LoginOk("Open", 2, "Bob")}), "");
    uint32_t r2 = h.Room();
    // Same user, same room, first session still open: the used token is what fails. With a fresh
    // one this would be the replacement seen in AccountLoginListAndEntry.
    h.Feed(r2, RoomLogin(1001, 1002, "bob", 1, token));
    EXPECT_EQ(h.Expect(r2, {LoginRefused(kResultNotAdmitted)}), "");
}

// What the chair is told about a user at the door: online is 1 when the user begins to wait and 0
// when the user goes away before an answer.
std::string Knock(uint32_t user, char const* name, int online) {
    return "<cmd id=\"6604\"><UserID val=\"" + std::to_string(user) + "\"/><DisplayName val=\"" + name +
           "\"/><Online val=\"" + std::to_string(online) + "\"/></cmd>";
}

TEST(Sequence, LockedRoomLetsInWhomTheChairAdmits) {
    Harness h;
    // Alice enters as chair: the lock does not hold her back.
    uint32_t a = h.EnterRoom("alice", "alice-pw", 1004);
    ASSERT_EQ(h.service.RoomUserCount(1004), 1u);

    // Goes as far as the room login and stops there; no 6517 is sent, because the user is not yet
    // admitted. Id and token are read right after the front login, before another user's login can
    // replace them. The open connection is returned for the caller to watch.
    auto knockAt = [&](char const* user, char const* pw) {
        uint32_t f = h.FrontAccountLogin(user, pw, 1004);
        h.PeerClosed(f);
        uint32_t r = h.Room();
        h.Feed(r, RoomLogin(1004, static_cast<uint32_t>(std::stoul(h.Capture("$UID"))), user, 1,
                            h.Capture("$TOKEN")));
        return r;
    };
    uint32_t b = knockAt("bob", "bob-pw");
    EXPECT_EQ(h.Expect(b, {"<cmd id=\"6617\"/>"}), "");
    EXPECT_EQ(h.Expect(a, {Knock(1002, "Bob", 1)}), "");
    EXPECT_EQ(h.service.RoomUserCount(1004), 1u) << "a knocking user is not in the room";

    h.Feed(a, "<cmd id=\"6504\"><UserID val=\"1002\" /><Allow val=\"1\" /></cmd>");
    // The held login is completed on the same connection. Bob sends nothing more for it: the reply
    // to his RoomLogin has just come late, and 6517 follows as in an open room.
    EXPECT_EQ(h.Expect(b, {LoginOk("Locked", 2, "Bob", 1)}), "");
    h.Feed(b, kInit);
    EXPECT_EQ(h.Expect(b, {UserList(UserRecord(1001, 3, "alice", "Alice", 1))}), "");
    EXPECT_EQ(h.Expect(a, {UserList(UserRecord(1002, 2, "bob", "Bob", 1))}), "");

    // Carol is refused; the refusal is a failed room login.
    uint32_t c = knockAt("carol", "carol-pw");
    EXPECT_EQ(h.Expect(a, {Knock(1003, "Carol", 1)}), "");
    // Bob is inside but an attendee, so his Allow is ignored without an answer. Carol goes on
    // waiting and is still there for alice to refuse.
    h.Feed(b, "<cmd id=\"6504\"><UserID val=\"1003\" /><Allow val=\"1\" /></cmd>");
    EXPECT_EQ(h.Expect(c, {"<cmd id=\"6617\"/>"}), "") << "only the chair admits";
    h.Feed(a, "<cmd id=\"6504\"><UserID val=\"1003\" /><Allow val=\"0\" /></cmd>");
    EXPECT_EQ(h.Expect(c, {LoginRefused(kResultKnockRefused)}), "");
    EXPECT_EQ(h.service.RoomUserCount(1004), 2u);
}

TEST(Sequence, KnockingEndsWhenTheKnockerGoesOrTheRoomOpens) {
    Harness h;
    uint32_t a = h.EnterRoom("alice", "alice-pw", 1001);
    uint32_t b = h.EnterRoom("bob", "bob-pw", 1001);
    h.Take(a);
    // The chair locks the room; the switch comes back to everyone.
    h.Feed(a, "<cmd id=\"6510\"><Lock val=\"1\" /></cmd>");
    EXPECT_EQ(h.Expect(a, {"<cmd id=\"6610\"><Lock val=\"1\"/></cmd>"}), "");
    EXPECT_EQ(h.Expect(b, {"<cmd id=\"6610\"><Lock val=\"1\"/></cmd>"}), "");

    uint32_t f = h.FrontAccountLogin("carol", "carol-pw", 1001);
    h.PeerClosed(f);
    uint32_t c = h.Room();
    h.Feed(c, RoomLogin(1001, 1003, "carol", 1, h.Capture("$TOKEN")));
    EXPECT_EQ(h.Expect(c, {"<cmd id=\"6617\"/>"}), "");
    EXPECT_EQ(h.Expect(a, {Knock(1003, "Carol", 1)}), "");
    EXPECT_EQ(h.Expect(b, {}), "") << "only the chair hears the knock";
    // Carol gives up: the chair learns she is gone.
    h.PeerClosed(c);
    EXPECT_EQ(h.Expect(a, {Knock(1003, "Carol", 0)}), "");

    // A guest knocks; unlocking the room lets the waiting user in.
    uint32_t g = h.Front();
    h.Feed(g, UserLogin("", "", 0, 2));
    h.Feed(g, RoomLoginReq(1001));
    auto front = h.Take(g);
    ASSERT_EQ(front.size(), 2u);
    uint32_t gr = h.Room();
    // 100000 is the first guest id of this service; the three account logins before it did not use
    // any up.
    h.Feed(gr, RoomLogin(1001, 100000, "Visitor", 0, ValueOf(front[1], "Token")));
    EXPECT_EQ(h.Expect(gr, {"<cmd id=\"6617\"/>"}), "");
    h.Take(a);
    h.Feed(a, "<cmd id=\"6510\"><Lock val=\"0\" /></cmd>");
    EXPECT_EQ(h.Expect(gr, {LoginOk("Open", 2, "Visitor", 0)}), "");
    // Alice, bob and the guest, who counts from the login reply on, without a 6517. Carol left
    // while waiting and is not counted.
    EXPECT_EQ(h.service.RoomUserCount(1001), 3u);
}

TEST(Sequence, GroupRoomOnItsOwnEndpointWithItsOwnToken) {
    Harness h;
    uint32_t a = h.EnterRoom("alice", "alice-pw", 1001);
    uint32_t b = h.EnterRoom("bob", "bob-pw", 1001);
    h.Take(a);

    // Bob is named as a member already, but creating the room moves nobody. Alice and bob get just
    // the announcement, and the move is a separate 6524 below.
    h.Feed(a,
           "<cmd id=\"6523\"><RoomInfo><Theme val=\"Design\" /><MaxUserCount val=\"10\" /><EnableJoin "
           "val=\"1\" />"
           "<EnableLeave val=\"1\" /><User><ID val=\"1002\" /><Right val=\"2\" /></User></RoomInfo></cmd>");
    std::string created =
        "<cmd id=\"6623\"><RoomInfo><RoomID val=\"$GID\"/><Theme val=\"Design\"/>"
        "<Creator val=\"1001\"/><Duration val=\"0\"/><EnableJoin val=\"1\"/><EnableLeave val=\"1\"/>"
        "<MaxUserCount val=\"10\"/></RoomInfo></cmd>";
    EXPECT_EQ(h.Expect(a, {created}), "");
    EXPECT_EQ(h.Expect(b, {created}), "");
    std::string gid = h.Capture("$GID");

    h.Feed(a, "<cmd id=\"6524\"><RoomID val=\"" + gid +
                  "\" /><User><ID val=\"1002\" /><Right val=\"2\" /></User></cmd>");
    // The move gives bob what he needs to enter by himself: a node name made of 200 and the
    // group's id, 200-7 for a group 7, a token for the group, and the address of the second
    // endpoint, port 21091 where the main rooms have 21090.
    EXPECT_EQ(
        h.Expect(
            b,
            {"<cmd id=\"6624\"><SrcUserID val=\"1001\"/><RoomID val=\"" + gid +
             "\"/><Theme val=\"Design\"/><Creator val=\"1001\"/><RoomSrvNodeID val=\"200-" + gid +
             "\"/><Right val=\"2\"/><Token val=\"$GTOKEN\"/><SrvAddr val=\"TCP:127.0.0.1:21091\"/></cmd>"}),
        "");
    EXPECT_EQ(h.Expect(a, {}), "") << "the move goes to the moved user only";

    // Bob marks himself as in a group room on the main session and keeps it.
    h.Feed(b, "<cmd id=\"6509\"><UserID val=\"1002\" /><GroupState val=\"2\" /></cmd>");
    std::string inGroup = "<cmd id=\"6609\"><UserID val=\"1002\"/><GroupState val=\"2\"/></cmd>";
    EXPECT_EQ(h.Expect(a, {inGroup}), "");
    EXPECT_EQ(h.Expect(b, {inGroup}), "");

    std::string gtoken = h.Capture("$GTOKEN");
    uint32_t groupId = static_cast<uint32_t>(std::stoul(gid));
    // The group token is good only at the group's own endpoint and node.
    uint32_t wrong = h.Room(Harness::kRoomPort);
    // Token, id and node are right and just the endpoint is wrong. The refusal does not spend the
    // token: the login on kGroupPort uses it next.
    h.Feed(wrong, RoomLogin(groupId, 1002, "bob", 1, gtoken, "", "200-" + gid));
    EXPECT_EQ(h.Expect(wrong, {LoginRefused(kResultRoomNotFound)}), "");

    uint32_t g = h.Room(Harness::kGroupPort);
    h.Feed(g, RoomLogin(groupId, 1002, "bob", 1, gtoken, "", "200-" + gid));
    h.Feed(g, kInit);
    EXPECT_EQ(h.Expect(g, {LoginOk("Design", 2, "Bob", 0, "200-" + gid), UserList()}), "");
    EXPECT_EQ(h.service.RoomUserCount(groupId), 1u);
    EXPECT_EQ(h.service.RoomUserCount(1001), 2u) << "bob stays in the main room";

    // Chat in the group room stays there.
    h.Feed(g,
           "<cmd id=\"6512\"><SrcUserID val=\"1002\" /><DstUserID val=\"0\" /><Color val=\"0\" /><Text "
           "val=\"hi\" /></cmd>");
    // Bob's own main session must not hear the chat either. That is covered further down, where b
    // is expected to have received nothing.
    EXPECT_EQ(h.Expect(a, {}), "");

    // Back: the chair calls bob back, on his group session; bob closes it
    // (no logout) and clears his group state on the main session.
    h.Feed(a, "<cmd id=\"6526\"><UserID val=\"1002\" /></cmd>");
    // The request names bob by user id alone, and the service picks his group session to tell. The
    // main session stays silent, since the group connection is the one he has to close.
    EXPECT_EQ(h.Expect(g, {"<cmd id=\"6626\"><SrcUserID val=\"1001\"/></cmd>"}), "");
    EXPECT_EQ(h.Expect(b, {}), "");
    h.PeerClosed(g);
    EXPECT_EQ(h.service.RoomUserCount(groupId), 0u);
    h.Feed(b, "<cmd id=\"6509\"><UserID val=\"1002\" /><GroupState val=\"0\" /></cmd>");
    EXPECT_EQ(h.Expect(a, {"<cmd id=\"6609\"><UserID val=\"1002\"/><GroupState val=\"0\"/></cmd>"}), "");

    // Closing the group room tells everyone.
    h.Take(b);
    h.Feed(a, "<cmd id=\"6525\"><RoomID val=\"" + gid + "\" /></cmd>");
    std::string closedMsg = "<cmd id=\"6625\"><RoomID val=\"" + gid + "\"/></cmd>";
    EXPECT_EQ(h.Expect(a, {closedMsg}), "");
    EXPECT_EQ(h.Expect(b, {closedMsg}), "");
    uint32_t late = h.Room(Harness::kGroupPort);
    // This token was already used, but the answer is kResultRoomNotFound, not kResultNotAdmitted:
    // the closed room is missed before the token is looked at.
    h.Feed(late, RoomLogin(groupId, 1002, "bob", 1, gtoken, "", "200-" + gid));
    EXPECT_EQ(h.Expect(late, {LoginRefused(kResultRoomNotFound)}), "");
}

TEST(Sequence, OnlyTheChairRunsGroupRooms) {
    Harness h;
    uint32_t a = h.EnterRoom("alice", "alice-pw", 1001);
    uint32_t b = h.EnterRoom("bob", "bob-pw", 1001);
    h.Take(a);
    h.Feed(b,
           "<cmd id=\"6523\"><RoomInfo><Theme val=\"X\" /><MaxUserCount val=\"5\" /><EnableJoin val=\"0\" />"
           "<EnableLeave val=\"1\" /></RoomInfo></cmd>");
    EXPECT_EQ(h.Expect(a, {}), "");
    EXPECT_EQ(h.Expect(b, {}), "");
    // A group room closed to joining: bob cannot move himself in.
    h.Feed(a,
           "<cmd id=\"6523\"><RoomInfo><Theme val=\"X\" /><MaxUserCount val=\"5\" /><EnableJoin val=\"0\" />"
           "<EnableLeave val=\"1\" /></RoomInfo></cmd>");
    // The notice comes to bob although the request lists no users: group rooms are announced to
    // the whole main room. His copy supplies the id for the forbidden commands below.
    auto created = h.Take(b);
    ASSERT_EQ(created.size(), 1u);
    std::string gid = ValueOf(created[0], "RoomID");
    h.Take(a);
    h.Feed(b, "<cmd id=\"6524\"><RoomID val=\"" + gid +
                  "\" /><User><ID val=\"1002\" /><Right val=\"2\" /></User></cmd>");
    EXPECT_EQ(h.Expect(b, {}), "");
    h.Feed(b, "<cmd id=\"6525\"><RoomID val=\"" + gid + "\" /></cmd>");
    // Closing the group room would bring a 6625 to alice, so her silence shows that bob's request
    // had no effect.
    EXPECT_EQ(h.Expect(a, {}), "");
}

}  // namespace
}  // namespace LOCALSERVICE::test
