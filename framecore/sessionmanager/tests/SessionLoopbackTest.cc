// Two session managers in one process, a client and a server, on loopback.
#include <gtest/gtest.h>

#include <algorithm>

#include "framecore/sessionmanager/tests/ScriptedPeer.h"
#include "framecore/sessionmanager/tests/SessionNetSupport.h"
#include "framecore/zarivuve/WTime.h"

using namespace sessiontest;

namespace {
constexpr uint16_t kApp = 20;

class SessionsTest : public SessionLoopback {
protected:
    void SetUp() override {
        SessionLoopback::SetUp();
        ASSERT_EQ(Server()->RegisterApplication(kApp, ServerSink().Target(), 1), S_OK);
    }
    // A manager of the test's own, started, with a TCP listen on `port`; the caller releases it.
    WSESSION::CWSessionManager* ListeningManager(uint16_t& port) {
        auto* manager = new WSESSION::CWSessionManager(nullptr, m_pFramework.get());
        manager->NonDelegatingAddRef();
        port = FreePort();
        EXPECT_EQ(manager->Start(), S_OK);
        EXPECT_NE(manager->AddTcpListen2(Loopback(), port, 1), 0u);
        return manager;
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
    ExchangeInOrder(c, s, 10000, 1, 2);
}

// Packets are written after the session lock: several client threads on one session must still put
// them on the wire in the order they were sent (for reliable packets a gap would break the link) and
// keep each thread's own order. On the unreliable session the server reads nothing at first, so the
// client's socket fills and the senders also take the busy answer and its 0x1007 (the would-block
// flag is set by a write that ends after the session lock was released).
TEST_F(SessionsTest, SeveralThreadsSendingOnOneSessionKeepTheirOrder) {
    struct Case {
        SESSIONTYPE type;
        bool holdServer;
    };
    for (const Case& k : {Case{SESSIONTYPE_RELIABLE, false}, Case{SESSIONTYPE_UNRELIABLE, true}}) {
        SCOPED_TRACE(k.type == SESSIONTYPE_RELIABLE ? "reliable" : "unreliable");
        const uint16_t port = ListenTcp();
        uint16_t c = 0, s = 0;
        ASSERT_TRUE(Connect(Link("TCP", port), k.type, kApp, c, s));
        if (k.holdServer) SmallBuffers(c, s);
        constexpr uint32_t kThreads = 4;
        constexpr uint32_t kCount = 2000;
        std::atomic<size_t> done{0};
        std::vector<std::thread> senders;
        for (uint32_t t = 0; t < kThreads; ++t)
            senders.emplace_back([&, t] {
                for (uint32_t i = 0; i < kCount; ++i)
                    if (!SendWaiting(Client(), ClientSink(), c,
                                     std::to_string(t) + "|" + Numbered(i, 30 + t)))
                        break;
                ++done;
            });
        // The server reads once the senders were told to wait, or after a while in any case.
        const auto start = std::chrono::steady_clock::now();
        bool held = k.holdServer;
        while (done.load() < kThreads) {
            ClientSink().Pump();
            if (held && (ClientSink().Count(SESSION_EVENT_WRITABLE, c) > 0 ||
                         std::chrono::steady_clock::now() - start > std::chrono::seconds(3)))
                held = false;
            if (!held) ServerSink().Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::thread& t : senders) t.join();
        if (k.holdServer) {
            EXPECT_GT(ClientSink().Count(SESSION_EVENT_WRITABLE, c), 0u);
        }
        EXPECT_TRUE(ServerSink().WaitUntil([&] { return ServerSink().Data(s).size() >= kThreads * kCount; }));
        std::vector<std::vector<std::string>> byThread(kThreads);
        for (const std::string& m : ServerSink().Data(s)) {
            const size_t bar = m.find('|');
            ASSERT_NE(bar, std::string::npos);
            const uint32_t t = static_cast<uint32_t>(std::stoul(m.substr(0, bar)));
            ASSERT_LT(t, kThreads);
            byThread[t].push_back(m.substr(bar + 1));
        }
        for (uint32_t t = 0; t < kThreads; ++t)
            EXPECT_TRUE(InOrder(byThread[t], kCount, 30 + t)) << "thread " << t;
        EXPECT_EQ(ClientSink().Count(SESSION_EVENT_DISCONNECTED, c), 0u);
        EXPECT_EQ(ServerSink().Count(SESSION_EVENT_DISCONNECTED, s), 0u);
        EXPECT_FALSE(m_Log.Contains("Lost packet"));
    }
}

// A busy answer is owed its 0x1007 even when a send of another thread gets through before the
// socket's send-complete event is handled: that send is made here from inside the window, on the
// working thread as it starts handling the event.
TEST_F(SessionsTest, BusyUnreliableSenderHearsOfWritableThoughAnotherSendGotThrough) {
    const uint16_t port = ListenTcp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_UNRELIABLE, kApp, c, s));
    SmallBuffers(c, s);
    // The server reads nothing until the client is told to wait.
    std::string msg(4000, 'u');
    auto send = [&] {
        return Client()->Send(c, reinterpret_cast<uint8_t*>(msg.data()), static_cast<uint32_t>(msg.size()));
    };
    // Busy, until nothing drains any more by itself (the server's reading paused).
    size_t writable = 0;
    for (int round = 0;; ++round) {
        ASSERT_LT(round, 100);
        ClientSink().Pump();
        writable = ClientSink().Count(SESSION_EVENT_WRITABLE, c);
        HRESULT hr = S_OK;
        for (int i = 0; i < 100000 && hr == S_OK; ++i) hr = send();
        ASSERT_EQ(hr, E_SEND_BUFFER_FULL);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ClientSink().Pump();
        if (ClientSink().Count(SESSION_EVENT_WRITABLE, c) == writable) break;
    }
    std::atomic<bool> hooked{false}, through{false};
    const std::string line = "OnTcpSendComplete sessionid = " + std::to_string(c) + ",";
    m_Log.SetHook([&](const std::string& text) {
        if (text.rfind(line, 0) != 0 || hooked.exchange(true)) return;
        // Another sender, until one of its sends gets through (the server is reading now).
        for (int i = 0; i < 5000 && !through; ++i) {
            if (send() == S_OK)
                through = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const bool told = ClientSink().WaitUntil([&] {
        ServerSink().Pump();
        return ClientSink().Count(SESSION_EVENT_WRITABLE, c) > writable;
    });
    m_Log.SetHook(nullptr);
    EXPECT_TRUE(hooked.load());
    EXPECT_TRUE(through.load());
    EXPECT_TRUE(told) << "the busy sender was never told it may send again";
}

TEST_F(SessionsTest, KilledLinkReconnectsWithoutLossOrDuplicate) {
    const uint16_t port = ListenTcp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, kApp, c, s));
    constexpr uint32_t kCount = 3000;
    ExchangeInOrder(c, s, kCount, 3, 4, [&](uint32_t i) {
        if (i != kCount / 3) return;
        // The link breaks under the traffic of both directions: garbage in the server's stream makes
        // the client drop the connection.
        char garbage[] = {0, 5, 0, 0, static_cast<char>(0x92)};
        WNET_TCP_Send(m_pServer->GetSessionSock(s), garbage, sizeof garbage);
    });
    EXPECT_TRUE(ClientSink().WaitFor(SESSION_EVENT_RECONNECTED, c));
    EXPECT_TRUE(ServerSink().WaitFor(SESSION_EVENT_RECONNECTED, s));
    auto links = [](std::vector<uint32_t> codes) {
        codes.erase(std::remove(codes.begin(), codes.end(), SESSION_EVENT_WRITABLE), codes.end());
        return codes;
    };
    EXPECT_EQ(links(ClientSink().Codes(c)),
              (std::vector<uint32_t>{SESSION_EVENT_CREATED, SESSION_EVENT_DISCONNECTED,
                                     SESSION_EVENT_RECONNECTED}));
    EXPECT_EQ(links(ServerSink().Codes(s)),
              (std::vector<uint32_t>{SESSION_EVENT_ACCEPTED, SESSION_EVENT_DISCONNECTED,
                                     SESSION_EVENT_RECONNECTED}));
}

TEST_F(SessionsTest, PeerByeClosesAndOwnCloseQueuesNothing) {
    const uint16_t port = ListenTcp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, kApp, c, s));
    ASSERT_TRUE(SendWaiting(Client(), ClientSink(), c, "hello"));
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_DATA, s));
    const size_t clientEvents = ClientSink().Events(c).size();
    EXPECT_EQ(Client()->CloseSession(c), S_OK);
    EXPECT_TRUE(ServerSink().WaitFor(SESSION_EVENT_CLOSED, s));
    EXPECT_EQ(ServerSink().Codes(s), (std::vector<uint32_t>{SESSION_EVENT_ACCEPTED, SESSION_EVENT_CLOSED}));
    SESSIONINFO info{};
    ASSERT_EQ(Server()->GetSessionInfo(s, &info), S_OK);
    EXPECT_EQ(info.dwState, SESSION_STATE_CLOSED);
    EXPECT_EQ(Client()->GetEvent(c), nullptr);
    EXPECT_EQ(ClientSink().Events(c).size(), clientEvents);
    EXPECT_EQ(Client()->Send(c, reinterpret_cast<uint8_t*>(const_cast<char*>("x")), 1), E_FAIL);
    // Closing an unknown session is no error.
    EXPECT_EQ(Client()->CloseSession(c), S_OK);
    EXPECT_TRUE(m_Log.Contains("Failed get session event,session queue is not existed,sessionid = " +
                               std::to_string(c)));
}

