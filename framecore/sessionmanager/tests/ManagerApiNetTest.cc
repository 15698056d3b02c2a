// The session manager's interface rules: ids, listens, parameters, the
// module entry, and what answers before Start.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "framecore/sessionmanager/tests/SessionNetSupport.h"

using namespace sessiontest;

TEST(SessionIdTest, CursorWrapsToTheLowestFreeIdAndAllInUseGivesZero) {
    TestFramework framework;
    WSESSION::CWSessionManager manager(nullptr, &framework);
    for (uint32_t i = 1; i <= 65535; ++i) ASSERT_EQ(manager.AllocSessionID(false), i);
    EXPECT_EQ(manager.AllocSessionID(false), 0);
    EXPECT_EQ(manager.AllocSessionID(true), 0);
    manager.FreeSessionID(7);
    manager.FreeSessionID(5);
    EXPECT_EQ(manager.AllocSessionID(false), 5);
    EXPECT_EQ(manager.AllocSessionID(false), 7);
    EXPECT_EQ(manager.AllocSessionID(false), 0);
}

TEST(SessionIdTest, AcceptedSessionIdsAreNotSequential) {
    TestFramework framework;
    WSESSION::CWSessionManager manager(nullptr, &framework);
    std::vector<uint16_t> ids;
    for (int i = 0; i < 200; ++i) ids.push_back(manager.AllocSessionID(true));
    std::set<uint16_t> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), ids.size());
    EXPECT_EQ(distinct.count(0), 0u);
    int steps = 0;
    for (size_t i = 1; i < ids.size(); ++i)
        if (ids[i] == ids[i - 1] + 1) ++steps;
    EXPECT_LT(steps, 10);
}

TEST(SessionManagerModuleTest, EntryAndCreation) {
    ComponentDll table{};
    EXPECT_EQ(QVDll_SessionManager(nullptr), E_POINTER);
    table.cbSize = 64;
    EXPECT_EQ(QVDll_SessionManager(&table), E_FAIL);
    table.cbSize = kComponentDllSize;
    ASSERT_EQ(QVDll_SessionManager(&table), S_OK);
    void* out = nullptr;
    EXPECT_EQ(table.CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr, nullptr, &out),
              E_POINTER);
    EXPECT_EQ(out, nullptr);
    auto framework = std::make_unique<TestFramework>();
    ASSERT_EQ(
        table.CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr, framework.get(), &out),
        S_OK);
    auto* m2 = static_cast<ISessionManager2*>(out);
    ISessionManager* m1 = nullptr;
    ASSERT_EQ(m2->QueryInterface(IID_ISessionManager, reinterpret_cast<void**>(&m1)), S_OK);
    EXPECT_EQ(m1->Release(), 1u);
    // Before Start every operation fails in an orderly way.
    WBASE_NOTIFY n{};
    n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    EXPECT_EQ(m2->AddTcpListen2(0, 5000, 1), 0u);
    EXPECT_EQ(m2->AddUdpListen2(0, 5000, 1), 0u);
    EXPECT_EQ(m1->AddTcpListen(0, 5000), 0u);
    EXPECT_EQ(m2->RemoveUdpListen(2), E_POINTER);
    EXPECT_EQ(m2->CreateSession("TCP:127.0.0.1:5000", SESSIONTYPE_RELIABLE, 1, &n), 0);
    EXPECT_EQ(m2->Send(1, nullptr, 0), E_FAIL);
    EXPECT_EQ(m2->GetEvent(1), nullptr);
    EXPECT_EQ(m2->CloseSession(1), S_OK);
    EXPECT_EQ(m2->Release(), 0u);
    EXPECT_EQ(table.CanUnloadNow(), S_FALSE);
    framework.reset();
    EXPECT_EQ(table.CanUnloadNow(), S_OK);
}

