// Two and three windowless clients (qv-driver in script mode) in one room of
// qv-localservice, each case with a service of its own: what one client
// does, the others see, and the service's log shows what went on the wire.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/E2ERoom.h"

namespace {

using qve2e::Harness;
using qve2e::kAlice;
using qve2e::kBob;
using qve2e::kCarol;
using qve2e::kWait;
using qve2e::LastSession;
using qve2e::LoginSession;
using qve2e::Room;
using qve2e::UserIdOf;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Scenario {
    const char* name;
    std::vector<std::string> faults;
    std::function<void(Room&)> run;
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class InRoomE2E : public qve2e::HarnessTest<Scenario> {
protected:
    void SetUp() override {
        HarnessTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(StartService(GetParam().faults));
    }
};

TEST_P(InRoomE2E, Scenario) {
    Room room(*harness);
    GetParam().run(room);
    // No client prints an account password.
    EXPECT_EQ(harness->AllOutput().find("-1089"), std::string::npos) << harness->Tails();
}

// ---------------------------------------------------------------- scenarios

void JoinAndLeave(Room& r) {
    const auto [a, b] = r.EnterTwo();
    r.See(b, "Main.OnUserEnter(1001,Alice,3)");
    const int c = r.Enter("carol");
    r.See(c, "Main.OnUserEnter(1001,Alice,3)");
    r.See(c, "Main.OnUserEnter(1002,Bob,");
    r.See(a, "Main.OnUserEnter(1003,Carol,");
    r.See(b, "Main.OnUserEnter(1003,Carol,");
    r.Show(a, "users", "driver: users [1001,1002,1003]");
    r.Leave(c);
    r.See(a, "Main.OnUserLeave(1003)");
    r.See(b, "Main.OnUserLeave(1003)");
    r.Show(b, "users", "driver: users [1001,1002]");
    // An account user stays listed while away; a guest who leaves is gone.
    r.Show(a, "user 1003", "driver: user 1003 name=Carol right=2 state=1");
    const int g = r.EnterGuest();
    r.See(g, "Main.OnUserEnter(1001,Alice,3)");
    r.See(g, "Main.OnUserEnter(1002,Bob,");
    r.See(a, "Main.OnUserEnter(100000,Gus,");
    r.See(b, "Main.OnUserEnter(100000,Gus,");
    r.Leave(g);
    r.See(a, "Main.OnUserLeave(100000)");
    r.Show(a, "user 100000", "driver: user 100000 unknown");
    r.Leave(b);
    r.See(a, "Main.OnUserLeave(1002)");
    r.Leave(a);
}

void ChatBothWaysWithoutEcho(Room& r) {
    const auto [a, b, c] = r.EnterThree(true);
    // Public, from alice: bob and carol get it.
    r.DoSeen(a, "chat 0 hello everyone", {b, c}, "Main.OnChatMsg(1001,0,0,hello everyone)");
    // Private both ways between alice and bob; carol never sees them.
    r.Do(b, "chat 1001 just for alice");
    r.See(a, "Main.OnChatMsg(1002,1001,0,just for alice)");
    r.Do(a, "chat 1002 just for bob");
    r.See(b, "Main.OnChatMsg(1001,1002,0,just for bob)");
    // Public, from carol, after everything above reached the server.
    r.Do(c, "chat 0 carol was here");
    r.NotBefore(a, "hello everyone", "Main.OnChatMsg(1003,0,0,carol was here)");
    r.NotBefore(a, "OnChatMsg(1001,1002", "Main.OnChatMsg(1003,0,0,carol was here)");
    r.NotBefore(b, "OnChatMsg(1002,1001", "Main.OnChatMsg(1003,0,0,carol was here)");
    r.Do(b, "chat 0 bob's line");
    r.NotBefore(c, "just for", "Main.OnChatMsg(1002,0,0,bob's line)");
    r.NotBefore(c, "carol was here", "Main.OnChatMsg(1002,0,0,bob's line)");
    // A line that tries to look like another event stays one event.
    r.Do(a, "chat 0 x) \\ y");
    r.See(b, "Main.OnChatMsg(1001,0,0,x) \\\\ y)");
}

// A greeting is said in the room's chat for each who comes in after it was
// set, with the newcomer's name; nobody is greeted on entry of their own.
void GreetingForEachNewcomer(Room& r) {
    const int a = r.Enter("alice");
    r.Do(a, "greet Hello {name}, {name} is welcome!");
    const int b = r.Enter("bob");
    r.See(b, "Main.OnChatMsg(1001,0,0,Hello Bob, Bob is welcome!)");
    r.See(a, "driver: greeted 1002");
    const int c = r.Enter("carol");
    r.See(c, "Main.OnChatMsg(1001,0,0,Hello Carol, Carol is welcome!)");
    // Said to the room: Bob hears Carol's; Carol never heard Bob's.
    r.See(b, "Main.OnChatMsg(1001,0,0,Hello Carol, Carol is welcome!)");
    r.Do(b, "chat 0 hi Carol");
    r.See(c, "Main.OnChatMsg(1002,0,0,hi Carol)");
    r.NotBefore(c, "Hello Bob", "Main.OnChatMsg(1002,0,0,hi Carol)");
}

void UserStatesAndRoomSwitches(Room& r) {
    const auto [a, b] = r.EnterTwo();
    // A user's own state: echoed to everyone, the sender included, and
    // applied to the sender's record from the echo.
    r.DoSeen(b, "state self outmute 1", {b, a}, "Main.OnUserAudioOutMute(1002,1)");
    r.DoSeen(b, "state self data 2", {b, a}, "Main.OnUserDataState(1002,2)");
    r.Show(b, "user self", "driver: user 1002 name=Bob right=2 state=0 data=2 vnc=0 wbmark=0 outmute=1");
    r.Show(a, "user 1002", "driver: user 1002 name=Bob right=2 state=0 data=2 vnc=0 wbmark=0 outmute=1");
    // The chair sets another user's state.
    r.DoSeen(a, "state 1002 enablechat 0", {b, a}, "Main.OnUserEnableChat(1002,0)");
    r.Do(b, "state self name Bobby");
    r.See(a, "Main.OnUserUpdateInfo(1002,Bobby,");
    r.Show(a, "user 1002", "driver: user 1002 name=Bobby");
    // Someone else's state needs the chair: refused, nobody hears of it.
    r.Do(b, "state 1001 outmute 1");
    EXPECT_TRUE(r.h.WaitServiceLog("6509 for another user refused: the sender is not the chair"));
    // Room switches come from the chair and reach everyone.
    r.DoSeen(a, "room chat 0", {a, b}, "Main.OnRoomEnableChat(0)");
    r.NotBefore(a, "OnUserAudioOutMute(1001", "Main.OnRoomEnableChat(0)");
    r.NotBefore(b, "OnUserAudioOutMute(1001", "Main.OnRoomEnableChat(0)");
    r.Show(a, "room-info", "driver: room 1001 mode=0 lock=0 record=0 chat=0 p2pchat=1 pubchat=1");
    r.Show(b, "room-info", "driver: room 1001 mode=0 lock=0 record=0 chat=0");
    r.Do(b, "room mode 1");
    EXPECT_TRUE(r.h.WaitServiceLog("6510 refused: user 1002 is not the chair"));
    r.Do(a, "room pubchat 0");
    r.See(b, "Main.OnRoomEnablePubChat(0)");
    r.NotBefore(b, "OnSetRoomMode(1)", "Main.OnRoomEnablePubChat(0)");
}

void ChairRightByPassword(Room& r) {
    const auto [a, b] = r.EnterTwo();
    r.Do(b, "chair chair-1088");
    r.See(b, "Main.OnReqChairRightRet(1,8460)");
    r.Show(b, "user self", "driver: user 1002 name=Bob right=2");
    r.Do(b, "chair chair-1089");
    r.See(b, "Main.OnReqChairRightRet(1,0)");
    r.See(b, "Main.OnUserRight(1002,3)");
    // The chair moves: alice is an attendee now.
    r.Saw(a, "Main.OnUserRight(1002,3)");
    r.Saw(a, "Main.OnUserRight(1001,2)");
    r.Saw(b, "Main.OnUserRight(1001,2)");
    r.Do(b, "room chat 0");
    r.See(a, "Main.OnRoomEnableChat(0)");
    r.Do(b, "release-chair");
    r.See(b, "Main.OnReqChairRightRet(0,0)");
    r.See(a, "Main.OnUserRight(1002,2)");
    EXPECT_EQ(r.h.AllOutput().find("chair-108"), std::string::npos) << "a chair password was printed";
    EXPECT_EQ(r.h.ServiceLog().find("chair-108"), std::string::npos) << "a chair password was logged";
}

void LayoutCaptionAndSilent(Room& r) {
    const auto [a, b, c] = r.EnterThree();
    r.DoSeen(a, "layout 4 1002:0:1 1003:0:2", {b, c}, "Main.OnWndState(4,0,1,[1002:0:1 1003:0:2],0)");
    r.DoSeen(a, "caption 30 5 255 Break at ten", {b, c}, "Main.OnMeetingCharNotify(Break at ten,5,255)");
    // The caption goes to everyone, the sender included.
    r.See(a, "Main.OnMeetingCharNotify(Break at ten,5,255)");
    r.DoSeen(a, "silent", {b, c}, "Main.OnSilentNotify()");
    r.Do(b, "chat 0 after the silence");
    r.NotBefore(a, "OnWndState", "Main.OnChatMsg(1002,0,0,after the silence)");
    r.NotBefore(a, "OnSilentNotify", "Main.OnChatMsg(1002,0,0,after the silence)");
}

void ParameterRequestsAnswered(Room& r) {
    // Bob has the virtual devices, carol none.
    const auto [a, b, c] = r.EnterThree(false, {"--virtual-devices"});
    r.Do(a, "audio-param-req 1002");
    r.See(a, "Main.OnAudioParamRep(1002,1001,capture=Virtual Microphone,playback=Virtual Speaker)");
    r.Do(a, "video-param-req 1002");
    r.See(a, "Main.OnVideoParamRep(1002,1001,max=720x576,cameras=Virtual Camera)");
    r.Do(a, "camera-param-req 1002");
    r.See(a, "Main.OnCameraParamRep(1002,1001,0:Virtual Camera)");
    // The answers go to the one who asked.
    r.Do(b, "chat 0 answered");
    r.NotBefore(c, "ParamRep", "Main.OnChatMsg(1002,0,0,answered)");
    // Carol's audio device finds no sound server: it answers with no
    // devices; without a camera component there is nothing to answer with.
    r.Do(a, "audio-param-req 1003");
    r.See(a, "Main.OnAudioParamRep(1003,1001,capture=,playback=)");
    r.Do(a, "camera-param-req 1003");
    r.Do(a, "chat 1003 anything?");
    r.See(c, "Main.OnChatMsg(1001,1003,0,anything?)");
    r.Do(c, "chat 1001 nothing");
    r.NotBefore(a, "CameraParamRep(1003", "Main.OnChatMsg(1003,1001,0,nothing)");
}

// The settings window and the status bar through the bridge's media
// wrappers: device names, start, volumes, mutes and levels of the room's
// audio device; a client without a sound server lists no devices but still has
// the device.
void DevicesThroughTheBridge(Room& r) {
    const auto [a, b] = std::array<int, 2>{r.Enter("alice", 1001, {"--virtual-devices"}), r.Enter("bob")};
    r.See(a, "Main.OnUserEnter(1002,Bob,");
    r.h.Send(a, "devices");
    r.See(a, "driver: mic 0 Virtual Microphone");
    r.See(a, "driver: speaker 0 Virtual Speaker");
    r.See(a, "driver: camera 0 Virtual Camera");
    r.See(a, "driver: ok devices");
    r.Show(a, "audio start", "driver: audio start");
    // The virtual devices have no system mixer: the device says so, and
    // nothing is pretended.
    r.Show(a, "volume speaker 35", "driver: volume speaker answer=-2147467259");
    r.h.Send(a, "source add");
    const uint32_t source = Room::NumberIn(r.See(a, "driver: source "), "source ([0-9]+)");
    const std::string id = std::to_string(source);
    r.See(a, "driver: ok source");
    r.Show(a, "source volume " + id + " 40", "driver: source " + id + " volume 40/100");
    r.Show(a, "source remove " + id, "driver: source " + id + " removed answer=0 exists=0");
    r.Show(a, "source remove " + id, "driver: source " + id + " removed answer=-2147467259 exists=0");
    r.Show(a, "levels", "driver: levels mic=");
    r.Show(a, "audio stop", "driver: audio stop");
    r.h.Send(a, "volume loud 3");
    r.See(a, "usage: volume mic|speaker <0-100>");
    r.h.Send(b, "devices");
    r.See(b, "driver: ok devices");
    r.NotBefore(b, "driver: mic", "driver: ok devices");
}

// The sharing tab through the viewer's bridge wrapper: watching the
// service's test sharer, its notification with its code, and the end of
// the view.
void SharedScreenThroughTheBridge(Room& r) {
    const int a = r.Enter("alice");
    r.Show(a, "watch 1004", "driver: watching 1004");
    r.See(a, "Vnc.OnStarted()");
    r.Show(a, "unwatch", "driver: watching nothing");
    const std::string png =
        (fs::temp_directory_path() / ("qv-share-" + std::to_string(getpid()) + ".png")).string();
    r.h.Send(a, "vnc-frame " + png);
    r.See(a, "driver: error vnc-frame: no viewer");
    // Watching again after the stop starts a new view.
    r.Show(a, "watch 1004", "driver: watching 1004");
    r.See(a, "Vnc.OnStarted()");
    r.Show(a, "unwatch", "driver: watching nothing");
}

void VoteWithResultFile(Room& r) {
    const auto [a, b, c] = r.EnterThree();
    r.h.Send(a, "vote-start 1002,1003 1 Lunch|Where to?|Pizza,Sushi,Noodles");
    const uint32_t vote = Room::NumberIn(r.See(a, "driver: vote "), "vote ([0-9]+) started");
    const std::string id = std::to_string(vote);
    r.See(b, "Main.OnStartVote(1001," + id + ",Lunch,1)");
    r.See(c, "Main.OnStartVote(1001," + id + ",Lunch,1)");
    r.Do(b, "vote-answer " + id + " 0:1");
    r.Do(c, "vote-answer " + id + " 0:1+2");
    // The two answers come in either order.
    r.Saw(a, "Main.OnVoteResult(1002," + id + ",0,[0:1])");
    r.Saw(a, "Main.OnVoteResult(1003," + id + ",0,[0:1+2])");
    r.Do(a, "vote-save " + id + " lunch-result.xml");
    const fs::path file = r.h.Home(a) / "Documents" / "lunch-result.xml";
    ASSERT_TRUE(fs::exists(file)) << r.h.Output(a);
    // A well-formed document, checked by a tool of its own.
    const std::string lint = "xmllint --noout '" + file.string() + "' 2>&1";
    EXPECT_EQ(std::system(lint.c_str()), 0) << qve2e::ReadFile(file);
    const std::string xml = qve2e::ReadFile(file);
    EXPECT_NE(xml.find("<Name>Lunch</Name>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Option>Pizza</Option>"), std::string::npos) << xml;
    // Sushi twice, Noodles once: of three choices.
    EXPECT_NE(xml.find("<Result>0(0%)</Result>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Result>2(66%)</Result>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Result>1(33%)</Result>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<VoteUser>Bob, Carol</VoteUser>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<VoteUser>Carol</VoteUser>"), std::string::npos) << xml;
    r.DoSeen(a, "vote-broadcast " + id + " 1002,1003", {b, c},
             "Main.OnBrdVoteResult(1001," + id + ",voted=2,gaveup=0)");
    // A report name that leaves the data folder is refused.
    r.h.Send(a, "vote-save " + id + " ../escape.xml");
    r.See(a, "driver: error vote-save");
    EXPECT_FALSE(fs::exists(r.h.Home(a) / "escape.xml"));
}

void FileOfferDelivered(Room& r) {
    const auto [a, b, c] = r.EnterThree();
    r.h.Send(a, "send-file 1002 minutes.pdf 48213");
    const std::string offered = r.See(a, "driver: file ");
    const std::string guid = offered.substr(std::string("driver: file ").size(), 38);
    r.See(b, "Main.OnSendFileNotify(1001," + guid + ",minutes.pdf,48213,");
    r.Do(a, "chat 0 offered");
    r.NotBefore(c, "OnSendFileNotify", "Main.OnChatMsg(1001,0,0,offered)");
}

void KickOnlyTheKickedLeaves(Room& r) {
    const auto [a, b, c] = r.EnterThree(true);
    // Not the chair: refused by the service.
    r.Do(c, "kick 1002");
    EXPECT_TRUE(r.h.WaitServiceLog("6506 refused: user 1003 is not the chair"));
    r.Do(a, "kick 1002");
    r.See(b, "Main.OnUserKicked(1002)");
    r.See(b, "driver: finished (0): removed from the room");
    EXPECT_EQ(r.h.WaitExit(b), 0);
    r.See(a, "Main.OnUserLeave(1002)");
    r.See(c, "Main.OnUserLeave(1002)");
    r.Do(a, "chat 0 still here");
    r.NotBefore(c, "OnUserKicked", "Main.OnChatMsg(1001,0,0,still here)");
    r.Show(c, "users", "driver: users [1001,1003]");
    // The kicked client closed its sessions without a logout.
    const std::string session = LoginSession(r.h, 1001, kBob);
    ASSERT_FALSE(session.empty());
    EXPECT_EQ(r.h.ServiceLog().find("recv " + session + " 6505"), std::string::npos) << r.h.ServiceLog();
    r.Leave(c);
    r.Leave(a);
}

void CloseRoomEndsEveryone(Room& r) {
    const auto [a, b, c] = r.EnterThree(true);
    r.Do(a, "close-room");
    for (int who : {a, b, c}) {
        r.See(who, "Main.OnCloseRoom(0)");
        r.See(who, "driver: finished (0): the room was closed");
        EXPECT_EQ(r.h.WaitExit(who), 0);
    }
}

void ExitSendsLogoutThenBye(Room& r) {
    const auto [a, b] = r.EnterTwo();
    r.Leave(b);
    r.See(a, "Main.OnUserLeave(1002)");
    // On bob's room session: the logout, then the session's close by the
    // client (Bye), with no broken connection in between.
    ASSERT_TRUE(r.h.WaitServiceLog("room 1001: user 1002 left")) << r.h.ServiceLog();
    const std::string session =
        LastSession(r.h, std::regex("^recv (room#[0-9]+) 6505 .*<UserID val=\"1002\" />"));
    ASSERT_FALSE(session.empty()) << r.h.ServiceLog();
    ASSERT_TRUE(r.h.WaitServiceLog(session + " closed by the peer")) << r.h.ServiceLog();
    const auto log = r.h.ServiceLogLines();
    size_t logout = 0, bye = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind("recv " + session + " 6505 ", 0) == 0) logout = i;
        if (log[i] == session + " closed by the peer") bye = i;
    }
    EXPECT_GT(bye, logout) << r.h.ServiceLog();
    for (size_t i = logout; i < bye; ++i) {
        EXPECT_EQ(log[i].find("lost its connection"), std::string::npos) << log[i];
        EXPECT_EQ(log[i].find("recv " + session), i == logout ? 0u : std::string::npos) << log[i];
    }
    EXPECT_NE(log[logout].find("<RoomID val=\"1001\" />"), std::string::npos) << log[logout];
    r.Leave(a);
}