TEST_F(SessionsTest, EventsHandedOutBeforeCloseStayValid) {
    const uint16_t port = ListenTcp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, kApp, c, s));
    ServerSink().Hold(true);
    ASSERT_TRUE(SendWaiting(Client(), ClientSink(), c, "kept"));
    SESSION_EVENT* e = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (e = Server()->GetEvent(s)) != nullptr; }));
    ASSERT_EQ(e->dwEvent, SESSION_EVENT_DATA);
    EXPECT_EQ(Server()->CloseSession(s), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(e->pData), e->dwLength), "kept");
    EXPECT_EQ(Server()->FreeEvent(s, e), S_OK);
    EXPECT_TRUE(ClientSink().WaitFor(SESSION_EVENT_CLOSED, c));
    // The closed object waits before it is reused.
    EXPECT_EQ(m_pServer->GetClosedCount(), 1u);
}

TEST_F(SessionsTest, UnknownApplicationIsRefusedAfterThreePasses) {
    const uint16_t port = ListenTcp();
    const uint16_t c =
        Client()->CreateSession(Link("TCP", port).c_str(), SESSIONTYPE_RELIABLE, 21, ClientSink().Target());
    ASSERT_NE(c, 0);
    EXPECT_TRUE(ClientSink().WaitFor(SESSION_EVENT_CREATE_FAILED, c));
    EXPECT_EQ(ClientSink().Codes(c), std::vector<uint32_t>{SESSION_EVENT_CREATE_FAILED});
    const std::string log = m_Log.Text();
    size_t refusals = 0;
    for (size_t at = log.find("Failed to verify session request"); at != std::string::npos;
         at = log.find("Failed to verify session request", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 3u);
    SESSIONINFO info{};
    ASSERT_EQ(Client()->GetSessionInfo(c, &info), S_OK);
    EXPECT_EQ(info.dwState, SESSION_STATE_CLOSED);
    EXPECT_EQ(m_pServer->GetSessionCount(), 0u);
}

TEST_F(SessionsTest, LinkWithoutUsableServerFailsAtOnce) {
    // A reliable session cannot go over UDP.
    const uint16_t c = Client()->CreateSession("UDP:127.0.0.1:5000;TCP:127.0.0.1:0", SESSIONTYPE_RELIABLE,
                                               kApp, ClientSink().Target());
    ASSERT_NE(c, 0);
    EXPECT_TRUE(ClientSink().WaitFor(SESSION_EVENT_CREATE_FAILED, c, 1, 3000));
}

TEST_F(SessionsTest, KeepAliveHoldsAnIdleSessionPastItsTimeout) {
    const uint16_t port = ListenTcp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, kApp, c, s));
    // A receive timeout of 8 s against the periodic check of 5 s: only the
    // keep-alives (every check, the interval being 2 s) keep it up.
    ASSERT_EQ(Client()->SetSessionTimeout(c, 8000), S_OK);
    ASSERT_EQ(Server()->SetSessionTimeout(s, 8000), S_OK);
    ASSERT_TRUE(SendWaiting(Client(), ClientSink(), c, "first"));
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_DATA, s));
    std::this_thread::sleep_for(std::chrono::milliseconds(14000));
    ClientSink().Pump();
    ServerSink().Pump();
    EXPECT_EQ(ClientSink().Codes(c), std::vector<uint32_t>{SESSION_EVENT_CREATED});
    EXPECT_EQ(ServerSink().Codes(s), std::vector<uint32_t>{SESSION_EVENT_ACCEPTED});
    SESSIONINFO info{};
    ASSERT_EQ(Client()->GetSessionInfo(c, &info), S_OK);
    EXPECT_EQ(info.dwState, SESSION_STATE_CONNECTED);
    ASSERT_TRUE(SendWaiting(Server(), ServerSink(), s, "still here"));
    EXPECT_TRUE(ClientSink().WaitFor(SESSION_EVENT_DATA, c));
}