namespace {
class ManagerApiTest : public SessionLoopback {
protected:
    // The late events of an old socket, as the working thread would hand them on: data, a send
    // complete and a close, each followed by `check`.
    void HandLateEvents(WSESSION::CWSessionManager* manager, uint32_t sock, uint16_t sid,
                        const std::function<void()>& check) {
        char bytes[] = "late";
        for (uint32_t type : {WNET_EVENT_DATA, WNET_EVENT_TCP_SEND_COMPLETE, WNET_EVENT_CLOSED}) {
            SCOPED_TRACE(type);
            WNET_EVENT e{};
            e.type = type;
            e.sockId = sock;
            e.qwUserData = sid;
            if (type == WNET_EVENT_DATA) {
                e.pData = reinterpret_cast<uint8_t*>(bytes);
                e.dwLength = 4;
            }
            int8_t free = 1;
            manager->OnTcpNetworkMsg(sock, &e, free);
            check();
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
};
}  // namespace

TEST_F(ManagerApiTest, ListenIdsStartAtTwoAndRemovalRules) {
    const uint32_t tcp = Server()->AddTcpListen2(Loopback(), FreePort(), 1);
    const uint32_t udp = Server()->AddUdpListen2(Loopback(), FreePort(SOCK_DGRAM), 1);
    EXPECT_EQ(tcp, 2u);
    EXPECT_EQ(udp, 3u);
    EXPECT_EQ(Server()->RemoveUdpListen(tcp), E_INVALIDARG);
    EXPECT_EQ(Server()->RemoveUdpListen(udp), S_OK);
    EXPECT_EQ(Server()->RemoveUdpListen(udp), E_INVALIDARG);
    EXPECT_EQ(Server()->RemoveTcpListen(tcp), S_OK);
    // A port that is taken gives no listen.
    const uint16_t port = FreePort();
    ASSERT_NE(Server()->AddTcpListen2(Loopback(), port, 0), 0u);
    EXPECT_EQ(Client()->AddTcpListen2(Loopback(), port, 0), 0u);
}

TEST_F(ManagerApiTest, AddressLinkNamesTheLocalListens) {
    const uint16_t port = FreePort();
    ASSERT_NE(Server()->AddTcpListen2(Loopback(), port, 1), 0u);
    char link[512];
    uint32_t size = sizeof link;
    ASSERT_EQ(Server()->GetAddrLink(link, &size, 1, 0), S_OK);
    const std::string expected = "TCP:127.0.0.1:" + std::to_string(port) + ";";
    EXPECT_EQ(std::string(link).substr(0, expected.size()), expected);
    EXPECT_EQ(size, std::strlen(link));
    EXPECT_EQ(Server()->GetAddrLink(nullptr, &size, 1, 0), E_POINTER);
}

TEST_F(ManagerApiTest, SessionParametersAndUserValues) {
    ASSERT_EQ(Server()->RegisterApplication(20, ServerSink().Target(), 0), S_OK);
    const uint16_t port = FreePort();
    ASSERT_NE(Server()->AddTcpListen2(Loopback(), port, 1), 0u);
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, 20, c, s));
    // A 4-byte parameter of the client's session; -1 when the read fails.
    auto param = [&](int code) {
        int32_t value = 0;
        int size = 4;
        return Client()->GetSessionParam(c, code, reinterpret_cast<char*>(&value), &size) == S_OK ? value
                                                                                                  : -1;
    };
    EXPECT_EQ(param(SESSION_PARAM_TIMEOUT), 60000);
    // Only 4-byte values.
    int32_t value = 77;
    int size = 8;
    EXPECT_EQ(Client()->GetSessionParam(c, SESSION_PARAM_TIMEOUT, reinterpret_cast<char*>(&value), &size),
              E_INVALIDARG);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(Client()->GetSessionParam(c, SESSION_PARAM_TIMEOUT, nullptr, &size), E_INVALIDARG);
    EXPECT_EQ(Client()->SetSessionTimeout(c, 0), E_INVALIDARG);
    ASSERT_EQ(Client()->SetSessionTimeout(c, 20000), S_OK);
    EXPECT_EQ(param(SESSION_PARAM_TIMEOUT), 20000);
    EXPECT_EQ(param(SESSION_PARAM_MAX_PAYLOAD), 65528);
    // The socket's own limits go to the network library.
    const int32_t limit = 65536;
    ASSERT_EQ(
        Client()->SetSessionParam(c, SESSION_PARAM_SEND_BUFFER, reinterpret_cast<const char*>(&limit), 4),
        S_OK);
    EXPECT_EQ(param(SESSION_PARAM_SEND_BUFFER), 65536);
    EXPECT_EQ(Client()->SetSessionParam(c, SESSION_PARAM_SEND_BUFFER, nullptr, 4), E_INVALIDARG);
    EXPECT_EQ(Client()->SetSessionParam(static_cast<uint16_t>(c + 1), 0x1000, "abcd", 4), E_FAIL);
    // A payload of 65,529 bytes does not fit a reliable packet.
    std::string big(65529, 'b');
    EXPECT_EQ(Client()->Send(c, reinterpret_cast<uint8_t*>(big.data()), 65529), E_INVALIDARG);
    EXPECT_TRUE(m_Log.Contains("Max data packet,datalen = 65529"));
    ASSERT_EQ(Client()->Send(c, reinterpret_cast<uint8_t*>(big.data()), 65528), S_OK);
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_DATA, s));
    EXPECT_EQ(ServerSink().Data(s)[0].size(), 65528u);
    // User values travel with every event handed out from now on.
    ASSERT_EQ(Server()->SetUserData(s, 11, 22), S_OK);
    ASSERT_EQ(Client()->Send(c, reinterpret_cast<uint8_t*>(big.data()), 10), S_OK);
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_DATA, s, 2));
    const Ev last = ServerSink().Events(s).back();
    EXPECT_EQ(last.user1, 11u);
    EXPECT_EQ(last.user2, 22u);
    EXPECT_EQ(Server()->SetUserData(static_cast<uint16_t>(s + 1), 1, 2), E_FAIL);
}

