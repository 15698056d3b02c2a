// The two room switches on their own: what each reports, writes and keeps,
// and how a refused or failed group-room entry ends. Also the in-room
// action's return to the main room.
#include <gtest/gtest.h>

#include "meetingcore/inroom/InRoomMsgHandler.h"
#include "meetingcore/inroom/SwitchRoomActions.h"
#include "meetingcore/inroom/tests/InRoomTestSupport.h"

using namespace inroomtest;

namespace {

// Puts the context by hand into the state between leaving the main room and entering the group
// room, so a test can run one switch without the in-room action before it. The callbacks of
// toGroup go through ui into the same log as the session calls, which lets a test compare the
// order across both.
class Switches : public InRoomFixture {
public:
    void SetUp() override {
        InRoomFixture::SetUp();
        // As ReadySwitchGroupRoom leaves it: the main room aside, the group
        // room current with its one server, no users yet.
        context->mainRoom = context->room;
        // The main room's session is moved aside, not closed. Its id has to be copied before
        // mainSession is zeroed; the tests later expect to find it here as 1.
        context->mainRoomSession = context->mainSession;
        context->mainSession = 0;
        // The users are copied with offline, group and local ones included, because the Clear
        // below empties the list they come from.
        std::vector<RoomUserInfo> users;
        context->users.GetUserList(users, USERLIST_WITH_OFFLINE | USERLIST_WITH_GROUP | USERLIST_WITH_LOCAL);
        for (RoomUserInfo& u : users) context->mainUsers.AddUser(u);
        context->mainUsers.SetLocalUserID(kLocal);
        context->users.Clear();
        context->room.dwRoomID = 70;
        context->room.wRoomAppID = 11;
        context->room.strRoomSrvNodeID = "grp-srv";
        context->room.strToken = "gtk";
        context->room.lsService = {RoomServiceInfo{"TCP:127.0.0.1:3000", ""}};
        context->login.strLastUserName = "alice";
        context->login.strLastNickName = "Al";
        context->login.strRoomPassword = "typed";
        context->roomConfig.dwVideoWidth = 640;
        toGroup = std::make_unique<CSwitchGroupRoomAction>(*context, processor);
        toGroup->SetNotify(&ui);
        ForgetSoFar();
    }
    void TearDown() override {
        // The action keeps using the context it was built on, so it has to go before the base
        // fixture takes that down.
        toGroup.reset();
        InRoomFixture::TearDown();
    }
    // Id of the session created last. Call it only after a creation that succeeded, since back()
    // needs at least one entry.
    uint16_t Opened() { return context->sessions.Created().back().id; }
    // A group login reply with the given result. Its VideoWidth of 320 differs on purpose from the
    // 640 set in SetUp, so a test can tell whether the reply overwrote the stored configuration.
    std::string LoginReply(int result) {
        return cmd(6601, f("Result", std::to_string(result)) + "<RoomInfo>" + f("Name", "Breakout") +
                             f("Lock", "1") + "<RoomConfig>" + f("VideoWidth", "320") +
                             "</RoomConfig></RoomInfo><UserInfo>" + f("Right", "2") +
                             f("DisplayName", "Alice") + "</UserInfo>");
    }

    qvtest::RecordingSwitchGroupCallback ui{&log};
    std::unique_ptr<CSwitchGroupRoomAction> toGroup;
};

}  // namespace

// With an account the login carries strLastUserName and UserType 1; with bLoginWithUnRegister set
// it carries strLastNickName and UserType 0. The other fields are the same in both passes.
TEST_F(Switches, GroupRoomEntryLogsInWithTheStartupsNameAndPassword) {
    struct NameCase {
        const char* name;
        int8_t unregistered;
        const char* userName;
        const char* userType;
    };
    for (const NameCase& c :
         {NameCase{"account", 0, "alice", "1"}, NameCase{"room number, no account", 1, "Al", "0"}}) {
        SCOPED_TRACE(c.name);
        context->login.bLoginWithUnRegister = c.unregistered;
        ASSERT_EQ(toGroup->Excute(), 1);
        const uint16_t group = Opened();
        EXPECT_EQ(context->mainSession, group);
        // States 2 and 9 are reported by Excute itself, before the session is up. The login
        // command is written only when the created event arrives.
        EXPECT_EQ(Logged(), Calls({"CreateRoomSession(TCP:127.0.0.1:3000;,11)", "OnState(2)", "OnState(9)"}));
        ServeEvent(SESSION_EVENT_CREATED, group);
        const std::vector<std::string> written = Written();
        ASSERT_EQ(written.size(), 1u);
        const std::string& text = written[0];
        EXPECT_EQ(CommandIds(text), "6501");
        // Each field is looked up separately, so the test does not depend on their order in the
        // command.
        for (const std::string& field :
             {f("RoomSrvNodeID", "grp-srv"), f("RoomID", "70"), f("UserID", "100"), f("UserName", c.userName),
              f("UserType", c.userType), f("Token", "gtk"), f("RoomPassword", "typed")})
            EXPECT_NE(text.find(field), std::string::npos) << field << " in " << text;
        EXPECT_EQ(context->sessions.SentData().back().sessionId, group);
        EXPECT_EQ(Logged(), Calls()) << "no step 3 is reported";
        // Closes this pass's session so that the next one starts without a current session. The
        // Logged call after it throws away what the closing logged, which would otherwise show up
        // in the next comparison.
        context->CloseMainSession();
        Logged();
    }
}