TEST_F(SessionsTest, AFloodTheClientDoesNotReadLosesNothing) {
    const uint16_t port = ListenTcp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, kApp, c, s));
    ClientSink().Hold(true);
    constexpr uint32_t kCount = 4000;
    for (uint32_t i = 0; i < kCount; ++i) {
        const std::string m = std::to_string(i);
        ASSERT_TRUE(SendWaiting(Server(), ServerSink(), s, m));
    }
    // The client's queue holds 1,000 events: the rest waits, unacknowledged,
    // in the receiving session and the sender's buffer; nothing is dropped
    // and the link stays up. The full queue shows as the client's session
    // pausing its socket's reading.
    const std::string paused = ",sessionid = " + std::to_string(c) + ".";
    ASSERT_TRUE(sessiontest::WaitUntil([&] {
        const std::string log = m_Log.Text();
        for (size_t at = log.find("Pause sock read,"); at != std::string::npos;
             at = log.find("Pause sock read,", at + 1))
            if (log.compare(log.find(",sessionid", at), paused.size(), paused) == 0) return true;
        return false;
    })) << "the client never filled its queue";
    ClientSink().Hold(false);
    ASSERT_TRUE(ClientSink().WaitUntil([&] { return ClientSink().Count(SESSION_EVENT_DATA, c) >= kCount; }));
    std::vector<std::string> got = ClientSink().Data(c);
    ASSERT_EQ(got.size(), kCount);
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(got[i], std::to_string(i)) << i;
    EXPECT_EQ(ClientSink().Count(SESSION_EVENT_DISCONNECTED, c), 0u);
    EXPECT_FALSE(m_Log.Contains("Failed to push event to queue"));
}

