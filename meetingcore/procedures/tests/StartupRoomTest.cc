// The room start-up in its room-selected mode: the front server's room
// login, the room session, the room login and the components, with scripted
// server replies and component doubles.
#include <gtest/gtest.h>

#include "meetingcore/container/tests/ContainerFixture.h"
#include "meetingcore/procedures/StartupRoomAction.h"

using qvtest::AnswerFileLogin;
using qvtest::AnswerMediaLogin;
using qvtest::Cmd;
using qvtest::ContainerFixture;
using qvtest::Field;
using qvtest::Kind;
using qvtest::RecordingStartupRoomCallback;
using qvtest::Script;
using Texts = std::vector<std::string>;
namespace rl = platform::runloop;

namespace {

// Builds the scripted server replies and drives a room start-up along its path: the front session
// answers 30004 with 30005, the room session opened from that reply answers 6501 with 6601, and
// then the components sign in. The fixture's helpers stop at set points of this path and build on
// one another, so a test can go wrong at the point it wants. Outcomes are read from the callback
// log, the messages sent and the two session ids in the container. Table tests call Restart after
// a case, so that the next one begins with a cancelled start-up and an empty log.
std::string FrontRoomReply(int result, const std::string& servers) {
    return Cmd(30005, Field("Result", std::to_string(result)) + Field("RoomNodeID", "rn") +
                          Field("RoomID", "1001") + Field("UserRight", "2") + Field("RoomVerifyMode", "1") +
                          Field("RoomUserID", "42") + Field("RoomSrvNodeID", "srv") + Field("Token", "tok") +
                          servers);
}

// The address goes in as given, so the caller decides whether it ends in a semicolon.
std::string Server(const char* addr) {
    return "<Server>" + Field("SrvAddr", addr) + Field("SrvName", "room") + "</Server>";
}

// One address without and one with a closing semicolon, to show that the joined link has exactly
// one after each.
const std::string kTwoServers = Server("TCP:127.0.0.1:2001") + Server("TCP:127.0.0.1:2002;");

// Only the result varies; a refusal carries the same body. The server values turn up again in the
// component logins: 77, 30 and port 3000 for media, 40 and port 4000 for files.
std::string RoomLoginReply(int result) {
    return Cmd(6601, Field("Result", std::to_string(result)) + "<RoomInfo>" + Field("Name", "Board room") +
                         "</RoomInfo><UserInfo>" + Field("DisplayName", "Alice") + Field("Right", "2") +
                         "</UserInfo><AVServer>" + Field("AppID", "30") + Field("CheckCode", "77") +
                         Field("Addr", "TCP:127.0.0.1:3000") + "</AVServer><FilesServer>" +
                         Field("AppID", "40") + Field("Addr", "TCP:127.0.0.1:4000") + "</FilesServer>");
}

class StartupRoom : public ContainerFixture {
protected:
    void SetUp() override {
        ContainerFixture::SetUp();
        container->m_LoginParamCache.strLastUserName = "alice";
        container->m_LoginParamCache.nUserLoginType = 1;
        state = State<StartupRoomConfState>(ConfState_StartupRoom);
        ASSERT_NE(state, nullptr);
        state->SetCallback(&bridge);
    }

    // As the room selection leaves it: the login session up, a room chosen.
    void OpenFrontSession() {
        WBASE_NOTIFY notify{};
        container->m_pSessionMsgHandler->GetSessionNotify(notify);
        front = Sessions().CreateSession("TCP:127.0.0.1:1089", SESSIONTYPE_RELIABLE, 20, &notify);
        container->m_wLoginSessionID = front;
        // A fresh RoomInfo, so that no token or room user id from an earlier case survives into
        // this one.
        container->m_CurRoomInfo = RoomInfo{};
        container->m_CurRoomInfo.dwRoomID = 1001;
        container->m_CurRoomInfo.wRoomAppID = 11;
        container->m_CurRoomInfo.strRoomNodeID = "rn";
    }

