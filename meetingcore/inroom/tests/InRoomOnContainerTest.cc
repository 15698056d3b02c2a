// The in-room procedures on the real data container, driven through the
// state objects as the bridge drives them: component doubles stand for the
// devices and the media transport (the audio device records its playback
// sources), the session manager double for the servers.
#include <gtest/gtest.h>

#include "meetingcore/container/tests/ContainerFixture.h"
#include "meetingcore/inroom/ContainerRoomContext.h"
#include "meetingcore/inroom/IConfMainAction.h"
#include "meetingcore/state/ConfStates.h"

using qvtest::Cmd;
using qvtest::ContainerFixture;
using qvtest::Field;
using Texts = std::vector<std::string>;

namespace {

// The local user's id on both fixtures' servers; members 7, 8 and 9 are the others. Playback
// sources are expected for those others only.
constexpr uint32_t kLocal = 42;

// Builds one user of a 6602 list with a single audio channel. The tests use audio state 2 for a
// member who is heard and so needs a playback source, and 0 for one who is not.
std::string Member(uint32_t id, int audioState) {
    return "<User>" + Field("UserID", std::to_string(id)) + Field("Right", "1") + Field("UserLevel", "0") +
           Field("Name", "u" + std::to_string(id)) + Field("DisplayName", "U" + std::to_string(id)) +
           Field("DataState", "0") + Field("VNCState", "0") + Field("UserNodeID", "un") + "<Audio>" +
           Field("ID", "0") + Field("Name", "mic") + Field("State", std::to_string(audioState)) +
           "</Audio></User>";
}

// Starts the tests inside a signed-in client: both sessions, the room data and the local user are
// set by hand, as a finished start-up would leave them, so that only the in-room procedures are
// under test. FromStartup below covers the hand-over itself.
class InRoomOnContainer : public ContainerFixture {
protected:
    void SetUp() override {
        ContainerFixture::SetUp();
        inroom::InstallInRoomProcedures(*container);
        ASSERT_TRUE(container->CreateComponent());
        WBASE_NOTIFY notify{};
        // Both sessions get the container's own notify, so events injected by the tests take the
        // real path through its session handler.
        container->m_pSessionMsgHandler->GetSessionNotify(notify);
        front = Sessions().CreateSession("TCP:127.0.0.1:1089", SESSIONTYPE_RELIABLE, 20, &notify);
        room = Sessions().CreateSession("TCP:127.0.0.1:2000", SESSIONTYPE_RELIABLE, 11, &notify);
        container->m_wLoginSessionID = front;
        container->m_wMainSessionID = room;
        // The writer keeps its own session id beside m_wMainSessionID. Both must name the room
        // session, or commands would go elsewhere than SentOn(room) looks.
        container->m_ConfMsgProcessor.SetSessionID(room);
        RoomInfo& cur = container->m_CurRoomInfo;
        cur.dwRoomID = 1001;
        cur.dwRoomUserID = kLocal;
        cur.wRoomAppID = 11;
        cur.strRoomNodeID = "rn";
        cur.strRoomSrvNodeID = "main-srv";
        cur.bEnableChat = cur.bEnableP2PChat = cur.bEnablePubChat = 1;
        container->m_LoginParamCache.strLastUserName = "alice";
        container->m_LoginParamCache.strLastNickName = "Al";
        RoomUserInfo self;
        self.dwUserID = kLocal;
        // With audio on the local user the entry writes 6508 after 6517, which the lists of sent
        // commands below count on.
        self.audioChannel.bHasAudio = 1;
        self.audioChannel.nOperation = 1;
        container->m_UserManager.SetLocalUserID(kLocal);
        container->m_UserManager.AddUser(self);
        mainState = State<MainRoomConfState>(ConfState_MainRoom);
        ASSERT_NE(mainState, nullptr);
        mainState->SetCallBack(&mainRoom);
    }

    void EnterMainRoom() {
        // The state before the room is set first, so that the main room is entered by a change of
        // state as in the client. The start finishes on the run loop, hence the wait before the
        // action is looked up.
        container->m_pStateController->setCurState(ConfState_StartupRoom);
        mainState->StartMainMeetingRoom();
        qvtest::rl::runUntilIdle();
        ASSERT_NE(mainState->GetAction(), nullptr);
    }