TEST_F(SessionsTest, UnreliableSessionOverUdpExchangesData) {
    const uint16_t port = ListenUdp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("UDP", port), SESSIONTYPE_UNRELIABLE, kApp, c, s));
    SESSIONINFO ci{};
    ASSERT_EQ(Client()->GetSessionInfo(c, &ci), S_OK);
    EXPECT_EQ(ci.dwTcp, 0u);
    EXPECT_EQ(ci.dwSessionType, SESSIONTYPE_UNRELIABLE);
    int32_t max = 0;
    int size = 4;
    ASSERT_EQ(Client()->GetSessionParam(c, SESSION_PARAM_MAX_PAYLOAD, reinterpret_cast<char*>(&max), &size),
              S_OK);
    EXPECT_EQ(max, 1435);
    std::string big(1436, 'x');
    EXPECT_EQ(Client()->Send(c, reinterpret_cast<uint8_t*>(big.data()), 1436), E_INVALIDARG);
    EXPECT_TRUE(m_Log.Contains("Max data packet,datalen = 1436"));
    EXPECT_EQ(Client()->Send(c, reinterpret_cast<uint8_t*>(big.data()), 1435), S_OK);
    for (uint32_t i = 0; i < 50; ++i) {
        std::string up = "up" + std::to_string(i), down = "down" + std::to_string(i);
        ASSERT_TRUE(SendWaiting(Client(), ClientSink(), c, up));
        ASSERT_TRUE(SendWaiting(Server(), ServerSink(), s, down));
    }
    EXPECT_TRUE(ServerSink().WaitUntil([&] { return ServerSink().Data(s).size() >= 51; }));
    EXPECT_TRUE(ClientSink().WaitUntil([&] { return ClientSink().Data(c).size() >= 50; }));
    std::vector<std::string> atServer = ServerSink().Data(s), atClient = ClientSink().Data(c);
    ASSERT_EQ(atServer.size(), 51u);
    EXPECT_EQ(atServer[0], big.substr(0, 1435));
    EXPECT_EQ(atServer[50], "up49");
    EXPECT_EQ(atClient.back(), "down49");
    EXPECT_EQ(Client()->CloseSession(c), S_OK);
    EXPECT_TRUE(ServerSink().WaitFor(SESSION_EVENT_CLOSED, s));
}

