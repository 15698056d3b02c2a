// The room server's notices and relays: who receives what (the echo rules),
// the chair right, kicking, leaving and closing, and the routing of chat,
// file offers and relayed data by destination.
#include <gtest/gtest.h>

#include "localservice/ServiceResults.h"
#include "localservice/tests/ExpectedTexts.h"
#include "localservice/tests/ServiceHarness.h"

namespace LOCALSERVICE::test {
namespace {

// Alice (chair), bob and carol in the open room, every list taken.
class ThreeInRoom : public ::testing::Test {
protected:
    // Each entry is announced to those already inside, so the three Take calls come after the last
    // one. They discard whatever is waiting, and a test starts with silent sessions. Taking a
    // before carol had entered would leave carol's record in front of the first expected command.
    void SetUp() override {
        a = h.EnterRoom("alice", "alice-pw", 1001);
        b = h.EnterRoom("bob", "bob-pw", 1001);
        c = h.EnterRoom("carol", "carol-pw", 1001);
        h.Take(a);
        h.Take(b);
        h.Take(c);
    }
    // What each of a, b and c receive after `from` sends `text`: empty
    // strings where nothing must arrive.
    void Check(uint32_t from, std::string const& text, std::string const& toA, std::string const& toB,
               std::string const& toC) {
        // One command goes in, then all three sessions are read, the sender's included. Silence is
        // part of the check: an empty string becomes an empty list of expected commands, so an
        // unwanted echo fails the case.
        h.Feed(from, text);
        auto want = [](std::string const& s) {
            return s.empty() ? std::vector<std::string>{} : std::vector<std::string>{s};
        };
        EXPECT_EQ(h.Expect(a, want(toA)), "") << text;
        EXPECT_EQ(h.Expect(b, want(toB)), "") << text;
        EXPECT_EQ(h.Expect(c, want(toC)), "") << text;
    }
    Harness h;
    // These are connection handles, not user ids. In the commands alice, bob and carol are users
    // 1001, 1002 and 1003. The open room's id is 1001 as well, so read a 1001 by its element:
    // UserID names alice, RoomID the room.
    uint32_t a = 0, b = 0, c = 0;
};

struct EchoCase {
    char const* name;
    int from;  // 0 alice, 1 bob, 2 carol
    std::string send;
    std::string toA, toB, toC;
};

// The cases run in order in one room, and what one changes stays for those after it. The chair's
// EnableChat 0 has been sent by the time bob's public chat comes, for example, and the chat is
// still expected at alice and carol: the switch is passed on as a notice and does not hold back
// chat on the server.
TEST_F(ThreeInRoom, EchoRules) {
    std::string chat =
        "<SrcUserID val=\"1002\"/><DstUserID val=\"0\"/><Color val=\"255\"/><Text val=\"hello\"/>"
        "<Font Name=\"Sans\" Width=\"0\" Height=\"-12\" Weight=\"400\" Underline=\"0\" StrikeOut=\"0\" "
        "CharSet=\"0\" Italic=\"0\"/>";
    // Used by two cases. Sent by bob it reaches carol, its addressee 1003; sent by carol it is
    // dropped, as SrcUserID 1002 is not the user of her session.
    std::string priv =
        "<SrcUserID val=\"1002\"/><DstUserID val=\"1003\"/><Color val=\"0\"/><Text val=\"psst\"/>";
    // In this table a notice has the number of its request plus 100, 6509 giving 6609, whereas
    // relayed 6700 commands keep their number. Private talk gains an OptUserID naming the asker. A
    // file offer loses its DstUser list and gains SrcUserID, so carol learns who offers but not
    // who else was offered. Requests that are not permitted or are incomplete get no error reply:
    // all three sessions must stay silent.
    std::vector<EchoCase> cases = {
        {"user state to all, the sender too", 1,
         "<cmd id=\"6509\"><UserID val=\"1002\"/><DataState val=\"2\"/></cmd>",
         "<cmd id=\"6609\"><UserID val=\"1002\"/><DataState val=\"2\"/></cmd>",
         "<cmd id=\"6609\"><UserID val=\"1002\"/><DataState val=\"2\"/></cmd>",
         "<cmd id=\"6609\"><UserID val=\"1002\"/><DataState val=\"2\"/></cmd>"},
        {"private talk gets who asked", 1,
         "<cmd id=\"6509\"><UserID val=\"1002\"/><PrivateTalk><DstUserID val=\"1003\"/><State "
         "val=\"1\"/></PrivateTalk></cmd>",
         "<cmd id=\"6609\"><UserID val=\"1002\"/><PrivateTalk><DstUserID val=\"1003\"/><State val=\"1\"/>"
         "<OptUserID val=\"1002\"/></PrivateTalk></cmd>",
         "<cmd id=\"6609\"><UserID val=\"1002\"/><PrivateTalk><DstUserID val=\"1003\"/><State val=\"1\"/>"
         "<OptUserID val=\"1002\"/></PrivateTalk></cmd>",
         "<cmd id=\"6609\"><UserID val=\"1002\"/><PrivateTalk><DstUserID val=\"1003\"/><State val=\"1\"/>"
         "<OptUserID val=\"1002\"/></PrivateTalk></cmd>"},
        {"the chair mutes another user", 0,
         "<cmd id=\"6509\"><UserID val=\"1003\"/><Audio><ID val=\"0\"/><State val=\"1\"/></Audio></cmd>",
         "<cmd id=\"6609\"><UserID val=\"1003\"/><Audio><ID val=\"0\"/><State val=\"1\"/></Audio></cmd>",
         "<cmd id=\"6609\"><UserID val=\"1003\"/><Audio><ID val=\"0\"/><State val=\"1\"/></Audio></cmd>",
         "<cmd id=\"6609\"><UserID val=\"1003\"/><Audio><ID val=\"0\"/><State val=\"1\"/></Audio></cmd>"},
        {"an attendee cannot change another user", 1,
         "<cmd id=\"6509\"><UserID val=\"1003\"/><EnableChat val=\"0\"/></cmd>", "", "", ""},
        {"room switch to all, the sender too", 0, "<cmd id=\"6510\"><EnableChat val=\"0\"/></cmd>",
         "<cmd id=\"6610\"><EnableChat val=\"0\"/></cmd>", "<cmd id=\"6610\"><EnableChat val=\"0\"/></cmd>",
         "<cmd id=\"6610\"><EnableChat val=\"0\"/></cmd>"},
        {"room switch from an attendee", 2, "<cmd id=\"6510\"><Mode val=\"1\"/></cmd>", "", "", ""},
        {"public chat: not echoed", 1, "<cmd id=\"6512\">" + chat + "</cmd>",
         "<cmd id=\"6612\">" + chat + "</cmd>", "", "<cmd id=\"6612\">" + chat + "</cmd>"},
        {"private chat: only the addressee", 1, "<cmd id=\"6512\">" + priv + "</cmd>", "", "",
         "<cmd id=\"6612\">" + priv + "</cmd>"},
        {"chat in another's name", 2, "<cmd id=\"6512\">" + priv + "</cmd>", "", "", ""},
        {"layout to the others", 0,
         "<cmd id=\"6513\"><Mode val=\"2\"/><Full val=\"0\"/><Video><UserID val=\"1002\"/><MediaID "
         "val=\"0\"/><Pos val=\"1\"/></Video></cmd>",
         "",
         "<cmd id=\"6613\"><Mode val=\"2\"/><Full val=\"0\"/><Video><UserID val=\"1002\"/><MediaID "
         "val=\"0\"/><Pos val=\"1\"/></Video></cmd>",
         "<cmd id=\"6613\"><Mode val=\"2\"/><Full val=\"0\"/><Video><UserID val=\"1002\"/><MediaID "
         "val=\"0\"/><Pos val=\"1\"/></Video></cmd>"},
        {"silent to the others", 0, "<cmd id=\"6514\"/>", "", "<cmd id=\"6614\"/>", "<cmd id=\"6614\"/>"},
        {"caption to all", 0,
         "<cmd id=\"6515\"><Duration val=\"5\"/><Data><Content val=\"Break\"/><RollTime "
         "val=\"3\"/><FontColor val=\"0\"/></Data></cmd>",
         "<cmd id=\"6615\"><Duration val=\"5\"/><Data><Content val=\"Break\"/><RollTime "
         "val=\"3\"/><FontColor val=\"0\"/></Data></cmd>",
         "<cmd id=\"6615\"><Duration val=\"5\"/><Data><Content val=\"Break\"/><RollTime "
         "val=\"3\"/><FontColor val=\"0\"/></Data></cmd>",
         "<cmd id=\"6615\"><Duration val=\"5\"/><Data><Content val=\"Break\"/><RollTime "
         "val=\"3\"/><FontColor val=\"0\"/></Data></cmd>"},
        {"file offer to the listed users, with its sender", 1,
         "<cmd id=\"6516\"><DstUser><UserID val=\"1003\"/></DstUser><FileInfo><Guid "
         "val=\"{0a1b2c3d-0000-4000-8000-000000000001}\"/>"
         "<Name val=\"a.txt\"/><Size val=\"12\"/><CheckCode val=\"7\"/><SrvAppID val=\"30\"/><SrvAddrLink "
         "val=\"TCP:127.0.0.1:9\"/></FileInfo></cmd>",
         "", "",
         "<cmd id=\"6616\"><SrcUserID val=\"1002\"/><FileInfo><Guid "
         "val=\"{0a1b2c3d-0000-4000-8000-000000000001}\"/>"
         "<Name val=\"a.txt\"/><Size val=\"12\"/><CheckCode val=\"7\"/><SrvAppID val=\"30\"/><SrvAddrLink "
         "val=\"TCP:127.0.0.1:9\"/></FileInfo></cmd>"},
        {"display settings to all", 0,
         "<cmd id=\"6522\"><DateTime><Pos val=\"1\"/><Size val=\"2\"/><Color "
         "val=\"3\"/></DateTime><UserName><Pos val=\"4\"/>"
         "<Size val=\"5\"/><Color val=\"6\"/></UserName></cmd>",
         "<cmd id=\"6622\">*</cmd>", "<cmd id=\"6622\">*</cmd>", "<cmd id=\"6622\">*</cmd>"},
        {"watermark room data to the others", 0,
         "<cmd id=\"6519\"><DataItem><ItemID val=\"0\"/><RoomData><msg id=\"6750\"><WaterMarkState "
         "val=\"1\"/>"
         "<Timer val=\"5\"/></msg></RoomData></DataItem></cmd>",
         "", "<cmd id=\"6619\">*</cmd>", "<cmd id=\"6619\">*</cmd>"},
        {"relay to one user", 1,
         "<cmd id=\"6700\"><SrcUserID val=\"1002\"/><DstUserID val=\"1001\"/><msg id=\"6708\"/></cmd>",
         "<cmd id=\"6700\"><SrcUserID val=\"1002\"/><DstUserID val=\"1001\"/><msg id=\"6708\"/></cmd>", "",
         ""},
        {"relay to a list (vote start)", 0,
         "<cmd id=\"6700\"><SrcUserID val=\"1001\"/><DstUserList><UserID val=\"1002\"/><UserID "
         "val=\"1003\"/></DstUserList>"
         "<msg id=\"6739\"><ID val=\"9\"/><Creator val=\"1001\"/><Name val=\"v\"/><Desc val=\"\"/><Dura "
         "val=\"60\"/>"
         "<Remem val=\"0\"/><Item><Type val=\"0\"/><Cont val=\"q\"/><Opt><Text "
         "val=\"yes\"/></Opt></Item></msg></cmd>",
         "", "<cmd id=\"6700\">*</cmd>", "<cmd id=\"6700\">*</cmd>"},
        {"relay to every other user (vote stop)", 0,
         "<cmd id=\"6700\"><SrcUserID val=\"1001\"/><DstUserID val=\"0\"/><msg id=\"6740\"><ID "
         "val=\"9\"/></msg></cmd>",
         "",
         "<cmd id=\"6700\"><SrcUserID val=\"1001\"/><DstUserID val=\"0\"/><msg id=\"6740\"><ID "
         "val=\"9\"/></msg></cmd>",
         "<cmd id=\"6700\"><SrcUserID val=\"1001\"/><DstUserID val=\"0\"/><msg id=\"6740\"><ID "
         "val=\"9\"/></msg></cmd>"},
        {"vote result back to its creator", 2,
         "<cmd id=\"6700\"><SrcUserID val=\"1003\"/><DstUserID val=\"1001\"/><msg id=\"6743\"><ID val=\"9\"/>"
         "<Giveup val=\"0\"/><Ret><Item val=\"0\"/><Sel val=\"0\"/></Ret></msg></cmd>",
         "<cmd id=\"6700\">*</cmd>", "", ""},
        {"relay in another's name", 2,
         "<cmd id=\"6700\"><SrcUserID val=\"1001\"/><DstUserID val=\"1002\"/><msg id=\"6735\"/></cmd>", "",
         "", ""},
        {"relay without msg", 1, "<cmd id=\"6700\"><SrcUserID val=\"1002\"/><DstUserID val=\"1001\"/></cmd>",
         "", "", ""},
        {"mixing question to the asker", 2, "<cmd id=\"6520\"/>", "", "",
         "<cmd id=\"6620\"><Audio><FecType val=\"0\"/><EncoderID val=\"8\"/></Audio><Video><Width "
         "val=\"320\"/>"
         "<Height val=\"240\"/><FrameRate val=\"10\"/><EncoderID val=\"3\"/><EncoderMode val=\"1\"/><Bitrate "
         "val=\"250\"/>"
         "<VBRQuality val=\"80\"/><KeyFrameInterval val=\"10\"/></Video></cmd>"},
    };
    // The order must match EchoCase::from: a case with from 2 is fed on c, carol's connection.
    uint32_t conns[] = {a, b, c};
    for (auto const& k : cases) {
        SCOPED_TRACE(k.name);
        Check(conns[k.from], k.send, k.toA, k.toB, k.toC);
    }
}

// Bob and alice change states while carol is inside; she then leaves and comes back. Her new
// session must learn the present state from three places: the switches from the login reply, the
// users' states from the user list and the mixing from the answer to 6520.
TEST_F(ThreeInRoom, StatesAreKeptForLaterArrivals) {
    h.Feed(b, "<cmd id=\"6509\"><UserID val=\"1002\"/><DataState val=\"2\"/></cmd>");
    // Sent apart from DataState, so that this command could wrongly reset the first. The user list
    // further down expects both values of 2 in bob's record: an element missing from a 6509 leaves
    // that state as it was.
    h.Feed(b, "<cmd id=\"6509\"><UserID val=\"1002\"/><GroupState val=\"2\"/></cmd>");
    h.Feed(
        a,
        "<cmd id=\"6521\"><EnableDefault val=\"0\"/><Audio><FecType val=\"1\"/><EncoderID val=\"4\"/></Audio>"
        "<Video><Width val=\"640\"/><Height val=\"480\"/><FrameRate val=\"15\"/><EncoderID val=\"3\"/>"
        "<EncoderMode val=\"1\"/><Bitrate val=\"500\"/><VBRQuality val=\"70\"/><KeyFrameInterval "
        "val=\"20\"/></Video></cmd>");
    std::string mix =
        "<cmd id=\"6620\"><Audio><FecType val=\"1\"/><EncoderID val=\"4\"/></Audio><Video><Width "
        "val=\"640\"/>"
        "<Height val=\"480\"/><FrameRate val=\"15\"/><EncoderID val=\"3\"/><EncoderMode val=\"1\"/>"
        "<Bitrate val=\"500\"/><VBRQuality val=\"70\"/><KeyFrameInterval val=\"20\"/></Video></cmd>";
    auto got = h.Take(c);
    // Two 6609 notices for bob's states come first, so the mixing is at index 2. The count is an
    // ASSERT because the next check indexes the list.
    ASSERT_EQ(got.size(), 3u);
    std::map<std::string, std::string> cap;
    EXPECT_EQ(MatchCommand(got[2], mix, cap), "") << "a change of the mixing goes to everyone";
    h.Feed(a, "<cmd id=\"6510\"><EnableRecord val=\"1\"/></cmd>");

    h.Feed(c,
           "<cmd id=\"6505\"><UserID val=\"1003\"/><RoomID val=\"1001\"/><RoomSrvNodeID val=\"200\"/></cmd>");
    h.PeerClosed(c);
    uint32_t f = h.FrontAccountLogin("carol", "carol-pw", 1001);
    h.PeerClosed(f);
    uint32_t c2 = h.Room();
    // Three commands bring three replies in the same order: the login reply, the user list once
    // 6517 has come, and the mixing for 6520. The indexes below rely on this.
    h.Feed(c2, RoomLogin(1001, 1003, "carol", 1, h.Capture("$TOKEN")));
    h.Feed(c2, "<cmd id=\"6517\"/>");
    h.Feed(c2, "<cmd id=\"6520\"/>");
    got = h.Take(c2);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(ValueOf(got[0], "EnableRecord"), "1")
        << "the room login reply holds the switches as they are now";
    EXPECT_EQ(MatchCommand(got[1],
                           UserList(UserRecord(1001, 3, "alice", "Alice", 1) +
                                    UserRecord(1002, 2, "bob", "Bob", 1, "", 2, 2)),
                           cap),
              "");
    EXPECT_EQ(MatchCommand(got[2], mix, cap), "");
}

TEST_F(ThreeInRoom, ChairRightByPassword) {
    // A wrong password: refused, nobody else hears of it.
    Check(b, "<cmd id=\"6511\"><ChairRight val=\"1\"/><ChairPwd val=\"guess\"/></cmd>", "",
          "<cmd id=\"6611\"><ChairRight val=\"1\"/><Result val=\"" +
              std::to_string(kResultChairPasswordWrong) + "\"/></cmd>",
          "");
    // The right password: bob becomes chair, alice gives it up.
    h.Feed(b, "<cmd id=\"6511\"><ChairRight val=\"1\"/><ChairPwd val=\"chair-pw\"/></cmd>");
    std::string aliceDown = "<cmd id=\"6609\"><UserID val=\"1001\"/><Right val=\"2\"/></cmd>";
    std::string bobUp = "<cmd id=\"6609\"><UserID val=\"1002\"/><Right val=\"3\"/></cmd>";
    // The order is part of the test: alice's loss reaches bob before his own result, and his gain
    // comes last, so no session sees two chairs at once. The other two get the same pair of
    // notices without the 6611, which is for the asker.
    EXPECT_EQ(
        h.Expect(b, {aliceDown, "<cmd id=\"6611\"><ChairRight val=\"1\"/><Result val=\"0\"/></cmd>", bobUp}),
        "");
    EXPECT_EQ(h.Expect(a, {aliceDown, bobUp}), "");
    EXPECT_EQ(h.Expect(c, {aliceDown, bobUp}), "");
    // Now bob has the chair's powers and alice has not.
    Check(a, "<cmd id=\"6510\"><Mode val=\"1\"/></cmd>", "", "", "");
    // The command alice was just refused works for bob and comes back to him too. The power
    // follows the right held now, not the account that entered as chair.
    Check(b, "<cmd id=\"6510\"><Mode val=\"1\"/></cmd>", "<cmd id=\"6610\"><Mode val=\"1\"/></cmd>",
          "<cmd id=\"6610\"><Mode val=\"1\"/></cmd>", "<cmd id=\"6610\"><Mode val=\"1\"/></cmd>");
    // Giving it up.
    h.Feed(b, "<cmd id=\"6511\"><ChairRight val=\"0\"/><ChairPwd val=\"\"/></cmd>");
    // Giving up needs no password; the field is sent empty. With no other chair to step down
    // first, the result comes ahead of the notice.
    EXPECT_EQ(h.Expect(b, {"<cmd id=\"6611\"><ChairRight val=\"0\"/><Result val=\"0\"/></cmd>",
                           "<cmd id=\"6609\"><UserID val=\"1002\"/><Right val=\"2\"/></cmd>"}),
              "");
    // Just bob's loss is announced. Alice is not made chair again, so from here the room has no
    // chair.
    EXPECT_EQ(h.Expect(a, {"<cmd id=\"6609\"><UserID val=\"1002\"/><Right val=\"2\"/></cmd>"}), "");
    EXPECT_EQ(h.Expect(c, {"<cmd id=\"6609\"><UserID val=\"1002\"/><Right val=\"2\"/></cmd>"}), "");
    Check(b, "<cmd id=\"6510\"><Mode val=\"0\"/></cmd>", "", "", "");
}

// A kick appears in two forms. The kicked user gets 6606, with KickID for herself and UserID for
// the chair who did it, while the others, the chair included, get the 6605 of an ordinary leave.
TEST_F(ThreeInRoom, KickGoesToTheKickedUserOthersSeeALeave) {
    Check(b, "<cmd id=\"6506\"><UserID val=\"1003\"/></cmd>", "", "", "");  // not the chair
    Check(a, "<cmd id=\"6506\"><UserID val=\"1003\"/></cmd>", "<cmd id=\"6605\"><UserID val=\"1003\"/></cmd>",
          "<cmd id=\"6605\"><UserID val=\"1003\"/></cmd>",
          "<cmd id=\"6606\"><KickID val=\"1003\"/><UserID val=\"1001\"/></cmd>");
    // The test has not closed carol's connection, so the fall from 3 to 2 comes from the kick
    // itself. That is also why the next check can still send on c.
    EXPECT_EQ(h.service.RoomUserCount(1001), 2u);
    // The kicked session is out of the room: what it sends goes nowhere.
    Check(c,
          "<cmd id=\"6512\"><SrcUserID val=\"1003\"/><DstUserID val=\"0\"/><Color val=\"0\"/><Text "
          "val=\"x\"/></cmd>",
          "", "", "");
}

// Carol logs out and then closes, and the close must not count as a second leave. Bob closes
// without a logout, so there the closed connection itself has to take him out of the room and tell
// alice.
TEST_F(ThreeInRoom, LeavingByLogoutByeOrBreak) {
    Check(
        c, "<cmd id=\"6505\"><UserID val=\"1003\"/><RoomID val=\"1001\"/><RoomSrvNodeID val=\"200\"/></cmd>",
        "<cmd id=\"6605\"><UserID val=\"1003\"/></cmd>", "<cmd id=\"6605\"><UserID val=\"1003\"/></cmd>", "");
    h.PeerClosed(c);
    EXPECT_EQ(h.Expect(a, {}), "") << "the Bye after the logout announces nothing more";
    h.PeerClosed(b);
    EXPECT_EQ(h.Expect(a, {"<cmd id=\"6605\"><UserID val=\"1002\"/></cmd>"}), "");
    EXPECT_EQ(h.service.RoomUserCount(1001), 1u);
}

// Bob's request fails for lack of the chair right, with no answer. Alice's reaches all three,
// herself included. The notice passes on Reason but not Description: the text "over" is in the
// request and absent from the expected 6607.
TEST_F(ThreeInRoom, CloseRoomTellsEveryoneAndEmptiesIt) {
    Check(b, "<cmd id=\"6507\"><Reason val=\"1\"/><Description val=\"\"/></cmd>", "", "", "");
    Check(a, "<cmd id=\"6507\"><Reason val=\"1\"/><Description val=\"over\"/></cmd>",
          "<cmd id=\"6607\"><Reason val=\"1\"/></cmd>", "<cmd id=\"6607\"><Reason val=\"1\"/></cmd>",
          "<cmd id=\"6607\"><Reason val=\"1\"/></cmd>");
    // None of the three has logged out or closed, so the count shows that closing the room removes
    // its users on the server.
    EXPECT_EQ(h.service.RoomUserCount(1001), 0u);
}

TEST_F(ThreeInRoom, OfflineUsersAndSystemNotices) {
    // Every account may enter the open room; all three are here, so none is offline.
    h.Feed(b, "<cmd id=\"6503\"/>");
    // An empty answer is still an answer: asking when nobody is missing brings a 6603 without User
    // elements.
    EXPECT_EQ(h.Expect(b, {"<cmd id=\"6603\"/>"}), "");
    h.PeerClosed(c);
    h.Take(b);
    h.Feed(b, "<cmd id=\"6503\"/>");
    EXPECT_EQ(
        h.Expect(
            b,
            {"<cmd id=\"6603\"><User><UserID val=\"1003\"/><Right val=\"2\"/><UserLevel val=\"1\"/>"
             "<SeatList val=\"0\"/><Name val=\"carol\"/><DisplayName val=\"Carol\"/><UserNodeID val=\"100\"/>"
             "<DeptID val=\"\"/><Tel val=\"\"/><Mobile val=\"\"/><EMail val=\"\"/><Sex "
             "val=\"0\"/></User></cmd>"}),
        "");
    h.Take(a);
    EXPECT_TRUE(h.service.SendSystemNotice(1001, 1, "Maintenance at noon"));
    std::string notice = "<cmd id=\"6618\"><Type val=\"1\"/><Msg val=\"Maintenance at noon\"/></cmd>";
    EXPECT_EQ(h.Expect(a, {notice}), "");
    EXPECT_EQ(h.Expect(b, {notice}), "");
}

TEST(RoomServer, WelcomeNoticeFollowsTheUserList) {
    ServiceConfig cfg = TestConfig();
    // rooms[0] is the open room, 1001. The text has to be set before the Harness is built from
    // cfg; the ampersand in it makes the test cover escaping too.
    cfg.rooms[0].welcome = "Welcome & enjoy";
    Harness h(cfg);
    uint32_t f = h.FrontAccountLogin("bob", "bob-pw", 1001);
    h.PeerClosed(f);
    uint32_t r = h.Room();
    h.Feed(r, RoomLogin(1001, 1002, "bob", 1, h.Capture("$TOKEN")));
    h.Feed(r, "<cmd id=\"6517\"/>");
    // The notice comes third, after the user list, even though that list is empty. A bare
    // ampersand would make the command malformed XML, so the entity is expected.
    EXPECT_EQ(h.Expect(r, {LoginOk("Open", 2, "Bob"), UserList(),
                           "<cmd id=\"6618\"><Type val=\"1\"/><Msg val=\"Welcome &amp; enjoy\"/></cmd>"}),
              "");
}

TEST(RoomServer, LongUserListsComeInSeveralCommandsEachWithinTheLimit) {
    ServiceConfig cfg = TestConfig();
    // Space is needed for 402 users: 400 guests, bob and carol. Under a smaller limit entries
    // could be refused and the count at the end would fall short.
    cfg.rooms[0].maxUsers = 1000;
    Harness h(cfg);
    // Carol's list holds 401 records, so they outgrow the 65535 bytes allowed for one command once
    // they average 164 bytes. The nickname's fixed part of 34 characters helps them get there;
    // with far fewer guests or a short name the list might not be split.
    constexpr int kGuests = 400;
    for (int i = 0; i < kGuests; ++i) {
        uint32_t f = h.Front();
        h.Feed(f, UserLogin("", "", 0, 2));
        h.Feed(f,
               "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"1001\"/><RoomNodeID val=\"100\"/><RoomAppID "
               "val=\"11\"/></cmd>");
        auto got = h.Take(f);
        ASSERT_EQ(got.size(), 2u);
        h.PeerClosed(f);
        uint32_t r = h.Room();
        // The guests send no 6517, yet carol's list must count them. Logging in is enough to be
        // listed; 6517 governs when a user is announced and receives the list.
        h.Feed(r, RoomLogin(1001, static_cast<uint32_t>(std::stoul(ValueOf(got[1], "RoomUserID"))),
                            "guest-with-a-rather-long-nickname-" + std::to_string(i), 0,
                            ValueOf(got[1], "Token")));
    }
    uint32_t b = h.EnterRoom("bob", "bob-pw", 1001);
    (void)b;
    uint32_t f = h.FrontAccountLogin("carol", "carol-pw", 1001);
    h.PeerClosed(f);
    uint32_t c = h.Room();
    h.Feed(c, RoomLogin(1001, 1003, "carol", 1, h.Capture("$TOKEN")));
    h.Feed(c, "<cmd id=\"6517\"/>");
    auto got = h.Take(c);
    ASSERT_GT(got.size(), 2u) << "one 6601 and more than one 6602";
    size_t users = 0;
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_LE(got[i].size(), 65535u);
        EXPECT_EQ(got[i].rfind("<cmd id=\"6602\">", 0), 0u);
        // The bracket after the word matters: without it the search would also find UserID. The
        // sum over the commands is what tests the split, as a record lost or doubled between one
        // command and the next changes it.
        for (size_t p = got[i].find("<User>"); p != std::string::npos; p = got[i].find("<User>", p + 1))
            ++users;
    }
    EXPECT_EQ(users, static_cast<size_t>(kGuests + 1));
    EXPECT_GT(h.Endpoint(c).compressed, 0) << "long replies travel compressed";
}

}  // namespace
}  // namespace LOCALSERVICE::test