    // Up to the room session's creation.
    void EnterUntilRoomSession() {
        OpenFrontSession();
        state->StartupMeetingRoomWhenUserSelectedRoom();
        rl::runUntilIdle();
        // In this mode 30004 is the first message on the session. No 30000 goes out, as the login
        // is taken as done.
        ASSERT_EQ(SentOn(front), Texts({"30004"}));
        ServerSends(front, FrontRoomReply(0, kTwoServers));
        room = container->m_wMainSessionID;
        // A failed assertion leaves only this helper; the calling test would go on with a room of
        // 0.
        ASSERT_NE(room, 0);
    }

    // Up to the component sign-ins.
    void EnterUntilComponents() {
        // Ends with the components started, both sign-ins unanswered and one timer running for
        // them.
        EnterUntilRoomSession();
        ServerCreated(room);
        ServerSends(room, RoomLoginReply(0));
    }

    void Restart() {
        state->CancelStartup();
        rl::runUntilIdle();
        // Cleared after the drain, or the next case would find the cancel's own reports in its
        // log.
        log.Clear();
    }

    // Copies of the ids, because the container's own go back to 0 when a session is closed, while
    // the tests still ask what was sent on it.
    uint16_t front = 0, room = 0;
    RecordingStartupRoomCallback bridge{&log};
    StartupRoomConfState* state = nullptr;
};

TEST_F(StartupRoom, RoomSelectedModeEntersTheRoomAndWaitsForBothSignIns) {
    EnterUntilRoomSession();
    EXPECT_EQ(container->m_pStateController->getCurState(), ConfState_StartupRoom);
    const auto req = LastSent(30004);
    EXPECT_EQ(req.Value("RoomID"), "1001");
    EXPECT_EQ(req.Value("RoomNodeID"), "rn");
    EXPECT_EQ(req.Value("RoomAppID"), "11");
    // The front session is closed once the room's servers are known; each
    // server's address ends with exactly one ";".
    EXPECT_EQ(Sessions().Closed(), std::vector<uint16_t>({front}));
    EXPECT_EQ(container->m_wLoginSessionID, 0);
    const auto created = Sessions().Created();
    EXPECT_EQ(created.back().addrLink, "TCP:127.0.0.1:2001;TCP:127.0.0.1:2002;");
    EXPECT_EQ(created.back().dstAppId, 11);
    // Both values come from 30005, and the room login below sends them back as UserID and Token.
    EXPECT_EQ(container->m_CurRoomInfo.dwRoomUserID, 42u);
    EXPECT_EQ(container->m_CurRoomInfo.strToken, "tok");

    ServerCreated(room);
    const auto login = LastSent(6501);
    EXPECT_EQ(login.session, room);
    EXPECT_EQ(login.Value("RoomID"), "1001");
    EXPECT_EQ(login.Value("UserID"), "42");
    EXPECT_EQ(login.Value("UserName"), "alice");
    EXPECT_EQ(login.Value("UserType"), "1");
    EXPECT_EQ(login.Value("Token"), "tok");
    EXPECT_EQ(login.Value("RoomSrvNodeID"), "srv");

    // Drops what was logged up to here, so the list below begins with the answer to the room login
    // at OnState(5).
    log.Clear();
    // This one reply starts all the components, and the list below checks their order too. The
    // media login joins the room user id 42 from the front reply with the check code 77 and
    // application id 30 from this one; the file login likewise takes the node rn and room 1001
    // from the front reply.
    ServerSends(room, RoomLoginReply(0));
    // Components in order, then the devices.
    EXPECT_EQ(
        Calls({"OnState", "OnActionResult", "AudioDevice.Create", "VideoDevice0.Create", "MultiAVMP.Create",
               "MultiAVMP.Login", "FileManager.Create", "FileManager.Login", "WhiteBoard.Create()",
               "WhiteBoard.Initialize", "AudioDevice.StartAudioDevice", "VideoDevice0.SetParam"}),
        Texts({"OnState(5)", "AudioDevice.Create()", "VideoDevice0.Create()", "MultiAVMP.Create()",
               "MultiAVMP.Login(42,77,30,TCP:127.0.0.1:3000)", "FileManager.Create()",
               "FileManager.Login(40,TCP:127.0.0.1:4000,rn,1001,1,,alice,)", "WhiteBoard.Create()",
               "WhiteBoard.Initialize(1,1,1)", "OnState(6)", "AudioDevice.StartAudioDevice(0,0)",
               "OnState(7)", "VideoDevice0.SetParam(0,352,288,10,10,307200,20,2)", "OnState(8)"}));
    EXPECT_EQ(container->m_CurRoomInfo.strRoomName, "Board room");
    RoomUserInfo self;
    ASSERT_TRUE(container->m_UserManager.GetUser(42, self));
    // "Alice" is the display name from the reply's UserInfo, not the login name "alice". The
    // camera name below is in neither reply; it comes from the local device.
    EXPECT_EQ(self.strNickName, "Alice");
    EXPECT_EQ(self.audioChannel.bHasAudio, 1);
    VideoChannel camera;
    ASSERT_TRUE(self.vclMgr.GetChannel(0, camera));
    EXPECT_EQ(camera.strName, "Cam A");
    EXPECT_EQ(camera.bHasVideo, 1);
    EXPECT_EQ(container->m_lsRoomInfo.size(), 1u) << "entered without a list: the room is listed";

    EXPECT_TRUE(Calls({"OnActionResult"}).empty()) << "the media and file servers have not answered";
    // A single timer covers both sign-ins and ends only with the second answer.
    EXPECT_EQ(timers.Running(), 1) << "their answers are awaited with a timer";

    AnswerMediaLogin(true);
    rl::runUntilIdle();
    EXPECT_TRUE(Calls({"OnActionResult"}).empty());
    AnswerFileLogin(0);
    rl::runUntilIdle();
    // The pattern "OnState(1" also matches OnState(11) and OnState(12), the media and file
    // failures, so this shows that neither was reported.
    EXPECT_EQ(Calls({"OnActionResult", "OnState(1"}), Texts({"OnActionResult(0)"}));
    EXPECT_EQ(timers.Running(), 0);

    state->StartupSuccess();
    rl::runUntilIdle();
    // The result 0 does not open the room view by itself; that takes the call to StartupSuccess.
    EXPECT_EQ(log.Calls().back(), "enterIntoMainRoomView()");
    EXPECT_EQ(container->m_wMainSessionID, room) << "the room session goes on to the room";
}

TEST_F(StartupRoom, SignInAnswersInEitherOrderWithStraysBetween) {
    struct Case {
        const char* what;
        std::vector<std::function<void()>> steps;
        // Counted from zero. In the third case media first answers at step 4, after file has
        // answered at step 1; the repeats that follow must not bring a second result.
        size_t completesAt;  // the step after which both have answered
    };
    const auto media = [] { AnswerMediaLogin(true); };
    const auto file = [] { AnswerFileLogin(0); };
    // Results of another procedure (a requester that is not ours, none at
    // all) and a whiteboard notice.
    const auto strays = [] {
        // Counting either message as an answer would complete the start-up a step too early.
        MsgMgr::getInstance()->sendMsg(MSGID_AVMP_LOGIN, 1, 0, 987654321);
        MsgMgr::getInstance()->sendMsg(MSGID_FILESRV_LOGIN, 0, 0, 0);
        ZARIVUVE::DeliverNotify(Script().wbNotify, 1, 0);
    };
    Case cases[] = {
        {"media then file", {media, strays, file}, 2},
        {"file then media", {file, strays, media}, 2},
        {"strays first, repeated answers", {strays, file, file, strays, media, media, file}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnterUntilComponents();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            c.steps[i]();
            rl::runUntilIdle();
            // No result before the completing step and exactly one from then on, checked after
            // every step so that an early or repeated report is tied to the step that caused it.
            EXPECT_EQ(Calls({"OnActionResult"}).size(), i < c.completesAt ? 0u : 1u) << "step " << i;
        }
        EXPECT_EQ(Calls({"OnActionResult", "OnState(11", "OnState(12"}), Texts({"OnActionResult(0)"}));
        Restart();
    }
}

TEST_F(StartupRoom, AMediaTransportFailureStillStartsFilesAndWhiteBoardAndIsReported) {
    struct Case {
        const char* what;
        std::vector<Kind> absent;
        bool mediaAnswer;
        bool fileOk;
        // A failed sign-in is reported but does not stop the start-up: OnState(11) for media or
        // OnState(12) for files comes first, and the result is still 0.
        Texts reports;
    } cases[] = {
        {"no media transport", {Kind::MultiAVMP}, false, true, {"OnState(11)", "OnActionResult(0)"}},
        {"the media sign-in fails", {}, true, true, {"OnState(11)", "OnActionResult(0)"}},
        {"the file sign-in fails", {}, true, false, {"OnState(12)", "OnActionResult(0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the start-up runs, because that is when the components are created.
        Script().absent = c.absent;
        EnterUntilComponents();
        EXPECT_EQ(log.Count("FileManager.Create()"), 1u);
        EXPECT_EQ(log.Count("WhiteBoard.Initialize(1,1,1)"), 1u);
        // The case name picks the failing answer, so renaming that case would change what it
        // tests. Without a media transport no answer is sent, as there was no sign-in to answer.
        if (c.mediaAnswer) AnswerMediaLogin(std::string(c.what) != "the media sign-in fails");
        AnswerFileLogin(c.fileOk ? 0 : 7);
        rl::runUntilIdle();
        EXPECT_EQ(Calls({"OnActionResult", "OnState(11", "OnState(12"}), c.reports);
        if (!c.fileOk) {
            EXPECT_EQ(log.Count("FileManager.Logout()"), 2u) << "before the login and after the refusal";
        }
        Restart();
        // Emptied only after the restart, so that the next case has all its components again.
        Script().absent.clear();
    }
}

TEST_F(StartupRoom, UnansweredSignInsEndWithTheTimerAndAreReported) {
    EnterUntilComponents();
    ASSERT_EQ(timers.Running(), 1);
    // Both missing answers count as failures, media reported first, yet the start-up still ends
    // with result 0.
    timers.FireAll();
    EXPECT_EQ(Calls({"OnActionResult", "OnState(11", "OnState(12"}),
              Texts({"OnState(11)", "OnState(12)", "OnActionResult(0)"}));
    // Late answers count for nothing.
    AnswerMediaLogin(true);
    AnswerFileLogin(0);
    rl::runUntilIdle();
    EXPECT_EQ(Calls({"OnActionResult"}).size(), 1u);
}

TEST_F(StartupRoom, ARoomPasswordIsAskedForAndSentOnANewRoomSession) {
    EnterUntilRoomSession();
    ServerCreated(room);
    // Result 8457 leads to the password prompt instead of an OnActionResult. The room session is
    // given up while the user types, so the second try needs a new one.
    ServerSends(room, RoomLoginReply(8457));
    EXPECT_EQ(Calls({"InputRoomPassword", "OnActionResult"}), Texts({"InputRoomPassword()"}));
    EXPECT_EQ(container->m_wMainSessionID, 0);
    EXPECT_EQ(Sessions().Closed().back(), room);

    container->m_LoginParamCache.strRoomPassword = "s3cret";
    // Goes straight to a new room session with what the front server supplied the first time; the
    // front session is already closed by now.
    state->StartupMeetingRoomWhenInputRoomPassWord();
    rl::runUntilIdle();
    const uint16_t second = container->m_wMainSessionID;
    ASSERT_NE(second, 0);
    ASSERT_NE(second, room);
    ServerCreated(second);
    EXPECT_EQ(LastSent(6501).session, second);
    EXPECT_EQ(LastSent(6501).Value("RoomPassword"), "s3cret");
    std::vector<int> ids = SentIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 30004), 1) << "the front server's admission is not repeated";
    ServerSends(second, RoomLoginReply(0));
    AnswerMediaLogin(true);
    AnswerFileLogin(0);
    rl::runUntilIdle();
    EXPECT_EQ(Calls({"OnActionResult"}), Texts({"OnActionResult(0)"}));
}

TEST_F(StartupRoom, ALockedRoomWaitsForTheChairWithoutATimer) {
    EnterUntilRoomSession();
    ServerCreated(room);
    EXPECT_EQ(timers.Running(), 1);
    // 6617 turns the wait for a server into a wait for a person, which can take any time, so the
    // reply timer has to stop. The later 6601 then carries on at OnState(5) as usual.
    ServerSends(room, Cmd(6617, ""));
    EXPECT_EQ(Calls({"OnState(4)"}), Texts({"OnState(4)"}));
    EXPECT_EQ(timers.Running(), 0) << "admission is the chair's, not the server's";
    ServerSends(room, RoomLoginReply(0));
    EXPECT_EQ(log.Count("OnState(5)"), 1u);
}

TEST_F(StartupRoom, FailureRepliesOfTheServers) {
    struct Case {
        const char* what;
        std::string frontReply;  // empty: admitted with servers
        int roomResult;
        // Messages on the front session in order: 30004 asks for the room, 30008 leaves it and
        // 30010 logs the user out. A refusal by the room server comes after the front session was
        // closed, so there only 30004 is expected.
        Texts frontSent;
        Texts reports;
    } cases[] = {
        {"front room login refused",
         FrontRoomReply(4, kTwoServers),
         0,
         {"30004", "30008", "30008", "30010"},
         {"OnActionResult(4)"}},
        {"admitted without a usable server",
         FrontRoomReply(0, "<Server>" + Field("SrvAddr", "TCP:1.2.3.4:5") + "</Server>"),
         0,
         {"30004", "30008", "30008", "30010"},
         {"OnActionResult(8454)"}},
        {"room login refused", "", 3, {"30004"}, {"OnActionResult(3)"}},
    };
    // The second case is admitted with result 0, but its server entry lacks the SrvName that the
    // Server helper adds. No usable server is left, and the report is 8454 instead of a server's
    // own result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenFrontSession();
        state->StartupMeetingRoomWhenUserSelectedRoom();
        rl::runUntilIdle();
        ServerSends(front, c.frontReply.empty() ? FrontRoomReply(0, kTwoServers) : c.frontReply);
        if (c.frontReply.empty()) {
            room = container->m_wMainSessionID;
            ServerCreated(room);
            // The room server's result reaches the callback unchanged: 3 becomes
            // OnActionResult(3).
            ServerSends(room, RoomLoginReply(c.roomResult));
            EXPECT_EQ(container->m_wMainSessionID, 0);
        }
        EXPECT_EQ(SentOn(front), c.frontSent);
        EXPECT_EQ(Calls({"OnActionResult", "OnSession", "InputRoomPassword"}), c.reports);
        EXPECT_EQ(container->m_wLoginSessionID, 0);
        EXPECT_EQ(Script().liveObjects, 1) << "no component left";
        Restart();
    }
}

