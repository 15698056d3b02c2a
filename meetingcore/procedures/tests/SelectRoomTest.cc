// Room selection on the login session left open by the login.
#include <gtest/gtest.h>

#include "meetingcore/container/tests/ContainerFixture.h"

using qvtest::Cmd;
using qvtest::ContainerFixture;
using qvtest::Field;
using qvtest::RecordingSelectRoomCallback;
using Texts = std::vector<std::string>;
namespace rl = platform::runloop;

namespace {

// Asks for the room list on a login session that the set-up opens by hand, so neither update check
// nor login runs here. SelectRoom sends 30002, the test answers with 30003, and the rooms land in
// the container's list while the callback log gets one line. The state works through the run loop,
// so a call to it is followed by a drain before results are read. Failures and cancels show in
// what was sent before the close and in the login session id, which returns to 0.
class SelectRoom : public ContainerFixture {
protected:
    void SetUp() override {
        ContainerFixture::SetUp();
        WBASE_NOTIFY notify{};
        // The notification comes from the container's own handler, so events of this session take
        // the container's normal path.
        container->m_pSessionMsgHandler->GetSessionNotify(notify);
        front = Sessions().CreateSession("TCP:127.0.0.1:1089", SESSIONTYPE_RELIABLE, 20, &notify);
        container->m_wLoginSessionID = front;
        state = State<SelectRoomConfState>(ConfState_SelectRoom);
        ASSERT_NE(state, nullptr);
        state->SetCallback(&bridge);
    }
    // Room i gets the id 1001 + i, so the last of three is 1003. The node id stands once, outside
    // the RoomInfo elements, and is expected in the stored room.
    std::string RoomList(int result, int rooms) {
        std::string body = Field("Result", std::to_string(result)) + Field("RoomNodeID", "rn");
        for (int i = 0; i < rooms; ++i)
            body += "<RoomInfo>" + Field("Name", "Room " + std::to_string(i)) + Field("RoomAppID", "11") +
                    Field("MaxUserCount", "10") + Field("CurUserCount", "1") +
                    Field("RoomID", std::to_string(1001 + i)) + "</RoomInfo>";
        return Cmd(30003, body);
    }

    uint16_t front = 0;
    RecordingSelectRoomCallback bridge{&log};
    SelectRoomConfState* state = nullptr;
};

TEST_F(SelectRoom, TheListIsAskedForStoredAndHandedOverOncePerRequest) {
    // The second round is the telling one: without emptying the list, three rooms would become
    // six.
    for (int round = 0; round < 2; ++round) {
        log.Clear();
        state->SelectRoom();
        rl::runUntilIdle();
        EXPECT_EQ(LastSent(30002).Value("IsGetAllList"), "1");
        EXPECT_EQ(LastSent(30002).session, front);
        EXPECT_TRUE(container->m_lsRoomInfo.empty()) << "emptied before each request";
        ServerSends(front, RoomList(0, 3));
        EXPECT_EQ(log.Calls(), Texts({"LoadRoomList(rec)"}));
        ASSERT_EQ(container->m_lsRoomInfo.size(), 3u) << "round " << round << ": not listed twice";
        EXPECT_EQ(container->m_lsRoomInfo.back().dwRoomID, 1003u);
        EXPECT_EQ(container->m_lsRoomInfo.back().strRoomNodeID, "rn");
    }
    EXPECT_EQ(container->m_pStateController->getCurState(), ConfState_SelectRoom);
    // A chosen room keeps the session for the start-up.
    ASSERT_TRUE(container->SetCurrentRoomIndex(1));
    state->SelectedRoom();
    rl::runUntilIdle();
    EXPECT_EQ(container->m_wLoginSessionID, front);
    EXPECT_TRUE(Sessions().Closed().empty());
    EXPECT_EQ(log.Calls().back(), "enterIntoStartupRoomView()");
    // The index counts from zero, so index 1 is the second room, 1001 + 1.
    EXPECT_EQ(container->m_CurRoomInfo.dwRoomID, 1002u);
}

TEST_F(SelectRoom, AnEmptyListIsAListToo) {
    state->SelectRoom();
    rl::runUntilIdle();
    // Result 0 without any RoomInfo: success is judged by the result, not by the number of rooms.
    ServerSends(front, RoomList(0, 0));
    EXPECT_EQ(log.Calls(), Texts({"LoadRoomList(rec)"}));
    EXPECT_TRUE(container->m_lsRoomInfo.empty());
}

TEST_F(SelectRoom, ARefusedListClosesTheSessionWithoutALogout) {
    state->SelectRoom();
    rl::runUntilIdle();
    ServerSends(front, RoomList(7, 0));
    EXPECT_EQ(log.Calls(), Texts({"OnActionResult(7)"}));
    // A refusal just closes the session, unlike the cancel in the next test, which sends 30010
    // first.
    EXPECT_EQ(SentOn(front), Texts({"30002"}));
    EXPECT_EQ(Sessions().Closed(), std::vector<uint16_t>({front}));
    EXPECT_EQ(container->m_wLoginSessionID, 0);
}

TEST_F(SelectRoom, CancelLogsOutAndCloses) {
    state->SelectRoom();
    rl::runUntilIdle();
    state->CancelSelectRoom();
    rl::runUntilIdle();
    EXPECT_EQ(SentOn(front), Texts({"30002", "30010"}));
    EXPECT_EQ(Sessions().Closed(), std::vector<uint16_t>({front}));
    EXPECT_EQ(log.Calls(), Texts({"enterLoginView()"}));
    // Without a login session nothing is asked and nothing reported.
    state->SelectRoom();
    rl::runUntilIdle();
    // Still the same two messages, so the second SelectRoom sent nothing.
    EXPECT_EQ(SentOn(front), Texts({"30002", "30010"}));
    EXPECT_EQ(log.Calls(), Texts({"enterLoginView()"}));
}

TEST_F(SelectRoom, AClosedSessionAndAMissingReply) {
    state->SelectRoom();
    rl::runUntilIdle();
    // A reply without its mandatory node is dropped: the timer ends the wait.
    ServerSends(front, Cmd(30003, Field("Result", "0")));
    EXPECT_TRUE(log.Calls().empty());
    ASSERT_EQ(timers.Running(), 1);
    timers.FireAll();
    EXPECT_EQ(log.Calls(), Texts({"OnActionResult(512)"}));
    EXPECT_EQ(container->m_wLoginSessionID, 0);

    WBASE_NOTIFY notify{};
    container->m_pSessionMsgHandler->GetSessionNotify(notify);
    // The timeout has taken the first session, so the second half opens a new one the way the
    // set-up does.
    front = Sessions().CreateSession("TCP:127.0.0.1:1089", SESSIONTYPE_RELIABLE, 20, &notify);
    container->m_wLoginSessionID = front;
    log.Clear();
    state->SelectRoom();
    rl::runUntilIdle();
    ServerEvent(front, SESSION_EVENT_CLOSED);
    EXPECT_EQ(log.Calls(), Texts({"OnSessionClosed()"}));
    EXPECT_EQ(container->m_wLoginSessionID, 0);
    EXPECT_EQ(timers.Running(), 0);
}

}  // namespace