void LockedRoomChairAdmitsKnocker(Room& r) {
    // The chair enters a locked room at once; bob knocks and waits.
    const int a = r.Enter("alice", 1004);
    const int b = r.h.StartAccount("bob", "bob-1089", 1004);
    r.See(b, "Startup.OnState(4)");
    r.See(a, "Main.OnKnockUserNotify(1002,Bob,1)");
    EXPECT_LT(r.h.IndexOf(b, "driver: in room"), 0);
    r.Do(a, "allow-knock 1002 1");
    EXPECT_TRUE(r.h.WaitEntered(b, 1004, "1002")) << r.h.Tails();
    r.See(b, "Main.OnUserEnter(1001,Alice,3)");
    r.See(a, "Main.OnUserEnter(1002,Bob,");
    r.Do(b, "chat 0 let in");
    r.See(a, "Main.OnChatMsg(1002,0,0,let in)");
    // A second knocker is turned away.
    const int c = r.h.StartAccount("carol", "carol-1089", 1004);
    r.See(c, "Startup.OnState(4)");
    r.See(a, "Main.OnKnockUserNotify(1003,Carol,1)");
    r.Do(a, "allow-knock 1003 0");
    r.See(c, "Startup.OnActionResult(8459)");
    EXPECT_EQ(r.h.WaitExit(c), 1);
    EXPECT_LT(r.h.IndexOf(c, "driver: in room"), 0);
    // Unlocking the room lets in whoever is knocking.
    const int d = r.h.StartAccount("dave", "dave-1089", 1004);
    r.See(a, "Main.OnKnockUserNotify(1004,Dave,1)");
    r.DoSeen(a, "room lock 0", {a, b}, "Main.OnSetRoomLock(0)");
    EXPECT_TRUE(r.h.WaitEntered(d, 1004, "1004")) << r.h.Tails();
    r.See(a, "Main.OnUserEnter(1004,Dave,");
    r.See(b, "Main.OnUserEnter(1004,Dave,");
}