TEST_F(Switches, AcceptedGroupLoginStoresTheRoomAndWaitsForTheMedia) {
    context->videoDevices = 2;
    // Emptied so that the size of 1 checked below can only come from the accepted login.
    context->rooms.clear();
    toGroup->Excute();
    const uint16_t group = Opened();
    ServeEvent(SESSION_EVENT_CREATED, group);
    ForgetSoFar();
    Serve(LoginReply(0), group);
    EXPECT_EQ(Logged(), Calls({"SwitchGroupRoom()"})) << "success only when the media transport answers";
    EXPECT_EQ(context->room.strRoomName, "Breakout");
    EXPECT_EQ(context->room.bRoomLock, 1);
    EXPECT_EQ(context->rooms.size(), 1u);
    EXPECT_EQ(context->roomConfig.dwVideoWidth, 640u) << "the main room's configuration stays";
    // The local user is built from two sources: the user name comes from the stored login, while
    // the display name and the right come from the reply's UserInfo. The two video channels follow
    // from videoDevices being 2.
    RoomUserInfo me = Stored(kLocal);
    EXPECT_EQ(context->users.GetLocalUserID(), kLocal);
    EXPECT_EQ(me.strUserName, "alice");
    EXPECT_EQ(me.strNickName, "Alice");
    EXPECT_EQ(me.bUserRight, 2);
    EXPECT_EQ(me.bEnableWaterMark, 0);
    EXPECT_EQ(me.audioChannel.bHasAudio, 1);
    ASSERT_EQ(me.vclMgr.GetChannelCount(), 2u);
    VideoChannel cam;
    ASSERT_TRUE(me.vclMgr.GetChannel(1, cam));
    EXPECT_EQ(cam.strName, "Cam 1");
    EXPECT_EQ(cam.bHasVideo, 1);

    // A stray media answer of another procedure completes nothing; this
    // procedure's own does.
    InRoomMsgHandler other(nullptr);
    WBASE_NOTIFY stray;
    other.GetAVMPNotify(stray);
    ZARIVUVE::DeliverNotify(stray, 1, 0);
    // The log is read only after the run loop has gone idle, so an empty log means the answer was
    // ignored and not merely still waiting.
    platform::runloop::runUntilIdle();
    EXPECT_EQ(Logged(), Calls());
    ZARIVUVE::DeliverNotify(context->mediaNotify, 0, 0);
    platform::runloop::runUntilIdle();
    EXPECT_EQ(Logged(), Calls({"OnActionResult(0)"}));
    // After success the action must no longer be the processor's callback, so that later room
    // events can go to another receiver.
    toGroup->StartupSuccess();
    EXPECT_EQ(processor->GetConfEventCallback(), nullptr);
}

TEST_F(Switches, WithoutAMediaTransportTheGroupLoginCompletesAtOnce) {
    context->mediaTransport = false;
    toGroup->Excute();
    const uint16_t group = Opened();
    ServeEvent(SESSION_EVENT_CREATED, group);
    ForgetSoFar();
    // Command 6617 arrives before the login reply and only moves the progress to state 4. With no
    // media answer to wait for, OnActionResult(0) then follows SwitchGroupRoom directly.
    Serve(cmd(6617, ""), group);
    Serve(LoginReply(0), group);
    EXPECT_EQ(Logged(), Calls({"OnState(4)", "SwitchGroupRoom()", "OnActionResult(0)"}));
}