    int Count(const std::string& call) const { return static_cast<int>(log.Count(call)); }
    // Counting by prefix ignores the arguments, so adds and removes can be compared without
    // knowing the source ids.
    int CountPrefix(const char* prefix) const { return static_cast<int>(Calls({prefix}).size()); }
    // The calls with the prefix logged after the mark.
    Texts Since(size_t mark, const char* prefix) const {
        Texts out;
        // The mark is an index into the log, and rfind with position 0 matches only at the start
        // of an entry. With the prefix "On" it thus collects every callback whose name begins so.
        for (size_t i = mark; i < log.Calls().size(); ++i)
            if (log.Calls()[i].rfind(prefix, 0) == 0) out.push_back(log.Calls()[i]);
        return out;
    }
    size_t Mark() const { return log.Calls().size(); }

    uint16_t front = 0;
    uint16_t room = 0;
    MainRoomConfState* mainState = nullptr;
    // Writes into the same log as the component doubles, so callbacks and device calls can be
    // looked up in one sequence.
    qvtest::RecordingMainRoomCallback mainRoom{&log};
};

}  // namespace

// Each round lets 7 and 8 arrive, repeats and changes their audio, then lets both leave. Whatever
// the order of events, a source taken from the device must be given back exactly once.
TEST_F(InRoomOnContainer, PlaybackSourcesOfTheAudioDeviceBalance) {
    EnterMainRoom();
    EXPECT_EQ(SentOn(room), Texts({"6517", "6508"}));
    EXPECT_TRUE(Logged("didStartMain()"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The local user is on the server's list too but gets no source: this command adds two,
        // for 7 and 8.
        ServerSends(room, Cmd(6602, Member(7, 2) + Member(8, 2) + Member(kLocal, 2)));
        // The same members again must add nothing, because they already have a source. A second
        // one would replace the stored id, and the first could never be removed.
        ServerSends(room, Cmd(6602, Member(7, 2) + Member(8, 2)));
        ServerSends(room, Cmd(6608, Field("UserID", "7") + "<Audio>" + Field("Operation", "1") +
                                        Field("Name", "mic2") + "</Audio>"));
        // State 0 takes the source of 8 away and state 2 on the next line gives it a new one, so 8
        // accounts for two adds and two removes in a round.
        ServerSends(room, Cmd(6609, Field("UserID", "8") + "<Audio>" + Field("State", "0") + "</Audio>"));
        ServerSends(room, Cmd(6609, Field("UserID", "8") + "<Audio>" + Field("State", "2") + "</Audio>"));
        ServerSends(room, Cmd(6605, Field("UserID", "7")));
        ServerSends(room, Cmd(6605, Field("UserID", "8")));
        // Checked in each round, so a leak shows in the round that causes it and cannot be evened
        // out by a later one.
        EXPECT_EQ(CountPrefix("AudioDevice.AddSource"), CountPrefix("AudioDevice.RemoveSource"));
    }
    // Three adds a round, two on arrival and one after the pause of 8, over three rounds make 9. A
    // repeated list or the renamed microphone of 7 that added a source would raise the number.
    EXPECT_EQ(CountPrefix("AudioDevice.AddSource"), 9) << "7 and 8 once each, 8 again after its pause";
    EXPECT_EQ(CountPrefix("MultiAVMP.StartRecvMedia"), CountPrefix("MultiAVMP.StopRecvMedia"));
    // Only the local user is left: the lists that leave it out do not remove it, and repeated
    // arrivals leave no double entries.
    EXPECT_EQ(container->m_UserManager.GetUserCount(), 1u);
}

// Sends and receives one message to all and one to a single user, then leaves. Destination 0
// stands for everyone in both directions.
TEST_F(InRoomOnContainer, ChatBothWaysAndExitWrites6505BeforeClosing) {
    EnterMainRoom();
    ServerSends(room, Cmd(6602, Member(7, 0)));
    tagLOGFONTA font{};
    mainState->GetAction()->ChatMsg(kLocal, 0, 255, "hello all", font);
    mainState->GetAction()->ChatMsg(kLocal, 7, 255, "hello seven", font);
    // LastSent sees only the newest 6512, which is the message to 7.
    EXPECT_EQ(LastSent(6512).Value("DstUserID"), "7");
    ServerSends(room, Cmd(6612, Field("SrcUserID", "7") + Field("DstUserID", "0") + Field("Text", "hi")));
    ServerSends(room, Cmd(6612, Field("SrcUserID", "7") + Field("DstUserID", "42") + Field("Text", "psst")));
    EXPECT_EQ(Calls({"OnChatMsg"}),
              Texts({"OnChatMsg(7,0,4294967295,hi,0)", "OnChatMsg(7,42,4294967295,psst,0)"}));

    // Leaving goes on in the run loop, so the checks wait for it to become idle. Afterwards the
    // state holds no action, and GetAction() must not be used without a check.
    mainState->ExitMainMeetingRoom();
    qvtest::rl::runUntilIdle();
    EXPECT_EQ(mainState->GetAction(), nullptr);
    // A closed session takes nothing more, so what it holds came before.
    EXPECT_EQ(SentOn(room), Texts({"6517", "6508", "6512", "6512", "6505"}));
    EXPECT_EQ(SentOn(front), Texts({"30008", "30010"}));
    // The logout carries the user, room and server node that SetUp stored, so it has to be written
    // before the room data is cleared.
    EXPECT_EQ(LastSent(6505).Value("UserID"), "42");
    EXPECT_EQ(LastSent(6505).Value("RoomID"), "1001");
    EXPECT_EQ(LastSent(6505).Value("RoomSrvNodeID"), "main-srv");
    // On a normal exit the login session is closed first and the room session last. The kick test
    // expects the opposite order.
    EXPECT_EQ(Sessions().Closed(), std::vector<uint16_t>({front, room}));
    EXPECT_EQ(container->m_wMainSessionID, 0);
    // Unlike a member's leaving, the exit removes the local user as well.
    EXPECT_EQ(container->m_UserManager.GetUserCount(), 0u);
}

// The same command has two meanings, decided by KickID: another user's id is an ordinary
// departure, the local id ends the meeting. UserID plays no part in that choice here, since it is
// 3 both times.
TEST_F(InRoomOnContainer, KickOfTheLocalUserClosesBothSessionsWithoutALogout) {
    EnterMainRoom();
    ServerSends(room, Cmd(6602, Member(7, 2)));
    ServerSends(room, Cmd(6606, Field("KickID", "7") + Field("UserID", "3")));
    EXPECT_TRUE(Sessions().Closed().empty());
    // For 7 the user interface hears OnUserLeave only; OnUserKicked is kept for the local user.
    EXPECT_EQ(Calls({"OnUserLeave", "OnUserKicked"}), Texts({"OnUserLeave(7)"}));
    EXPECT_EQ(CountPrefix("AudioDevice.AddSource"), CountPrefix("AudioDevice.RemoveSource"));
    ServerSends(room, Cmd(6606, Field("KickID", "42") + Field("UserID", "3")));
    EXPECT_EQ(Sessions().Closed(), std::vector<uint16_t>({room, front}));
    EXPECT_EQ(Calls({"OnUserKicked"}), Texts({"OnUserKicked(42)"}));
    EXPECT_EQ(SentOn(room), Texts({"6517", "6508"})) << "no logout is written";
}

// Goes from the main room into group 70 and back, in the order the calls need: leave the old
// action, ready the container, switch, confirm success, then start the new room. The main room
// session stays open all the while, and the group gets one of its own.
TEST_F(InRoomOnContainer, GroupRoomRoundTrip) {
    EnterMainRoom();
    ServerSends(room, Cmd(6602, Member(7, 2) + Member(8, 2)));
    ASSERT_EQ(CountPrefix("AudioDevice.AddSource"), 2);
    // The chair makes the groups and moves the local user into group 70.
    ServerSends(room,
                Cmd(6623, "<RoomInfo>" + Field("RoomID", "70") + Field("Theme", "Breakout") + "</RoomInfo>"));
    // Brings all that the sign-in to the group needs: room id, server node, token and address. The
    // tests below look for these values in the 6501.
    ServerSends(room, Cmd(6624, Field("RoomID", "70") + Field("SrcUserID", "7") +
                                    Field("RoomSrvNodeID", "grp-srv") + Field("Right", "1") +
                                    Field("Token", "gtk") + Field("SrvAddr", "TCP:127.0.0.1:3000")));
    EXPECT_EQ(Calls({"OnCreateGroupRoomMsg", "OnUserEnterGroupRoomRep"}),
              Texts({"OnCreateGroupRoomMsg(list)", "OnUserEnterGroupRoomRep(7,rec,1)"}));

    // The bridge: leave the main room's action, set the main room aside,
    // switch.
    mainState->SwitchToGroup();
    EXPECT_EQ(CountPrefix("AudioDevice.RemoveSource"), 2)
        << "the main room's sources go back before the switch";
    // Must follow SwitchToGroup: the old action has to give its sources back while the main room's
    // users are still the current ones.
    ASSERT_TRUE(container->ReadySwitchGroupRoom(70));
    auto* toGroup = State<SwitchGroupConfState>(ConfState_SwitchGroup);
    ASSERT_NE(toGroup, nullptr);
    qvtest::RecordingSwitchGroupCallback toGroupUi(&log);
    toGroup->SetCallback(&toGroupUi);
    // The log has been growing since the main room was entered, so only entries after this mark
    // belong to the switch.
    size_t mark = Mark();
    toGroup->Switch();
    const uint16_t group = LastCreatedSession();
    // The group is reached over a new session and the room session is not reused, which is what
    // makes the return possible without a second login.
    ASSERT_NE(group, room);
    EXPECT_EQ(Sessions().Created().back().addrLink, "TCP:127.0.0.1:3000;");
    EXPECT_EQ(Since(mark, "OnState"), Texts({"OnState(2)", "OnState(9)"}));
    // Only when the server has accepted the connection is the login written; it is the first
    // command on the new session.
    ServerCreated(group);
    ASSERT_EQ(SentOn(group), Texts({"6501"}));
    // Room, token and server node come from the 6624, while the user id and the name are those
    // already used in the main room.
    const qvtest::SentCommand login = LastSent(6501);
    EXPECT_EQ(login.Value("RoomID"), "70");
    EXPECT_EQ(login.Value("UserID"), "42");
    EXPECT_EQ(login.Value("Token"), "gtk");
    EXPECT_EQ(login.Value("RoomSrvNodeID"), "grp-srv");
    EXPECT_EQ(login.Value("UserName"), "alice");
    EXPECT_EQ(login.Value("UserType"), "1");
    ServerSends(group, Cmd(6601, Field("Result", "0") + "<RoomInfo>" + Field("Name", "Breakout") +
                                     "</RoomInfo><UserInfo>" + Field("Right", "1") +
                                     Field("DisplayName", "Alice") + "</UserInfo>"));
    EXPECT_TRUE(Logged("MultiAVMP.Login(42,0,0,)")) << "the media transport signs in to the group's server";
    // A signed-in room is not enough: the result 0 is expected after the media transport has
    // answered too.
    qvtest::AnswerMediaLogin(true);
    qvtest::rl::runUntilIdle();
    EXPECT_EQ(Since(mark, "OnActionResult"), Texts({"OnActionResult(0)"}));
    toGroup->SwitchSuccess();
    qvtest::rl::runUntilIdle();
    EXPECT_TRUE(Logged("enterIntoGroupRoomView()"));

    // In the group room.
    auto* groupState = State<GroupRoomConfState>(ConfState_GroupRoom);
    qvtest::RecordingGroupRoomCallback groupUi(&log);
    groupState->SetCallback(&groupUi);
    groupState->StartGroupMeetingRoom();
    qvtest::rl::runUntilIdle();
    EXPECT_EQ(SentOn(group), Texts({"6501", "6517", "6508"}));
    // User 9 is heard in the group and takes the third source of this test.
    ServerSends(group, Cmd(6602, Member(9, 2)));
    ServerSends(group,
                Cmd(6612, Field("SrcUserID", "9") + Field("DstUserID", "0") + Field("Text", "in the group")));
    EXPECT_TRUE(Logged("OnChatMsg(9,0,4294967295,in the group,0)"));
    // The main room session still delivers data while the client is in the group, and its chat
    // must not appear there.
    ServerSends(room, Cmd(6612, Field("SrcUserID", "7") + Field("DstUserID", "0") + Field("Text", "main")));
    EXPECT_FALSE(Logged("OnChatMsg(7,0,4294967295,main,0)")) << "the main room's data is not the group's";

    // Called back to the main room.
    ServerSends(group, Cmd(6626, Field("SrcUserID", "7")));
    EXPECT_TRUE(Logged("OnUserEnterMainRoomRep(7)"));
    groupState->SwitchToMain();
    ASSERT_TRUE(container->ReadySwitchMainRoom());
    auto* toMain = State<SwitchMainConfState>(ConfState_SwitchMain);
    qvtest::RecordingSwitchMainCallback toMainUi(&log);
    toMain->SetCallback(&toMainUi);
    // Marked again, because the way into the group has already logged OnState and OnActionResult
    // entries.
    mark = Mark();
    toMain->Switch();
    // The return has a single state step, as the old session is still there and no connection or
    // login is needed.
    EXPECT_EQ(Since(mark, "On"), Texts({"OnState(10)"}));
    qvtest::AnswerMediaLogin(false);
    qvtest::rl::runUntilIdle();
    EXPECT_EQ(Since(mark, "OnActionResult"), Texts({"OnActionResult(0)"}))
        << "any media answer completes the return";
    toMain->SwitchSuccess();
    qvtest::rl::runUntilIdle();
    EXPECT_TRUE(Logged("enterIntoMainRoomView()"));
    // Brings the main room's action back to life after the view has changed; the 6509 and the new
    // sources checked below come only once the loop has run.
    mainState->ExecuteSwitchMain();
    qvtest::rl::runUntilIdle();

    EXPECT_EQ(SentOn(group), Texts({"6501", "6517", "6508"})) << "the group session closes without a logout";
    EXPECT_NE(std::find(Sessions().Closed().begin(), Sessions().Closed().end(), group),
              Sessions().Closed().end());
    EXPECT_EQ(container->m_wMainSessionID, room);
    EXPECT_EQ(container->m_CurRoomInfo.dwRoomID, 1001u);
    const Texts mainSent = SentOn(room);
    // Guards the index below, since size() - 2 would wrap around to a huge number with fewer than
    // two commands.
    ASSERT_GE(mainSent.size(), 2u);
    EXPECT_EQ(mainSent[mainSent.size() - 2], "6509") << "in a group";
    EXPECT_EQ(mainSent.back(), "6509") << "back in the main room";
    EXPECT_EQ(LastSent(6509).Value("GroupState"), "0");
    // The local user, 7 and 8. The group's user 9 is gone, and the return has not listed anyone
    // twice.
    EXPECT_EQ(container->m_UserManager.GetUserCount(), 3u) << "the main room's users, once each";
    RoomUserInfo seven;
    ASSERT_TRUE(container->m_UserManager.GetUser(7, seven));
    // A source id of 0 means that none is held, so a value other than 0 shows that 7 can be heard
    // again.
    EXPECT_NE(seven.audioChannel.dwSourceID, 0u) << "heard again";
    ServerSends(room,
                Cmd(6612, Field("SrcUserID", "7") + Field("DstUserID", "0") + Field("Text", "welcome back")));
    EXPECT_TRUE(Logged("OnChatMsg(7,0,4294967295,welcome back,0)"));

    // Sources: 7 and 8, 9 in the group, 7 and 8 again; each room's went
    // back at its switch, so the two heard now are all that is left.
    EXPECT_EQ(CountPrefix("AudioDevice.AddSource"), 5);
    EXPECT_EQ(CountPrefix("AudioDevice.RemoveSource"), 3);

    mainState->ExitMainMeetingRoom();
    qvtest::rl::runUntilIdle();
    EXPECT_EQ(SentOn(room).back(), "6505");
}

namespace {

// From the room start-up (its room-selected mode, with the real start-up
// procedure) into the room: the start-up hands the room session over.
class FromStartup : public ContainerFixture {
protected:
    void SetUp() override {
        ContainerFixture::SetUp();
        // The procedures are installed before the states are fetched. No session, local user or
        // components are set here, because the real start-up has to provide them.
        inroom::InstallInRoomProcedures(*container);
        container->m_LoginParamCache.strLastUserName = "alice";
        container->m_LoginParamCache.nUserLoginType = 1;
        startup = State<StartupRoomConfState>(ConfState_StartupRoom);
        mainState = State<MainRoomConfState>(ConfState_MainRoom);
        ASSERT_NE(startup, nullptr);
        ASSERT_NE(mainState, nullptr);
        startup->SetCallback(&startupUi);
        mainState->SetCallBack(&mainUi);
    }

    int CountPrefix(const char* prefix) const { return static_cast<int>(Calls({prefix}).size()); }

    qvtest::RecordingStartupRoomCallback startupUi{&log};
    qvtest::RecordingMainRoomCallback mainUi{&log};
    StartupRoomConfState* startup = nullptr;
    MainRoomConfState* mainState = nullptr;
};

}  // namespace

// Plays the whole server side of a start-up: the front server's answer, the room login, then the
// media and file logins. It then shows that the session opened there is the one the in-room action
// works on.
TEST_F(FromStartup, TheStartupHandsTheRoomSessionToTheInRoomAction) {
    WBASE_NOTIFY notify{};
    container->m_pSessionMsgHandler->GetSessionNotify(notify);
    const uint16_t front = Sessions().CreateSession("TCP:127.0.0.1:1089", SESSIONTYPE_RELIABLE, 20, &notify);
    container->m_wLoginSessionID = front;
    container->m_CurRoomInfo.dwRoomID = 1001;
    container->m_CurRoomInfo.wRoomAppID = 11;
    container->m_CurRoomInfo.strRoomNodeID = "rn";
    startup->StartupMeetingRoomWhenUserSelectedRoom();
    qvtest::rl::runUntilIdle();
    ServerSends(front,
                Cmd(30005, Field("Result", "0") + Field("RoomNodeID", "rn") + Field("RoomID", "1001") +
                               Field("RoomUserID", "42") + Field("RoomSrvNodeID", "srv") +
                               Field("Token", "tok") + "<Server>" + Field("SrvAddr", "TCP:127.0.0.1:2001") +
                               Field("SrvName", "room") + "</Server>"));
    // The start-up stores the session it opened with the address in the 30005, so the test learns
    // the id here and does not create the session itself.
    const uint16_t room = container->m_wMainSessionID;
    ASSERT_NE(room, 0);
    ServerCreated(room);
    ServerSends(room, Cmd(6601, Field("Result", "0") + "<RoomInfo>" + Field("Name", "Board room") +
                                    "</RoomInfo><UserInfo>" + Field("DisplayName", "Alice") +
                                    "</UserInfo><AVServer>" + Field("AppID", "30") +
                                    Field("Addr", "TCP:127.0.0.1:3000") + "</AVServer>"));
    // Both answers are needed before the start-up can report its result, and the assertion below
    // on OnActionResult(0) depends on them.
    qvtest::AnswerMediaLogin(true);
    qvtest::AnswerFileLogin(0);
    qvtest::rl::runUntilIdle();
    ASSERT_TRUE(Logged("OnActionResult(0)"));
    startup->StartupSuccess();
    qvtest::rl::runUntilIdle();
    ASSERT_TRUE(Logged("enterIntoMainRoomView()"));

    mainState->StartMainMeetingRoom();
    qvtest::rl::runUntilIdle();
    EXPECT_TRUE(Logged("didStartMain()"));
    const Texts sent = SentOn(room);
    // Only the first two commands are fixed: the login from the start-up and the 6517 from the
    // room entry, on the same session. Further commands are allowed.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "6501");
    EXPECT_EQ(sent[1], "6517");
    ServerSends(room, Cmd(6602, Member(7, 2)));
    EXPECT_TRUE(Logged("OnUserEnter(rec)"));
    EXPECT_EQ(CountPrefix("AudioDevice.AddSource"), 1);
    ServerSends(room, Cmd(6612, Field("SrcUserID", "7") + Field("DstUserID", "0") + Field("Text", "hi")));
    EXPECT_TRUE(Logged("OnChatMsg(7,0,4294967295,hi,0)"));

    // A lost room session is the user interface's to handle.
    ServerEvent(room, SESSION_EVENT_DISCONNECTED);
    ServerEvent(room, SESSION_EVENT_CLOSED);
    EXPECT_TRUE(Logged("OnSessionReconnecting(" + std::to_string(room) + ")"));
    EXPECT_TRUE(Logged("OnSessionClosed(" + std::to_string(room) + ")"));
    // Exit still works after the session has been reported closed, and it empties the user list.
    mainState->ExitMainMeetingRoom();
    qvtest::rl::runUntilIdle();
    EXPECT_EQ(container->m_UserManager.GetUserCount(), 0u);
}