TEST_F(SessionsTest, RawApplicationsTakeWhatTheirPrefixNames) {
    const uint16_t tcpPort = ListenTcp();
    const uint16_t udpPort = ListenUdp();
    std::atomic<int> notes{0};
    WBASE_NOTIFY raw{};
    raw.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    raw.pNotifyProc = [](uint32_t, uint64_t, int64_t, uint32_t, uint64_t user) -> int8_t {
        ++*reinterpret_cast<std::atomic<int>*>(user);
        return 1;
    };
    raw.dwUserData = reinterpret_cast<uint64_t>(&notes);
    SESSIONRAWAPP http{};
    std::memcpy(http.abPrefix, "GET ", 4);
    http.dwPrefixLen = 4;
    http.bCompare = 0;
    http.bTcp = 1;
    SESSIONRAWAPP dgram{};
    std::memcpy(dgram.abPrefix, "RAW!", 4);
    dgram.dwPrefixLen = 4;
    dgram.bCompare = 1;
    dgram.bUdp = 1;
    const uint32_t httpId = Server()->RegisterRawApplication(&http, &raw);
    const uint32_t dgramId = Server()->RegisterRawApplication(&dgram, &raw);
    ASSERT_GE(httpId, 0x10000u);
    ASSERT_EQ(dgramId, httpId + 1);
    SESSIONRAWAPP tooLong = http;
    tooLong.dwPrefixLen = 33;
    EXPECT_EQ(Server()->RegisterRawApplication(&tooLong, &raw), 0u);

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = htons(tcpPort);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string request = "get /index HTTP/1.0\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::vector<std::string> got;
    uint32_t rawSock = 0;
    auto pull = [&](uint32_t id) {
        while (WNET_EVENT* e = Server()->GetRawEvent(id)) {
            if (e->type == WNET_EVENT_DATA || e->type == WNET_EVENT_UDP_DATA)
                got.emplace_back(reinterpret_cast<char*>(e->pData), e->dwLength);
            if (e->type == WNET_EVENT_DATA) rawSock = e->sockId;
            Server()->FreeRawEvent(id, e);
        }
    };
    ASSERT_TRUE(WaitUntil([&] {
        pull(httpId);
        return !got.empty();
    }));
    EXPECT_EQ(got[0], request);
    // Later bytes of that connection belong to the application too.
    ASSERT_EQ(send(fd, "more", 4, 0), 4);
    ASSERT_TRUE(WaitUntil([&] {
        pull(httpId);
        return got.size() >= 2;
    }));
    EXPECT_EQ(got[1], "more");
    EXPECT_NE(rawSock, 0u);
    close(fd);

    const int ufd = socket(AF_INET, SOCK_DGRAM, 0);
    a.sin_port = htons(udpPort);
    ASSERT_EQ(sendto(ufd, "nothing", 7, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), 7);
    ASSERT_EQ(sendto(ufd, "RAW!hello", 9, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), 9);
    ASSERT_TRUE(WaitUntil([&] {
        pull(dgramId);
        return got.size() >= 3;
    }));
    EXPECT_EQ(got[2], "RAW!hello");
    close(ufd);
    EXPECT_GE(notes.load(), 3);
    EXPECT_EQ(Server()->UnRegisterRawApplication(httpId), S_OK);
    EXPECT_EQ(Server()->UnRegisterRawApplication(dgramId), S_OK);
}

TEST_F(SessionsTest, SequenceNumbersWrapWithoutLoss) {
    const uint16_t port = ListenTcp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, kApp, c, s));
    // Past 65,535 the numbers start again at 0, on both the sending side's
    // acknowledgements and the receiving side's order check.
    constexpr uint32_t kCount = 70000;
    RunWhilePumping({[&] {
                        for (uint32_t i = 0; i < kCount; ++i)
                            if (!SendWaiting(Client(), ClientSink(), c, std::to_string(i))) return;
                    }},
                    {&ClientSink(), &ServerSink()});
    ASSERT_TRUE(ServerSink().WaitUntil([&] { return ServerSink().Count(SESSION_EVENT_DATA, s) >= kCount; }));
    const std::vector<std::string> got = ServerSink().Data(s);
    ASSERT_EQ(got.size(), kCount);
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(got[i], std::to_string(i));
}

TEST_F(SessionsTest, SharedUdpListenCarriesACreatedSessionUntilItIsRemoved) {
    const uint16_t serverPort = ListenUdp();
    uint32_t clientListen = 0;
    const uint16_t clientPort = FreePort(SOCK_DGRAM);
    clientListen = Client()->AddUdpListen2(Loopback(), clientPort, 0);
    ASSERT_NE(clientListen, 0u);
    const uint16_t c = Client()->CreateSession2(Link("UDP", serverPort).c_str(), SESSIONTYPE_UNRELIABLE, kApp,
                                                ClientSink().Target(), clientListen);
    ASSERT_NE(c, 0);
    ASSERT_TRUE(ClientSink().WaitFor(SESSION_EVENT_CREATED, c));
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_ACCEPTED));
    const uint16_t s = ServerSink().SessionOf(SESSION_EVENT_ACCEPTED);
    // The session speaks from the listen's port.
    SESSIONINFO si{};
    ASSERT_EQ(Server()->GetSessionInfo(s, &si), S_OK);
    EXPECT_EQ(si.wRemotePort, clientPort);
    ASSERT_TRUE(SendWaiting(Client(), ClientSink(), c, "shared"));
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_DATA, s));
    ASSERT_TRUE(SendWaiting(Server(), ServerSink(), s, "back"));
    ASSERT_TRUE(ClientSink().WaitFor(SESSION_EVENT_DATA, c));
    // A listen added with flag 0 takes its sessions down with it; the
    // session then reconnects on a socket of its own.
    EXPECT_EQ(Client()->RemoveUdpListen(clientListen), S_OK);
    EXPECT_TRUE(ClientSink().WaitFor(SESSION_EVENT_DISCONNECTED, c));
    EXPECT_TRUE(ClientSink().WaitFor(SESSION_EVENT_RECONNECTED, c));
    ASSERT_TRUE(SendWaiting(Client(), ClientSink(), c, "again"));
    ASSERT_TRUE(ServerSink().WaitUntil([&] { return ServerSink().Data(s).size() >= 2; }));
    EXPECT_EQ(ServerSink().Data(s).back(), "again");
}