// Covers two kinds of refusal. Result 8457 closes just the group session and asks for a password,
// so the user can try again; result 5 ends the entry, closes the login session too and reports the
// code.
TEST_F(Switches, RefusedGroupLogin) {
    WBASE_NOTIFY n = context->sessionNotify;
    context->loginSession =
        context->sessions.CreateSession("TCP:127.0.0.1:1089", SESSIONTYPE_RELIABLE, 20, &n);
    const uint16_t front = context->loginSession;
    toGroup->Excute();
    uint16_t group = Opened();
    ServeEvent(SESSION_EVENT_CREATED, group);
    ForgetSoFar();
    Serve(cmd(6601, f("Result", "8457")), group);
    EXPECT_EQ(Logged(), Calls({"CloseSession(" + std::to_string(group) + ")", "InputRoomPassword()"}));
    EXPECT_EQ(context->mainSession, 0);
    EXPECT_TRUE(Written().empty());

    // The same action is started again after the password request, which shows that the first
    // refusal left it usable.
    toGroup->Excute();
    group = Opened();
    ServeEvent(SESSION_EVENT_CREATED, group);
    // Drops the login command written on the created event, so that the Written check below sees
    // only what the refusal itself sends.
    ForgetSoFar();
    Serve(cmd(6601, f("Result", "5")), group);
    EXPECT_EQ(Logged(), Calls({"CloseSession(" + std::to_string(group) + ")",
                               "CloseSession(" + std::to_string(front) + ")", "OnActionResult(5)"}));
    EXPECT_EQ(Written(), std::vector<std::string>({"<cmd id=\"30008\" ver=\"1.2\">" + f("RoomID", "70") +
                                                   f("RoomNodeID", "node-1") + "</cmd>"}));
    EXPECT_EQ(context->mainRoomSession, 1) << "the main room stays aside";
}

TEST_F(Switches, FailedOrClosedGroupSessionsAreOnlyReported) {
    // Two ways to fail: when creation fails at once, Excute reports no state at all, but when the
    // failure comes later as an event, states 2 and 9 have already been reported.
    context->sessions.FailCreate(true);
    toGroup->Excute();
    EXPECT_EQ(Logged(), Calls({"CreateRoomSession(TCP:127.0.0.1:3000;,11)", "OnSessionCreateFailed()"}));
    context->sessions.FailCreate(false);
    toGroup->Excute();
    const uint16_t group = Opened();
    ServeEvent(SESSION_EVENT_CREATE_FAILED, group);
    ServeEvent(SESSION_EVENT_CLOSED, group);
    EXPECT_EQ(Logged(), Calls({"CreateRoomSession(TCP:127.0.0.1:3000;,11)", "OnState(2)", "OnState(9)",
                               "OnSessionCreateFailed()", "OnSessionClosed()"}));
    EXPECT_EQ(context->mainRoomSession, 1);
    EXPECT_EQ(context->mainUsers.GetUserCount(), 1u) << "nothing of the main room is touched";
    toGroup->CancelStartup();
    EXPECT_EQ(Logged(), Calls()) << "cancelling only detaches";
    EXPECT_EQ(processor->GetConfEventCallback(), nullptr);
}

TEST_F(Switches, ASecondEntryLeavesOneHandler) {
    toGroup->Excute();
    InRoomMsgHandler* first = toGroup->GetMsgHandler();
    ASSERT_NE(first, nullptr);
    // The id is read now because the second Excute replaces the handler. Ids are compared instead
    // of pointers, since a new handler may be given the address of the old one.
    const uint64_t firstID = first->GetRequesterID();
    toGroup->Excute();
    ASSERT_NE(toGroup->GetMsgHandler(), nullptr);
    EXPECT_NE(toGroup->GetMsgHandler()->GetRequesterID(), firstID);
    toGroup->Done();
    EXPECT_EQ(toGroup->GetMsgHandler(), nullptr);
}

TEST_F(Switches, TheHandlerGoesAtShutdownBeforeTheStates) {
    toGroup->Excute();
    ASSERT_NE(toGroup->GetMsgHandler(), nullptr);
    ASSERT_EQ(context->stops.count(toGroup.get()), 1u);
    // Runs the stop function registered under the action's address, as a shutdown would. The
    // handler has to be gone afterwards although the action itself still exists.
    context->stops[toGroup.get()]();
    EXPECT_EQ(toGroup->GetMsgHandler(), nullptr);
    // Destroying the action must also remove its entry from stops, or the map would keep a
    // function for a dead object.
    toGroup.reset();
    EXPECT_TRUE(context->stops.empty()) << "a procedure that is gone is not called at shutdown";
}