TEST_F(StartupRoom, SessionsLostDuringTheStartUp) {
    struct Case {
        const char* what;
        uint32_t event;
        bool roomSession;
        const char* report;
    } cases[] = {
        {"front session closed", SESSION_EVENT_CLOSED, false, "OnSessionClosed()"},
        {"room session not created", SESSION_EVENT_CREATE_FAILED, true, "OnSessionCreateFailed()"},
        {"room session closed", SESSION_EVENT_CLOSED, true, "OnSessionClosed()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.roomSession) {
            // Getting this far has already closed the front session, so the event can only concern
            // the room session.
            EnterUntilRoomSession();
            ServerEvent(room, c.event);
        } else {
            OpenFrontSession();
            state->StartupMeetingRoomWhenUserSelectedRoom();
            rl::runUntilIdle();
            ServerEvent(front, c.event);
        }
        EXPECT_EQ(Calls({"OnSession", "OnActionResult"}), Texts({c.report}));
        // Both ids must be 0 whichever session was lost, since the start-up cannot go on with the
        // other one.
        EXPECT_EQ(container->m_wLoginSessionID, 0);
        EXPECT_EQ(container->m_wMainSessionID, 0);
        EXPECT_EQ(timers.Running(), 0);
        Restart();
    }
}

TEST_F(StartupRoom, AMissingRoomLoginReplyEndsWithTheTimer) {
    EnterUntilRoomSession();
    ServerCreated(room);
    // Lost: nothing arrives.
    timers.FireAll();
    // Unlike the timer for the component sign-ins, this one ends the start-up, with 512 as its
    // result.
    EXPECT_EQ(Calls({"OnActionResult"}), Texts({"OnActionResult(512)"}));
    // The server may have taken the login even though its reply was lost, so 6505 is sent before
    // the session is given up.
    EXPECT_EQ(SentOn(room), Texts({"6501", "6505"})) << "the room is left";
    EXPECT_EQ(container->m_wMainSessionID, 0);
}

