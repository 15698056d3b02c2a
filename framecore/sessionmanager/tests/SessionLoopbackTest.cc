// Two session managers in one process, a client and a server, on loopback.
#include <gtest/gtest.h>

#include "SessionNetSupport.h"

using namespace sessiontest;

namespace {
constexpr uint16_t kApp = 20;

class SessionsTest : public SessionLoopback {
protected:
    void SetUp() override {
        SessionLoopback::SetUp();
        ASSERT_EQ(Server()->RegisterApplication(kApp, ServerSink().Target(), 1), S_OK);
    }
};
}  // namespace

TEST_F(SessionsTest, ReliableSessionIsCreatedAndAccepted) {
    const uint16_t port = ListenTcp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, kApp, c, s));
    EXPECT_EQ(ClientSink().Codes(c), std::vector<uint32_t>{SESSION_EVENT_CREATED});
    EXPECT_EQ(ServerSink().Codes(s), std::vector<uint32_t>{SESSION_EVENT_ACCEPTED});
    SESSIONINFO ci{}, si{};
    ASSERT_EQ(Client()->GetSessionInfo(c, &ci), S_OK);
    ASSERT_EQ(Server()->GetSessionInfo(s, &si), S_OK);
    EXPECT_EQ(ci.dwState, SESSION_STATE_CONNECTED);
    EXPECT_EQ(si.dwState, SESSION_STATE_CONNECTED);
    EXPECT_EQ(ci.dwTcp, 1u);
    EXPECT_EQ(ci.dwSessionType, SESSIONTYPE_RELIABLE);
    EXPECT_EQ(ci.dwRemoteIP, Loopback());
    EXPECT_EQ(ci.wRemotePort, port);
    EXPECT_EQ(si.wLocalPort, port);
    EXPECT_EQ(si.wRemotePort, ci.wLocalPort);
    EXPECT_EQ(Client()->GetSessionInfo(c, nullptr), E_POINTER);
    EXPECT_EQ(Client()->GetSessionInfo(static_cast<uint16_t>(c + 100), &ci), E_FAIL);
}

TEST_F(SessionsTest, TenThousandNumberedMessagesEachWayInOrder) {
    const uint16_t port = ListenTcp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, kApp, c, s));
    constexpr uint32_t kCount = 10000;
    RunWhilePumping({[&] {
                         for (uint32_t i = 0; i < kCount; ++i)
                             if (!SendWaiting(Client(), ClientSink(), c, Numbered(i, 1))) return;
                     },
                     [&] {
                         for (uint32_t i = 0; i < kCount; ++i)
                             if (!SendWaiting(Server(), ServerSink(), s, Numbered(i, 2))) return;
                     }},
                    {&ClientSink(), &ServerSink()});
    EXPECT_TRUE(ServerSink().WaitUntil([&] { return ServerSink().Data(s).size() >= kCount; }));
    EXPECT_TRUE(ClientSink().WaitUntil([&] { return ClientSink().Data(c).size() >= kCount; }));
    EXPECT_TRUE(InOrder(ServerSink().Data(s), kCount, 1));
    EXPECT_TRUE(InOrder(ClientSink().Data(c), kCount, 2));
}