// Bob in group room `g` of room 1001, moved there by alice.
uint32_t IntoGroupRoom(Room& r, int a, int b) {
    r.Do(a, "group-create Breakout");
    const uint32_t group =
        Room::NumberIn(r.See(b, "Main.OnCreateGroupRoomMsg("), "OnCreateGroupRoomMsg\\(([0-9]+):Breakout");
    const std::string g = std::to_string(group);
    r.See(a, "Main.OnCreateGroupRoomMsg(" + g + ":Breakout)");
    r.Do(a, "group-move " + g + " 1002");
    r.See(b, "Main.OnUserEnterGroupRoomRep(1001," + g + ",1)");
    r.See(b, "SwitchGroup.OnActionResult(0)");
    r.See(b, "driver: in group room " + g + " as user 1002");
    r.Ready(group, kBob);
    r.See(a, "Main.OnUserGroupStateMsg(1002,2)");
    return group;
}

void GroupRoomRoundTrip(Room& r) {
    const auto [a, b, c] = r.EnterThree();
    r.Do(a, "group-create Breakout|Quiet corner");
    const uint32_t group = Room::NumberIn(r.See(b, "Main.OnCreateGroupRoomMsg("), "\\(([0-9]+):Breakout,");
    const std::string g = std::to_string(group);
    r.Saw(c, "Main.OnCreateGroupRoomMsg(" + g + ":Breakout,");
    // The chair moves two users; each enters the group room at its own
    // endpoint and finds the other there.
    r.Do(a, "group-move " + g + " 1002,1003");
    for (int who : {b, c}) {
        r.See(who, "Main.OnUserEnterGroupRoomRep(1001," + g + ",1)");
        r.See(who, "SwitchGroup.OnActionResult(0)");
        r.See(who, "driver: in group room " + g + " as user ");
    }
    r.Saw(b, "Group.OnUserEnter(1003,Carol,");
    r.Saw(c, "Group.OnUserEnter(1002,Bob,");
    r.Saw(a, "Main.OnUserGroupStateMsg(1002,2)");
    r.Saw(a, "Main.OnUserGroupStateMsg(1003,2)");
    std::vector<std::string> sessions;
    for (uint32_t user : {kBob, kCarol}) {
        r.Ready(group, user);
        sessions.push_back(LoginSession(r.h, group, user));
        EXPECT_NE(r.h.ServiceLog().find("user " + std::to_string(user) + " entered room " + g),
                  std::string::npos);
    }
    r.Show(b, "users", "driver: users [1002,1003]");
    // Called back: both return to the main room.
    r.Do(a, "group-back 1002,1003");
    for (int who : {b, c}) {
        r.See(who, "Group.OnUserEnterMainRoomRep(1001)");
        r.See(who, "SwitchMain.OnActionResult(0)");
        r.See(who, "driver: back in room 1001 as user ");
    }
    r.Saw(a, "Main.OnUserGroupStateMsg(1002,0)");
    r.Saw(a, "Main.OnUserGroupStateMsg(1003,0)");
    // Each group session ends with a Bye and no logout; the main room's
    // sessions were kept, with no new room login.
    for (size_t i = 0; i < sessions.size(); ++i) {
        EXPECT_TRUE(r.h.WaitServiceLog(sessions[i] + " closed by the peer")) << r.h.ServiceLog();
        EXPECT_EQ(r.h.ServiceLog().find("recv " + sessions[i] + " 6505"), std::string::npos)
            << r.h.ServiceLog();
    }
    const std::string login = "<RoomID val=\"1001\" /><UserID val=\"1002\" />";
    EXPECT_EQ(r.h.ServiceLog().find(login), r.h.ServiceLog().rfind(login)) << "one room login of bob";
    for (int who : {a, b, c}) r.Show(who, "users", "driver: users [1001,1002,1003]");
    r.DoSeen(a, "chat 0 welcome back", {b, c}, "Main.OnChatMsg(1001,0,0,welcome back)");
    r.DoSeen(b, "chat 0 glad to be back", {a, c}, "Main.OnChatMsg(1002,0,0,glad to be back)");
    r.Leave(b);
    r.See(a, "Main.OnUserLeave(1002)");
    r.See(c, "Main.OnUserLeave(1002)");
}