TEST_F(StartupRoom, WithoutALoginSessionNothingIsSent) {
    // OpenFrontSession was not called, so there is no login session id. That is reported like a
    // closed session, not as a result code.
    state->StartupMeetingRoomWhenUserSelectedRoom();
    rl::runUntilIdle();
    EXPECT_EQ(log.Calls(), Texts({"OnSessionClosed()"}));
    EXPECT_TRUE(Sessions().SentData().empty());
}

TEST_F(StartupRoom, AStrayFrontLoginReplyIsIgnoredInRoomSelectedMode) {
    OpenFrontSession();
    state->StartupMeetingRoomWhenUserSelectedRoom();
    rl::runUntilIdle();
    // Result 9 would end a login that was waiting for it, but this mode sent no 30000. The reply
    // must neither be reported nor cost the session.
    ServerSends(front, Cmd(30001, Field("Result", "9") + Field("LocalNodeID", "x")));
    EXPECT_TRUE(log.Calls().empty());
    EXPECT_EQ(container->m_wLoginSessionID, front);
}

class StartupRoomWithStandIns : public StartupRoom {
protected:
    // Set in the constructor because gtest runs SetUp after it, so the choice is made before the
    // container fixture is set up.
    StartupRoomWithStandIns() { componentDoubles = false; }
};