TEST_F(Switches, ReturnToTheMainRoom) {
    // As ReadySwitchMainRoom leaves it: the main room current again, the
    // group's users gone.
    context->room = context->mainRoom;
    context->mainSession = 0;
    // A value unlike the 640 of SetUp, so the client configuration read below shows that Excute
    // applied the room configuration as it is now.
    context->roomConfig.dwVideoWidth = 352;
    CSwitchMainRoomAction toMain(*context, processor);
    qvtest::RecordingSwitchMainCallback mainUi(&log);
    toMain.SetNotify(&mainUi);
    // Unlike the group entry, the return creates no session and sends no login, because the main
    // room's session was kept. It puts the local user back into the emptied list and then waits
    // for the media answer.
    ASSERT_EQ(toMain.Excute(), 1);
    EXPECT_EQ(Logged(), Calls({"OnState(10)", "SwitchMainRoom()"}));
    EXPECT_TRUE(Known(kLocal));
    EXPECT_EQ(context->users.GetLocalUserID(), kLocal);
    ClientConfig client;
    context->config.ReadClientConfig(client);
    EXPECT_EQ(client.config.dwVideoWidth, 352u) << "the main room's configuration applies again";
    ZARIVUVE::DeliverNotify(context->mediaNotify, 0, 0);
    platform::runloop::runUntilIdle();
    EXPECT_EQ(Logged(), Calls({"OnActionResult(0)"}));

    context->mediaTransport = false;
    // Emptied again so that the second run starts from the same user list as the first.
    context->users.Clear();
    ASSERT_EQ(toMain.Excute(), 1);
    EXPECT_EQ(Logged(), Calls({"OnState(10)", "SwitchMainRoom()", "OnActionResult(0)"}))
        << "without a media transport the return completes at once";
    // Cancelling the return reports ExitRoom, whereas cancelling the group entry only detaches.
    toMain.CancelStartup();
    EXPECT_EQ(Logged(), Calls({"ExitRoom()"}));
}

// Gives the local user and the main room values that stand out, then checks that SwitchMainRoom
// reports them again, merges the users set aside into the current list and takes back the main
// room's session.
TEST_F(Switches, BackInTheMainRoomTheLocalStatesAreReplayed) {
    RoomUserInfo me;
    context->mainUsers.GetUser(kLocal, me);
    me.audioChannel.bState = 2;
    me.bAudioOutMute = 1;
    me.bDataState = 2;
    me.bEnableChat = 0;
    // GetUser filled a copy, so the changed states count only once they are written back.
    context->mainUsers.ModifyUser(kLocal, me);
    RoomUserInfo seven;
    seven.dwUserID = 7;
    seven.audioChannel.bState = 2;
    context->mainUsers.AddUser(seven);
    RoomUserInfo eight;  // still in a group room
    eight.dwUserID = 8;
    eight.bGroupState = 2;
    context->mainUsers.AddUser(eight);
    context->mainRoom.bEnableRecord = 1;
    context->mainRoom.bRoomLock = 1;
    // The return has put the local user back.
    context->users.SetLocalUserID(kLocal);
    context->users.AddUser(me);
    // Copied after the record and lock flags were set on mainRoom; done earlier, the current room
    // would lack both.
    context->room = context->mainRoom;

    action = std::make_unique<CConfMainAction>(*context);
    action->SetNotify(&notify);
    action->SetEventProcessor(processor);
    // The kept session becomes the current one: mainSession turns from 0 to 1 and mainRoomSession
    // from 1 to 0.
    ASSERT_TRUE(action->SwitchMainRoom());
    EXPECT_EQ(context->mainSession, 1);
    EXPECT_EQ(context->mainRoomSession, 0);
    EXPECT_EQ(processor->GetConfEventCallback(), action.get());
    // The order matters: first the room's settings, then the users, and the local user's own
    // states last, when the receiver already knows who is in the room.
    EXPECT_EQ(Logged(), Calls({"OnSetRoomRecord(1)", "OnSetRoomLock(1)", "OnRoomEnableSendFile(0)",
                               "OnRoomEnableSaveWB(0)", "OnRoomReservePresenterVideo(0)",
                               "StartRecvMedia(7,100)", "OnUserEnter(rec)", "OnUserEnter(rec)",
                               "OnUserAudioState(100,0,2)", "OnUserAudioOutMute(100,1)",
                               "UpdateWBAccessMode()", "OnUserDataState(100,2)", "OnUserEnableChat(100,0)"}));
    // The list set aside is empty after the merge; users 7 and 8 are now found in the current
    // list, although 8 is still in a group room.
    EXPECT_EQ(context->mainUsers.GetUserCount(), 0u);
    EXPECT_EQ(context->audio->softMute, 1);
    // The server is told once that user 100 is back, with GroupState 0.
    EXPECT_EQ(Written(), std::vector<std::string>({cmd(6509, f("UserID", "100") + f("GroupState", "0"))}));
    EXPECT_TRUE(Known(7));
    EXPECT_TRUE(Known(8));
    EXPECT_EQ(Stored(kLocal).bEnableChat, 0);
}