TEST_F(ManagerApiTest, ParseAndSortAddrLinkHandsOutRankedEntries) {
    SESSIONSRVADDRITEM* items = nullptr;
    EXPECT_EQ(Client()->ParseAndSortAddrLink(nullptr, 7, 1, nullptr, &items), 0u);
    EXPECT_EQ(Client()->ParseAndSortAddrLink("TCP:127.0.0.1:0", 7, 1, nullptr, &items), 0u);
    ASSERT_EQ(Client()->ParseAndSortAddrLink("UDP:127.0.0.1:7001;TCP:127.0.0.1:7002;", 3, 1, nullptr, &items),
              2u);
    EXPECT_EQ(items[0].bTransport, SESSION_TRANSPORT_TCP);
    EXPECT_EQ(items[0].wPort, 7002);
    EXPECT_EQ(items[1].bTransport, SESSION_TRANSPORT_UDP);
    EXPECT_EQ(items[1].dwIP, Loopback());
    EXPECT_EQ(items[1].bFlag, 0);
    EXPECT_EQ(Client()->FreeSrvAddrItem(items), S_OK);
    ASSERT_EQ(Client()->ParseAndSortAddrLink("UDP:127.0.0.1:7001;TCP:127.0.0.1:7002;", 3, 2, nullptr, &items),
              2u);
    EXPECT_EQ(items[0].bTransport, SESSION_TRANSPORT_UDP);
    EXPECT_EQ(Client()->FreeSrvAddrItem(items), S_OK);
    EXPECT_EQ(Client()->FreeSrvAddrItem(nullptr), S_OK);
}

TEST_F(ManagerApiTest, SessionPingsMeasureAServerThatAnswers) {
    // The server's UDP listen answers session Pings; the ranking measures it
    // once and then takes it from the cache.
    const uint16_t port = ListenUdp();
    SESSIONSRVADDRITEM* items = nullptr;
    const std::string link = "UDP:127.0.0.1:" + std::to_string(port);
    ASSERT_EQ(Client()->ParseAndSortAddrLink(link.c_str(), 2, 2, nullptr, &items), 1u);
    Client()->FreeSrvAddrItem(items);
    auto cache = m_pClient->GetConfig().m_ServerSelector.GetPingCache();
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_LT(cache[0].dwPingValue, WSESSION::kNoPingValue);
    EXPECT_TRUE(m_Log.Contains("Session Ping IP 127.0.0.1") || m_Log.Contains("Ping IP 127.0.0.1,Value"));
}