TEST_F(SessionsTest, TheFirstInterfaceServesFileTransferWithUserValues) {
    const uint16_t port = ListenTcp();
    ISessionManager* v1 = nullptr;
    ASSERT_EQ(Client()->QueryInterface(IID_ISessionManager, reinterpret_cast<void**>(&v1)), S_OK);
    const uint16_t c =
        v1->CreateSession(Link("TCP", port).c_str(), SESSIONTYPE_RELIABLE, kApp, ClientSink().Target());
    ASSERT_NE(c, 0);
    ASSERT_TRUE(ClientSink().WaitFor(SESSION_EVENT_CREATED, c));
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_ACCEPTED));
    const uint16_t s = ServerSink().SessionOf(SESSION_EVENT_ACCEPTED);
    EXPECT_EQ(v1->SetUserData(c, 0x1111, 0x2222), S_OK);
    std::string block = "file block";
    ASSERT_EQ(v1->Send(c, reinterpret_cast<uint8_t*>(block.data()), static_cast<uint32_t>(block.size())),
              S_OK);
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_DATA, s));
    std::string reply = "ok";
    ASSERT_EQ(Server()->Send(s, reinterpret_cast<uint8_t*>(reply.data()), 2), S_OK);
    ASSERT_TRUE(ClientSink().WaitFor(SESSION_EVENT_DATA, c));
    const Ev got = ClientSink().Events(c).back();
    EXPECT_EQ(got.data, "ok");
    EXPECT_EQ(got.user1, 0x1111u);
    EXPECT_EQ(got.user2, 0x2222u);
    // A new target takes the session's later events.
    EventSink other(Client(), 777);
    EXPECT_EQ(v1->SetSessionNotify(c, other.Target()), S_OK);
    EXPECT_EQ(v1->SetSessionNotify(c, nullptr), E_POINTER);
    ASSERT_EQ(Server()->Send(s, reinterpret_cast<uint8_t*>(reply.data()), 2), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return other.Notifications() >= 1; }));
    EXPECT_EQ(v1->CloseSession(c), S_OK);
    v1->Release();
}

// A chunk's data notes are delivered after the session lock is given up. A target the client
// replaced or closed must still never be called once SetSessionNotify or CloseSession has returned
// (the client may free what it points at), while the peer streams at it all the time.
TEST_F(SessionsTest, ATargetReplacedOrClosedUnderAStreamIsNeverCalledAfterwards) {
    struct Guarded {
        WBASE_NOTIFY notify{};
        std::atomic<bool> retired{false};
        std::atomic<uint64_t> notes{0}, late{0};
        static int8_t Callback(uint32_t, uint64_t, int64_t, uint32_t, uint64_t user) {
            auto* self = reinterpret_cast<Guarded*>(user);
            ++(self->retired.load() ? self->late : self->notes);
            return 1;
        }
        Guarded() {
            notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
            notify.pNotifyProc = &Guarded::Callback;
            notify.dwUserData = reinterpret_cast<uint64_t>(this);
        }
    };
    const uint16_t port = ListenTcp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, kApp, c, s));
    Guarded targets[2];
    ASSERT_EQ(Client()->SetSessionNotify(c, &targets[0].notify), S_OK);
    std::atomic<bool> closed{false};
    std::thread sender([&] {
        std::string msg(200, 's');
        while (!closed.load()) {
            const size_t writable = ServerSink().Count(SESSION_EVENT_WRITABLE, s);
            const HRESULT hr = Server()->Send(s, reinterpret_cast<uint8_t*>(msg.data()), 200);
            // Anything but busy: the session is gone with the client's close.
            if (hr != S_OK && hr != E_SEND_BUFFER_FULL) return;
            if (hr == E_SEND_BUFFER_FULL) ServerSink().WaitFor(SESSION_EVENT_WRITABLE, s, writable + 1, 200);
        }
    });
    const auto drain = [&] {
        while (SESSION_EVENT* e = Client()->GetEvent(c)) Client()->FreeEvent(c, e);
    };
    int current = 0;
    for (int swap = 0; swap < 20000; ++swap) {
        Guarded& next = targets[1 - current];
        next.retired = false;
        ASSERT_EQ(Client()->SetSessionNotify(c, &next.notify), S_OK);
        targets[current].retired = true;
        current = 1 - current;
        drain();
    }
    EXPECT_TRUE(WaitUntil([&] { return targets[current].notes.load() > 0; }));
    ASSERT_EQ(Client()->CloseSession(c), S_OK);
    targets[current].retired = true;
    closed = true;
    // The server's session closes on the client's Bye, which ends the sender's waits.
    EXPECT_TRUE(ServerSink().WaitFor(SESSION_EVENT_CLOSED, s));
    sender.join();
    EXPECT_GT(targets[0].notes.load() + targets[1].notes.load(), 100u);
    EXPECT_EQ(targets[0].late.load(), 0u);
    EXPECT_EQ(targets[1].late.load(), 0u);
}

