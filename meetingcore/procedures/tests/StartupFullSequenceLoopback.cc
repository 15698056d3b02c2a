// The room start-up's full sequence (a room-number entry, and the way back
// after a lost room session): update check against a tiny update server on
// loopback, then the scripted front and room servers.
#include <gtest/gtest.h>

#include "meetingcore/procedures/tests/UpdateCheckFixture.h"

using qvtest::AnswerFileLogin;
using qvtest::AnswerMediaLogin;
using qvtest::Cmd;
using qvtest::Field;
using qvtest::RecordingStartupRoomCallback;
using qvtest::UpdateCheckFixture;
using qvtest::UpdtTestServer;
using Texts = std::vector<std::string>;
namespace rl = platform::runloop;

namespace {

class FullSequence : public UpdateCheckFixture {
protected:
    void SetUp() override {
        UpdateCheckFixture::SetUp();
        // A room-number entry: no account, the room by its number.
        LoginParam& login = container->m_LoginParamCache;
        login.bLoginWithUnRegister = 1;
        login.nUserLoginType = 2;
        login.strLastNickName = "bob";
        login.strLastUserName = "old-account";
        container->m_CurRoomInfo.dwRoomID = 1001;
        container->m_CurRoomInfo.wRoomAppID = 11;
        state = State<StartupRoomConfState>(ConfState_StartupRoom);
        ASSERT_NE(state, nullptr);
        state->SetCallback(&bridge);
    }

    uint16_t WaitForFrontSession() {
        EXPECT_TRUE(rl::runUntil([&] { return !Sessions().Created().empty(); }, std::chrono::seconds(10)));
        return LastCreatedSession();
    }

    RecordingStartupRoomCallback bridge{&log};
    StartupRoomConfState* state = nullptr;
};

TEST_F(FullSequence, RoomNumberEntryFromUpdateCheckToSuccess) {
    state->StartupMeetingRoom();
    const uint16_t front = WaitForFrontSession();
    EXPECT_EQ(Calls({"OnState"}), Texts({"OnState(1)"}));
    EXPECT_EQ(Sessions().Created().back().addrLink, Link());
    ServerCreated(front);
    EXPECT_EQ(LastSent(30000).Value("UserType"), "0");
    EXPECT_EQ(LastSent(30000).Value("UserLoginType"), "2");
    ServerSends(front,
                Cmd(30001, Field("Result", "0") + Field("LocalNodeID", "n1") + Field("LocalUserID", "42")));
    // The room's node is the one the front server named for this user.
    EXPECT_EQ(LastSent(30004).Value("RoomNodeID"), "n1");
    EXPECT_EQ(LastSent(30004).Value("RoomAppID"), "11");
    ServerSends(front,
                Cmd(30005, Field("Result", "0") + Field("RoomNodeID", "n1") + Field("RoomID", "1001") +
                               Field("RoomUserID", "42") + Field("RoomSrvNodeID", "srv") +
                               Field("Token", "tok") + "<Server>" + Field("SrvAddr", "TCP:127.0.0.1:2001") +
                               Field("SrvName", "room") + "</Server>"));
    const uint16_t room = container->m_wMainSessionID;
    ASSERT_NE(room, 0);
    ServerCreated(room);
    EXPECT_EQ(LastSent(6501).Value("UserName"), "bob");
    EXPECT_EQ(LastSent(6501).Value("UserType"), "0");
    ServerSends(room, Cmd(6601, Field("Result", "0") + "<RoomInfo />"));
    AnswerMediaLogin(true);
    AnswerFileLogin(0);
    rl::runUntilIdle();
    EXPECT_EQ(Calls({"OnState", "OnActionResult"}),
              Texts({"OnState(1)", "OnState(2)", "OnState(3)", "OnState(5)", "OnState(6)", "OnState(7)",
                     "OnState(8)", "OnActionResult(0)"}));
    // The front session was closed without a logout once the room was known.
    EXPECT_EQ(SentOn(front), Texts({"30000", "30004"}));
}

TEST_F(FullSequence, ANewerVersionWaitsForTheUserAndUpdateLaterGoesOn) {
    server.Set({UpdtTestServer::Mode::Reply, "03.10.00.00", "", {"http://dl/q"}});
    state->StartupMeetingRoom();
    ASSERT_TRUE(RunUntilLogged("OnNeedUpdate(0,03.10.00.00,1)"));
    EXPECT_TRUE(Sessions().Created().empty());
    state->StartupMeetingRoomWhenUpdateLater();
    rl::runUntilIdle();
    EXPECT_EQ(Sessions().Created().size(), 1u);
}

TEST_F(FullSequence, FailedChecksAndARefusedLogin) {
    server.Set({UpdtTestServer::Mode::Garbage, "", "", {}});
    state->StartupMeetingRoom();
    ASSERT_TRUE(RunUntilLogged("OnSessionCreateFailed()"));
    EXPECT_TRUE(Sessions().Created().empty());

    server.Set({UpdtTestServer::Mode::Reply, "", "", {}});
    log.Clear();
    state->StartupMeetingRoom();
    const uint16_t front = WaitForFrontSession();
    ServerCreated(front);
    ServerSends(front, Cmd(30001, Field("Result", "5")));
    // Everything is left: the room logout and the user logout go out first.
    EXPECT_EQ(SentOn(front), Texts({"30000", "30008", "30010"}));
    EXPECT_EQ(Calls({"OnActionResult"}), Texts({"OnActionResult(5)"}));
    EXPECT_EQ(container->m_wLoginSessionID, 0);
}

}  // namespace