TEST_F(StartupRoomWithStandIns, TheRoomIsEnteredWithoutComponents) {
    // Media was wanted but could not start, hence OnState(11) in the list below; there is no
    // OnState(12), and the result is still 0.
    EnterUntilComponents();
    // Nothing to wait for: success at the end of the room login reply.
    EXPECT_EQ(Calls({"OnState", "OnActionResult"}),
              Texts({"OnState(2)", "OnState(3)", "OnState(5)", "OnState(6)", "OnState(7)", "OnState(8)",
                     "OnState(11)", "OnActionResult(0)"}));
    EXPECT_EQ(timers.Running(), 0);
    EXPECT_EQ(container->m_pMultiAVMP, nullptr);
    EXPECT_EQ(container->m_pFileManager, nullptr);
    EXPECT_EQ(container->m_pWhiteBoard, nullptr);
}

TEST_F(StartupRoom, ARoomWithoutAudioAndVideoSkipsTheirSteps) {
    EnterUntilRoomSession();
    ServerCreated(room);
    // With both switched off, steps 6 and 7 drop out, and so does OnState(11), which a missing
    // transport would bring. The file sign-in is still awaited, so its answer is needed for the
    // result.
    ServerSends(room, Cmd(6601, Field("Result", "0") + "<RoomInfo><RoomConfig>" + Field("EnableAudio", "0") +
                                    Field("EnableVideo", "0") + "</RoomConfig></RoomInfo>"));
    AnswerFileLogin(0);
    rl::runUntilIdle();
    EXPECT_EQ(Calls({"OnState", "OnActionResult", "MultiAVMP.Create"}),
              Texts({"OnState(2)", "OnState(3)", "OnState(5)", "OnState(8)", "OnActionResult(0)"}))
        << "no media wanted is no media failure";
}

TEST_F(StartupRoom, ExitMakesTheIdleStateCurrent) {
    EnterUntilComponents();
    state->ExitStartupMeetingRoom();
    // Read before the loop is drained: the state changes within the call, so the event handled
    // afterwards already finds the idle state and the start-up state does not log its exit.
    EXPECT_EQ(container->m_pStateController->getCurState(), ConfState_None);
    rl::runUntilIdle();
    EXPECT_EQ(log.Count("exitStartUp()"), 0u) << "event 20 reaches the idle state";
    // The room login had been sent, so the exit has to leave the room with 6505.
    EXPECT_EQ(SentOn(room), Texts({"6501", "6505"}));
    EXPECT_EQ(log.Count("MultiAVMP.Logout()"), 2u) << "in the exit and in the teardown";
    EXPECT_EQ(Script().liveObjects, 1);
}

}  // namespace