TEST_F(SessionsTest, ClosedSessionsAndPendingAcceptsAgeOut) {
    const uint16_t tcp = ListenTcp();
    const uint16_t udp = ListenUdp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", tcp), SESSIONTYPE_RELIABLE, kApp, c, s));
    ASSERT_EQ(Client()->CloseSession(c), S_OK);
    EXPECT_EQ(m_pClient->GetClosedCount(), 1u);
    // A UDP request whose Active never comes.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    a.sin_port = htons(udp);
    const uint8_t req[] = {0x00, 0x0c, 0x00, 0x00, 0x12, 0x21, 0x00, kApp, 0x00, 0x09, 0x00, 0x01};
    ASSERT_EQ(sendto(fd, req, sizeof req, 0, reinterpret_cast<sockaddr*>(&a), sizeof a), 12);
    ASSERT_TRUE(WaitUntil([&] { return m_pServer->GetPendingAcceptCount() == 1; }));
    close(fd);
    // Sixteen seconds later (by the tick clock) both are gone.
    const uint32_t offset = ZARIVUVE::GetTickCountOffset();
    ZARIVUVE::SetTickCountOffset(offset + 16000);
    const bool aged = WaitUntil(
        [&] { return m_pServer->GetPendingAcceptCount() == 0 && m_pClient->GetClosedCount() == 0; }, 10000);
    ZARIVUVE::SetTickCountOffset(offset);
    EXPECT_TRUE(aged);
    EXPECT_TRUE(m_Log.Contains("Udp accept item timeout"));
}

namespace {
// Whether the server manager is destroyed rather than only stopped.
class ManagerGoneTest : public SessionsTest, public ::testing::WithParamInterface<bool> {};
}  // namespace