// The working thread can pull an event of a session's socket, then wait for the session lock while
// the client closes the session (and with it the socket) and the socket's freed slot goes to the
// next connection. The late event must leave that connection alone: the session closed its own
// socket, and the slot's new id is not the old one.
TEST_F(ManagerApiTest, ALateEventOfAClosedSessionsSocketLeavesTheIdsNextConnectionAlone) {
    ASSERT_EQ(Server()->RegisterApplication(20, ServerSink().Target(), 0), S_OK);
    const uint16_t port = FreePort();
    ASSERT_NE(Server()->AddTcpListen2(Loopback(), port, 1), 0u);
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, 20, c, s));
    // The client session's socket, as its log line names it.
    const std::string log = m_Log.Text();
    const std::string created = "Session Created,local sessionid = " + std::to_string(c) + ",";
    const size_t at = log.find(created);
    ASSERT_NE(at, std::string::npos) << log;
    const size_t sockAt = log.find("sock = ", at);
    ASSERT_NE(sockAt, std::string::npos);
    const uint32_t sock = static_cast<uint32_t>(std::stoul(log.substr(sockAt + 7)));
    ASSERT_EQ(Client()->CloseSession(c), S_OK);

    // The freed slot goes to the next connection, one of the test's own.
    const int listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listenFd, 1), 0);
    ASSERT_EQ(getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const uint16_t plainPort = ntohs(a.sin_port);
    WBASE_NOTIFY none{};
    none.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    none.pNotifyProc = [](uint32_t, uint64_t, int64_t, uint32_t, uint64_t) -> int8_t { return 1; };
    // Freed slots come back oldest first: connections until one has the session's old slot.
    auto slot = [](uint32_t id) { return WNET_NETWORK::IdSlot(WNET_TCP_ID_BASE, id); };
    std::vector<uint32_t> others;
    uint32_t next = 0;
    int peer = -1;
    for (int i = 0; i < 8 && (!next || slot(next) != slot(sock)); ++i) {
        if (next) {
            others.push_back(next);
            close(peer);
        }
        next = WNET_TCP_Connect(Loopback(), plainPort, 5000, &none, 0);
        ASSERT_NE(next, 0u);
        peer = accept(listenFd, nullptr, nullptr);
        ASSERT_GE(peer, 0);
    }
    ASSERT_EQ(slot(next), slot(sock)) << "the session's old slot never came back";
    EXPECT_NE(next, sock) << "a closed socket's id named the next connection";

    HandLateEvents(m_pClient, sock, c, [&] {
        // The connection that has the id now still carries its stream.
        char bytes[] = "late";
        ASSERT_EQ(WNET_TCP_Send(next, bytes, 4), 0);
        std::string got;
        char buf[8];
        while (got.size() < 4) {
            pollfd p{peer, POLLIN, 0};
            if (poll(&p, 1, kWaitMs) != 1) break;
            const ssize_t n = recv(peer, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        EXPECT_EQ(got, "late");
    });
    EXPECT_EQ(WNET_TCP_Close(next), 0);
    for (uint32_t id : others) WNET_TCP_Close(id);
    close(peer);
    close(listenFd);
}

// The same for a session that lives on: its link broke and it reconnected, and an event of the old
// socket, pulled before the break was handled, comes after it. The old socket's slot went to the
// reconnection (or the peer's new link) meanwhile; the late event must not reach either, and the
// session carries on without breaking again. Without ids that change with each reuse of a slot the
// late close broke the new link and the late data went into its stream.
TEST_F(ManagerApiTest, ALateEventOfALiveSessionsOldSocketLeavesItsNewLinkAlone) {
    ASSERT_EQ(Server()->RegisterApplication(20, ServerSink().Target(), 0), S_OK);
    const uint16_t port = FreePort();
    ASSERT_NE(Server()->AddTcpListen2(Loopback(), port, 1), 0u);
    uint16_t c = 0, s = 0;
    ASSERT_TRUE(Connect(Link("TCP", port), SESSIONTYPE_RELIABLE, 20, c, s));
    const uint32_t oldSock = m_pClient->GetSessionSock(c);
    ASSERT_NE(oldSock, 0u);
    // Garbage in the server's stream makes the client drop the link and reconnect.
    char garbage[] = {0, 5, 0, 0, static_cast<char>(0x92)};
    ASSERT_EQ(WNET_TCP_Send(m_pServer->GetSessionSock(s), garbage, sizeof garbage), 0);
    ASSERT_TRUE(ClientSink().WaitFor(SESSION_EVENT_RECONNECTED, c));
    ASSERT_TRUE(ServerSink().WaitFor(SESSION_EVENT_RECONNECTED, s));
    const uint32_t newSock = m_pClient->GetSessionSock(c);
    ASSERT_NE(newSock, 0u);
    EXPECT_NE(newSock, oldSock);
    const std::vector<uint32_t> clientCodes = ClientSink().Codes(c);
    const std::vector<uint32_t> serverCodes = ServerSink().Codes(s);

    int round = 0;
    HandLateEvents(m_pClient, oldSock, c, [&] {
        // Both ways, through the link of now.
        const std::string up = "up " + std::to_string(round), down = "down " + std::to_string(round);
        ++round;
        ASSERT_TRUE(SendWaiting(Client(), ClientSink(), c, up));
        ASSERT_TRUE(SendWaiting(Server(), ServerSink(), s, down));
        ASSERT_TRUE(ServerSink().WaitUntil([&] {
            const auto d = ServerSink().Data(s);
            return !d.empty() && d.back() == up;
        }));
        ASSERT_TRUE(ClientSink().WaitUntil([&] {
            const auto d = ClientSink().Data(c);
            return !d.empty() && d.back() == down;
        }));
    });
    EXPECT_EQ(m_pClient->GetSessionSock(c), newSock);
    // No further break on either side.
    auto links = [](std::vector<uint32_t> codes) {
        codes.erase(std::remove(codes.begin(), codes.end(), SESSION_EVENT_WRITABLE), codes.end());
        return codes;
    };
    EXPECT_EQ(links(ClientSink().Codes(c)), links(clientCodes));
    EXPECT_EQ(links(ServerSink().Codes(s)), links(serverCodes));
}