void ExitFromAGroupRoomLeavesBothRooms(Room& r) {
    const auto [a, b] = r.EnterTwo();
    const uint32_t group = IntoGroupRoom(r, a, b);
    const std::string groupSession = LoginSession(r.h, group, kBob);
    const std::string mainSession = LoginSession(r.h, 1001, kBob);
    ASSERT_FALSE(groupSession.empty());
    ASSERT_FALSE(mainSession.empty());
    r.Leave(b);
    r.See(a, "Main.OnUserLeave(1002)");
    // A logout on each of bob's two room sessions, each then closed.
    for (const auto& [session, room] : {std::pair{groupSession, group}, std::pair{mainSession, 1001u}}) {
        EXPECT_TRUE(r.h.WaitServiceLog(session + " closed by the peer")) << r.h.ServiceLog();
        EXPECT_TRUE(std::regex_search(
            r.h.ServiceLog(), std::regex("recv " + session + " 6505 .*<UserID val=\"1002\" /><RoomID val=\"" +
                                         std::to_string(room) + "\" />")))
            << session << " " << room << "\n"
            << r.h.ServiceLog();
    }
    r.Show(a, "users", "driver: users [1001]");
}

void LostRoomSessionReentered(Room& r) {
    const auto [a, b, c] = r.EnterThree(true);
    // The service breaks bob's room connection on his first chat line.
    r.h.Send(b, "chat 0 into the void");
    r.See(b, "Main.OnSessionClosed(");
    r.See(b, "driver: the room session was lost; entering the room again");
    const size_t lost = r.h.Cursor(b);
    EXPECT_GE(r.h.WaitSeen(b, "driver: in room 1001 as user 1002", kWait, lost), 0) << r.h.Output(b);
    r.See(b, "Main.OnUserEnter(1001,Alice,3)");
    r.See(b, "Main.OnUserEnter(1003,Carol,");
    // An account user stays listed while away, so he comes back online.
    r.See(a, "Main.OnUserLeave(1002)");
    r.See(a, "Main.OnUserOnline(1002,Bob,");
    r.See(c, "Main.OnUserLeave(1002)");
    r.See(c, "Main.OnUserOnline(1002,Bob,");
    // One bob in everyone's view, and chat flows both ways.
    for (int who : {a, b, c}) {
        r.Show(who, "users", "driver: users [1001,1002,1003]");
    }
    r.DoSeen(b, "chat 0 back again", {a, c}, "Main.OnChatMsg(1002,0,0,back again)");
    r.Do(a, "chat 1002 good to have you");
    r.See(b, "Main.OnChatMsg(1001,1002,0,good to have you)");
    EXPECT_EQ(r.h.Count(a, "OnChatMsg(1002,0,0,into the void)"), 0);
    EXPECT_NE(r.h.ServiceLog().find("dropped by fault rule drop:6512@1"), std::string::npos);
    r.Leave(b);
    r.See(a, "Main.OnUserLeave(1002)");
}