// The server's socket worker hands it the client's stream while the server is stopped or
// destroyed: the stop waits for the handlings under way, and nothing touches the manager after it
// (ThreadSanitizer and AddressSanitizer builds see any that does).
TEST_P(ManagerGoneTest, ServerGoesWhileTheClientStreams) {
    const bool destroy = GetParam();
    const uint16_t port = ListenTcp();
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, kApp, c, s));
    std::atomic<bool> done{false};
    std::atomic<bool> serverSends{true};
    std::thread client([&] {
        for (uint32_t i = 0; !done.load(); ++i) {
            const std::string m = Numbered(i, 1);
            while (!done.load() && Client()->Send(c, reinterpret_cast<uint8_t*>(const_cast<char*>(m.data())),
                                                  static_cast<uint32_t>(m.size())) == E_SEND_BUFFER_FULL)
                ClientSink().Pump();
        }
    });
    std::thread server([&] {
        for (uint32_t i = 0; serverSends.load(); ++i) {
            const std::string m = Numbered(i, 2);
            Server()->Send(s, reinterpret_cast<uint8_t*>(const_cast<char*>(m.data())),
                           static_cast<uint32_t>(m.size()));
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(ServerSink().WaitUntil([&] { return ServerSink().Data(s).size() >= 300; }));
    if (destroy) {
        serverSends.store(false);
        server.join();
        m_pServer->NonDelegatingRelease();
        m_pServer = nullptr;
    } else {
        EXPECT_EQ(Server()->Stop(), S_OK);
        serverSends.store(false);
        server.join();
    }
    // The client goes on writing to a peer that is gone until it hears so.
    EXPECT_TRUE(ClientSink().WaitUntil([&] {
        return ClientSink().Count(SESSION_EVENT_CLOSED, c) +
                   ClientSink().Count(SESSION_EVENT_DISCONNECTED, c) >
               0;
    }));
    done.store(true);
    client.join();
    const std::vector<std::string> got = ServerSink().Data(s);
    EXPECT_TRUE(InOrder(got, static_cast<uint32_t>(got.size()), 1));
}

INSTANTIATE_TEST_SUITE_P(StopOrDestroy, ManagerGoneTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Destroyed") : std::string("Stopped");
                         });

// A connection the listen handed over belongs to the manager alone until its first bytes are
// handled. Here the manager's working thread is held in the connection's announcement until a stop
// has begun, so that the request behind it is never handled. The stop must close the connection:
// left open, its later data or close would be announced to the threads of a manager that is gone
// (AddressSanitizer sees that).
TEST_F(SessionsTest, AStopClosesAConnectionHandedOverWhoseRequestWasNotHandled) {
    for (const bool thenClose : {false, true}) {
        SCOPED_TRACE(thenClose ? "the peer closes after the stop" : "the peer sends after the stop");
        uint16_t port = 0;
        WSESSION::CWSessionManager* manager = ListeningManager(port);
        ISessionManager2* m = manager;
        EventSink sink(m, 503);
        ASSERT_EQ(m->RegisterApplication(kApp, sink.Target(), 1), S_OK);
        std::atomic<bool> announced{false};
        m_Log.SetHook([&](const std::string& line) {
            if (line.rfind("Tcp Accept,", 0) != 0 || announced.exchange(true)) return;
            // Listen operations answer E_POINTER once the stop has begun.
            WaitUntil([&] { return m->RemoveTcpListen(0) == E_POINTER; });
        });
        PlainSocket conn = PlainSocket::Connect(port);
        ASSERT_TRUE(conn.Send(ReqPacket(0, kApp, 0x0404)));
        ASSERT_TRUE(WaitUntil([&] { return announced.load(); }));
        EXPECT_EQ(manager->GetNewConnectionCount(), 1u);
        EXPECT_EQ(m->Stop(), S_OK);
        m_Log.SetHook(nullptr);
        EXPECT_EQ(manager->GetSessionCount(), 0u);
        EXPECT_TRUE(conn.Recv(10).empty()) << "the request was answered";
        EXPECT_TRUE(conn.Closed()) << "the stop left the connection open";
        manager->NonDelegatingRelease();
        if (thenClose)
            conn.Close();
        else
            conn.Send(ReqPacket(0, kApp, 0x0405));
    }
}

// A raw application's connections go with it, when it is unregistered or when its manager stops:
// their later bytes would be announced to the application's thread, which is gone
// (AddressSanitizer sees that).
TEST_F(SessionsTest, ARawApplicationsConnectionsCloseWhenItGoes) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "its manager stops" : "it is unregistered");
        uint16_t port = 0;
        WSESSION::CWSessionManager* manager = ListeningManager(port);
        ISessionManager2* m = manager;
        WBASE_NOTIFY none{};
        none.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        none.pNotifyProc = [](uint32_t, uint64_t, int64_t, uint32_t, uint64_t) -> int8_t { return 1; };
        SESSIONRAWAPP http{};
        std::memcpy(http.abPrefix, "GET ", 4);
        http.dwPrefixLen = 4;
        http.bTcp = 1;
        const uint32_t id = m->RegisterRawApplication(&http, &none);
        ASSERT_NE(id, 0u);
        PlainSocket conn = PlainSocket::Connect(port);
        const std::string request = "GET / HTTP/1.0\r\n\r\n";
        ASSERT_TRUE(conn.Send(Bytes(request.begin(), request.end())));
        bool got = false;
        ASSERT_TRUE(WaitUntil([&] {
            while (WNET_EVENT* e = m->GetRawEvent(id)) {
                got = got || e->type == WNET_EVENT_DATA;
                m->FreeRawEvent(id, e);
            }
            return got;
        }));
        if (stop)
            EXPECT_EQ(m->Stop(), S_OK);
        else
            EXPECT_EQ(m->UnRegisterRawApplication(id), S_OK);
        EXPECT_TRUE(conn.Closed()) << "the connection outlived its application";
        // More of the request: it reaches nothing.
        conn.Send(Bytes(request.begin(), request.end()));
        manager->NonDelegatingRelease();
    }
}