// A guest (room-number entry) loses the room session and comes back the
// same way; the others see one guest leave and one enter.
void LostRoomSessionOfAGuest(Room& r) {
    const int a = r.Enter("alice");
    const int g = r.EnterGuest();
    r.Ready(1001, 100000);
    r.See(a, "Main.OnUserEnter(100000,Gus,");
    r.h.Send(g, "chat 0 into the void");
    r.See(g, "driver: the room session was lost; entering the room again");
    const size_t lost = r.h.Cursor(g);
    const int back = r.h.WaitSeen(g, "driver: in room 1001 as user ", kWait, lost);
    ASSERT_GE(back, 0) << r.h.Tails();
    r.See(g, "Main.OnUserEnter(1001,Alice,3)");
    r.See(a, "Main.OnUserLeave(100000)");
    const uint32_t again = Room::NumberIn(r.See(a, "Main.OnUserEnter("), "OnUserEnter\\(([0-9]+),Gus,");
    r.Ready(1001, again);
    r.Show(a, "users", "driver: users [1001," + std::to_string(again) + "]");
    r.Do(g, "chat 0 guest again");
    r.See(a, "Main.OnChatMsg(" + std::to_string(again) + ",0,0,guest again)");
    r.Do(a, "chat 0 hello guest");
    r.See(g, "Main.OnChatMsg(1001,0,0,hello guest)");
}

const Scenario kScenarios[] = {
    {"JoinAndLeave", {}, JoinAndLeave},
    {"ChatBothWaysWithoutEcho", {}, ChatBothWaysWithoutEcho},
    {"GreetingForEachNewcomer", {}, GreetingForEachNewcomer},
    {"UserStatesAndRoomSwitches", {}, UserStatesAndRoomSwitches},
    {"ChairRightByPassword", {}, ChairRightByPassword},
    {"LayoutCaptionAndSilent", {}, LayoutCaptionAndSilent},
    {"ParameterRequestsAnswered", {}, ParameterRequestsAnswered},
    {"DevicesThroughTheBridge", {}, DevicesThroughTheBridge},
    {"SharedScreenThroughTheBridge", {}, SharedScreenThroughTheBridge},
    {"VoteWithResultFile", {}, VoteWithResultFile},
    {"FileOfferDelivered", {}, FileOfferDelivered},
    {"KickOnlyTheKickedLeaves", {}, KickOnlyTheKickedLeaves},
    {"CloseRoomEndsEveryone", {}, CloseRoomEndsEveryone},
    {"ExitSendsLogoutThenBye", {}, ExitSendsLogoutThenBye},
    {"LockedRoomChairAdmitsKnocker", {}, LockedRoomChairAdmitsKnocker},
    {"GroupRoomRoundTrip", {}, GroupRoomRoundTrip},
    {"ExitFromAGroupRoomLeavesBothRooms", {}, ExitFromAGroupRoomLeavesBothRooms},
    {"LostRoomSessionReentered", {"drop:6512@1"}, LostRoomSessionReentered},
    {"LostRoomSessionOfAGuest", {"drop:6512@1"}, LostRoomSessionOfAGuest},
};

INSTANTIATE_TEST_SUITE_P(Rooms, InRoomE2E, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
