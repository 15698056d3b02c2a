// TCP sockets over loopback against plain blocking sockets.
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "framecore/wnetwork/WNetGlobal.h"
#include "framecore/wnetwork/WProxyChannel.h"
#include "framecore/wnetwork/WTcpManager.h"
#include "framecore/wnetwork/tests/NetTestSupport.h"

using namespace nettest;

namespace {

WNET_NETWORK::CEventTcpManager* TcpManager() {
    return static_cast<WNET_NETWORK::CEventTcpManager*>(WNET_NETWORK::g_pTcpManager);
}

void RunSocketCheck() {
    WNET_NETWORK::CEventTcpManager* m = TcpManager();
    m->OnTimer(m->GetTimerID());
}

int SetU32(uint32_t id, int code, uint32_t value) {
    int size = 4;
    return WNET_TCP_SetParam(id, code, &value, &size);
}

// A connection from the library to a plain peer, accepted on the peer side.
struct Pair {
    uint32_t id = 0;
    int peer = -1;
    ~Pair() {
        if (peer >= 0) close(peer);
    }
};

class TcpTest : public NetLibrary {
protected:
    void SetUp() override {
        NetLibrary::SetUp();
        m_Listen = PlainListen(m_Port);
        ASSERT_GE(m_Listen, 0);
    }
    void TearDown() override {
        close(m_Listen);
        NetLibrary::TearDown();
    }
    void Open(Pair& p, uint32_t timeoutMs = 5000, uint64_t user = 0) {
        p.id = WNET_TCP_Connect(Loopback(), m_Port, timeoutMs, m_Sink.Target(), user);
        ASSERT_NE(p.id, 0u);
        p.peer = PlainAccept(m_Listen);
        ASSERT_GE(p.peer, 0);
    }

    // Returns once the socket worker that serves `id` has gone round its
    // sockets twice since the call: a witness connection on the same worker
    // gets two bytes, announced one after the other. Whatever the worker had
    // to announce for `id` by then, it has.
    void WorkerWentRound(uint32_t id) {
        Pair w;
        Open(w);
        WorkerWentRound(id, w);
        EXPECT_EQ(WNET_TCP_Close(w.id), 0);
    }
    // The same with a witness the caller keeps (its id stays taken).
    void WorkerWentRound(uint32_t id, Pair& w) {
        ASSERT_EQ(WNET_NETWORK::CEventTcpManager::WorkerIndex(w.id),
                  WNET_NETWORK::CEventTcpManager::WorkerIndex(id));
        const size_t before = m_Sink.Count(WNET_EVENT_DATA, w.id);
        for (size_t i = 1; i <= 2; ++i) {
            ASSERT_TRUE(SendAll(w.peer, "w"));
            ASSERT_TRUE(m_Sink.WaitFor(WNET_EVENT_DATA, w.id, before + i));
        }
        DrainTcp(w.id);
    }

    int m_Listen = -1;
    uint16_t m_Port = 0;
    Sink m_Sink;
};

TEST_F(TcpTest, ConnectsInAllThreeModes) {
    struct Mode {
        uint32_t timeoutMs;
        bool connectedEvent;
    };
    const Mode modes[] = {{0, true}, {5000, false}, {WNET_TIMEOUT_INFINITE, false}};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.timeoutMs);
        m_Sink.Clear();
        Pair p;
        Open(p, mode.timeoutMs, 0xABCD0000u + mode.timeoutMs);
        TcpCollector c(m_Sink, p.id);
        if (mode.connectedEvent) {
            ASSERT_TRUE(c.WaitForType(WNET_EVENT_CONNECTED));
            const Ev& e = c.Events().front();
            EXPECT_EQ(e.type, WNET_EVENT_CONNECTED);
            EXPECT_EQ(e.remoteIP, Loopback());
            EXPECT_EQ(e.remotePort, m_Port);
            EXPECT_EQ(e.localIP, Loopback());
            EXPECT_NE(e.localPort, 0);
            EXPECT_EQ(e.user, 0xABCD0000u + mode.timeoutMs);
        }
        // Both directions work straight away.
        std::string hello = "hello from the library";
        ASSERT_EQ(WNET_TCP_Send(p.id, hello.data(), static_cast<int>(hello.size())), 0);
        EXPECT_EQ(RecvExactly(p.peer, hello.size()), hello);
        ASSERT_TRUE(SendAll(p.peer, "and back"));
        ASSERT_TRUE(c.WaitForData(8));
        EXPECT_EQ(c.Data(), "and back");
        EXPECT_EQ(c.CountType(WNET_EVENT_CONNECTED), mode.connectedEvent ? 1u : 0u);
        for (const Ev& e : c.Events()) {
            if (e.type != WNET_EVENT_DATA) continue;
            EXPECT_EQ(e.sockId, p.id);
            EXPECT_EQ(e.user, 0xABCD0000u + mode.timeoutMs);
        }
        EXPECT_EQ(WNET_TCP_Close(p.id), 0);
    }
}

TEST_F(TcpTest, ConnectToClosedPortFailsWithinItsLimit) {
    const uint16_t closed = FreePort();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), closed, 5000, m_Sink.Target(), 0), 0u);
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_LT(spent, 5000 + 2000);
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), closed, WNET_TIMEOUT_INFINITE, m_Sink.Target(), 0), 0u);
    EXPECT_TRUE(m_Sink.Notes().empty());

    // Asynchronously the id comes back and the failure arrives as an event.
    const uint32_t id = WNET_TCP_Connect(Loopback(), closed, 0, m_Sink.Target(), 0);
    ASSERT_NE(id, 0u);
    TcpCollector c(m_Sink, id);
    ASSERT_TRUE(c.WaitForType(WNET_EVENT_CONNECT_FAILED));
    EXPECT_EQ(Types(c.Events()), std::vector<uint32_t>{WNET_EVENT_CONNECT_FAILED});
    EXPECT_EQ(WNET_TCP_Close(id), 0);
}

TEST_F(TcpTest, RefusesBadConnectArguments) {
    EXPECT_EQ(WNET_TCP_Connect(0, m_Port, 0, m_Sink.Target(), 0), 0u);
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), 0, 0, m_Sink.Target(), 0), 0u);
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), m_Port, 0, nullptr, 0), 0u);
}

TEST_F(TcpTest, SendSizeAndIdTable) {
    Pair p;
    Open(p);
    std::string big = Pattern(65536, 7);
    struct Case {
        const char* name;
        uint32_t id;
        char* data;
        int length;
        int result;
    };
    const Case cases[] = {
        {"65535 bytes are taken", p.id, big.data(), 65535, 0},
        {"65536 bytes are refused", p.id, big.data(), 65536, WNET_ERR_INVALID_ARG},
        {"zero length", p.id, big.data(), 0, WNET_ERR_INVALID_ARG},
        {"negative length", p.id, big.data(), -1, WNET_ERR_INVALID_ARG},
        {"null data", p.id, nullptr, 10, WNET_ERR_INVALID_ARG},
        {"free slot", p.id + 1, big.data(), 10, WNET_ERR_FAILED},
        {"listen range", 255, big.data(), 10, WNET_ERR_INVALID_SOCK},
        {"beyond the maximum", WNET_TCP_ID_BASE + 1000, big.data(), 10, WNET_ERR_INVALID_SOCK},
    };
    for (const Case& c : cases) EXPECT_EQ(WNET_TCP_Send(c.id, c.data, c.length), c.result) << c.name;
    EXPECT_EQ(RecvExactly(p.peer, 65535), big.substr(0, 65535));
    EXPECT_EQ(WNET_TCP_Close(255), WNET_ERR_INVALID_SOCK);
    EXPECT_EQ(WNET_TCP_Close(p.id + 1), WNET_ERR_FAILED);
}

TEST_F(TcpTest, FullSendQueueRefusesThenAnnouncesOneSendComplete) {
    Pair p;
    Open(p);
    int small = 4096;
    int size = 4;
    ASSERT_EQ(WNET_TCP_SetParam(p.id, WNET_PARAM_SNDBUF, &small, &size), 0);

    std::string sent;
    std::string chunk = Pattern(60000, 3);
    int result = 0;
    for (int i = 0; i < 1000 && result == 0; ++i) {
        chunk[0] = static_cast<char>(i);
        result = WNET_TCP_Send(p.id, chunk.data(), static_cast<int>(chunk.size()));
        if (result == 0) sent += chunk;
    }
    ASSERT_EQ(result, WNET_ERR_WOULD_BLOCK);
    // Refused again while blocked; logged once.
    EXPECT_EQ(WNET_TCP_Send(p.id, chunk.data(), 100), WNET_ERR_WOULD_BLOCK);
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_TCP_SEND_COMPLETE), 0u);

    // The peer reads everything: exactly one send-complete follows, and the
    // stream holds every accepted byte in order.
    EXPECT_EQ(RecvExactly(p.peer, sent.size()), sent);
    TcpCollector c(m_Sink, p.id);
    ASSERT_TRUE(c.WaitForType(WNET_EVENT_TCP_SEND_COMPLETE));
    WorkerWentRound(p.id);
    c.WaitUntil([](const std::vector<Ev>&) { return true; });
    EXPECT_EQ(c.CountType(WNET_EVENT_TCP_SEND_COMPLETE), 1u);
    std::string log = LogText();
    size_t blocked = 0;
    for (size_t at = log.find("send buffer too big, so blocked"); at != std::string::npos;
         at = log.find("send buffer too big, so blocked", at + 1))
        ++blocked;
    EXPECT_EQ(blocked, 1u);

    std::string after = "after the send-complete";
    EXPECT_EQ(WNET_TCP_Send(p.id, after.data(), static_cast<int>(after.size())), 0);
    EXPECT_EQ(RecvExactly(p.peer, after.size()), after);
}

// At 80 % of the 200-event queue the socket stops reading (the bytes stay in
// the system) and stops sending, until the owner pulls.
TEST_F(TcpTest, AlmostFullEventQueueStopsReadingAndSendingWithoutLoss) {
    Pair p;
    Open(p);
    int one = 1;
    setsockopt(p.peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string expected;
    // One byte per notification, so each arrives as an event of its own.
    for (int i = 0; i < 160; ++i) {
        const std::string b(1, static_cast<char>('A' + i % 26));
        ASSERT_TRUE(SendAll(p.peer, b));
        expected += b;
        ASSERT_TRUE(m_Sink.WaitFor(WNET_EVENT_DATA, p.id, static_cast<size_t>(i + 1))) << i;
    }
    // Not read any more: these stay in the peer's connection.
    const std::string later = Pattern(5000, 9);
    ASSERT_TRUE(SendAll(p.peer, later));
    expected += later;
    WorkerWentRound(p.id);
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_DATA, p.id), 160u);

    std::string out = "queued while the owner does not pull";
    EXPECT_EQ(WNET_TCP_Send(p.id, out.data(), static_cast<int>(out.size())), 0);
    EXPECT_EQ(RecvExactly(p.peer, out.size(), 200), "");

    TcpCollector c(m_Sink, p.id);
    ASSERT_TRUE(c.WaitForData(expected.size()));
    EXPECT_EQ(c.Data(), expected);
    EXPECT_EQ(RecvExactly(p.peer, out.size()), out);
}

TEST_F(TcpTest, PausedReadingResumesAndReuseStartsUnpaused) {
    Pair witness;
    Open(witness);
    Pair p;
    Open(p);
    ASSERT_EQ(WNET_TCP_PauseRead(p.id, 1), 0);
    ASSERT_TRUE(SendAll(p.peer, "held"));
    WorkerWentRound(p.id, witness);
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_DATA, p.id), 0u);
    ASSERT_EQ(WNET_TCP_PauseRead(p.id, 0), 0);
    TcpCollector c(m_Sink, p.id);
    ASSERT_TRUE(c.WaitForData(4));
    EXPECT_EQ(c.Data(), "held");

    // Paused, closed, and the object comes back in the same slot (under the slot's next id):
    // unpaused.
    const uint32_t oldId = p.id;
    ASSERT_EQ(WNET_TCP_PauseRead(p.id, 1), 0);
    ASSERT_EQ(WNET_TCP_Close(p.id), 0);
    close(p.peer);
    p.peer = -1;
    Pair q;
    Open(q);
    EXPECT_EQ(q.id, oldId + WNET_TCP_ID_GENERATION);
    ASSERT_TRUE(SendAll(q.peer, "fresh"));
    TcpCollector d(m_Sink, q.id);
    ASSERT_TRUE(d.WaitForData(5));
    EXPECT_EQ(d.Data(), "fresh");
}

// An id names one connection only. A slot given out again comes under the slot's next id, so an
// owner that still holds the id of a socket it closed (an event pulled before the close and handled
// after it, a notification left from it) reaches nothing with it: no pull gets the new connection's
// events, and no send, pause or close touches it. The slot's new id works as any other.
TEST_F(TcpTest, AClosedSocketsIdNamesNothingOnceItsSlotIsTakenAgain) {
    Pair p;
    Open(p);
    const uint32_t oldId = p.id;
    // Its data announced and never pulled, as a notification still on its way would be.
    ASSERT_TRUE(SendAll(p.peer, "old"));
    ASSERT_TRUE(m_Sink.WaitFor(WNET_EVENT_DATA, oldId));
    ASSERT_EQ(WNET_TCP_Close(oldId), 0);
    close(p.peer);
    p.peer = -1;

    Pair q;
    Open(q);
    auto slot = [](uint32_t id) { return WNET_NETWORK::IdSlot(WNET_TCP_ID_BASE, id); };
    ASSERT_EQ(slot(q.id), slot(oldId)) << "the freed slot was not the next one given";
    EXPECT_EQ(q.id, oldId + WNET_TCP_ID_GENERATION);
    ASSERT_TRUE(SendAll(q.peer, "new"));
    ASSERT_TRUE(m_Sink.WaitFor(WNET_EVENT_DATA, q.id));

    WNET_EVENT* stolen = WNET_TCP_PopupMsg(oldId, 0);
    EXPECT_EQ(stolen, nullptr) << "the old id pulled the new connection's event";
    if (stolen) WNET_TCP_FreeMsg(oldId, stolen);
    char late[] = "late";
    EXPECT_EQ(WNET_TCP_Send(oldId, late, 4), WNET_ERR_FAILED);
    EXPECT_EQ(WNET_TCP_PauseRead(oldId, 1), WNET_ERR_FAILED);
    EXPECT_EQ(SetU32(oldId, WNET_PARAM_RECV_BUFFER, 1), WNET_ERR_FAILED);
    EXPECT_EQ(WNET_TCP_SetUserData(oldId, 99), WNET_ERR_FAILED);
    EXPECT_EQ(WNET_TCP_Close(oldId), WNET_ERR_FAILED);

    // The new connection carries its whole stream both ways.
    TcpCollector d(m_Sink, q.id);
    ASSERT_TRUE(SendAll(q.peer, " and more"));
    ASSERT_TRUE(d.WaitForData(12));
    EXPECT_EQ(d.Data(), "new and more");
    for (const Ev& e : d.Events()) {
        EXPECT_EQ(e.sockId, q.id);
        EXPECT_EQ(e.user, 0u);
    }
    std::string reply = "reply";
    ASSERT_EQ(WNET_TCP_Send(q.id, reply.data(), 5), 0);
    EXPECT_EQ(RecvExactly(q.peer, 5), "reply");
    EXPECT_EQ(WNET_TCP_Close(q.id), 0);
    EXPECT_TRUE(PeerClosed(q.peer));
}

TEST_F(TcpTest, ClosingDropsQueuedEvents) {
    Pair p;
    Open(p);
    ASSERT_TRUE(SendAll(p.peer, "unpulled"));
    ASSERT_TRUE(m_Sink.WaitFor(WNET_EVENT_DATA, p.id));
    EXPECT_EQ(WNET_TCP_Close(p.id), 0);
    EXPECT_EQ(WNET_TCP_PopupMsg(p.id, 0), nullptr);
    EXPECT_EQ(WNET_TCP_Close(p.id), WNET_ERR_FAILED);
    EXPECT_TRUE(PeerClosed(p.peer));
}

TEST_F(TcpTest, InactivityCloseAnnouncesClosedAndStopsServing) {
    Pair p;
    Open(p);
    EXPECT_EQ(SetU32(p.id, WNET_PARAM_TIMEOUT, 0), WNET_ERR_INVALID_ARG);
    uint32_t timeout = 0;
    int size = 4;
    ASSERT_EQ(WNET_TCP_GetParam(p.id, WNET_PARAM_TIMEOUT, &timeout, &size), 0);
    EXPECT_EQ(timeout, 900000u);
    ASSERT_EQ(SetU32(p.id, WNET_PARAM_TIMEOUT, 50), 0);
    const uint32_t worker = WNET_NETWORK::CEventTcpManager::WorkerIndex(p.id);
    EXPECT_EQ(TcpManager()->GetWorkerSockCount(worker), 1u);

    RunSocketCheck();  // too early: nothing happens
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_CLOSED, p.id), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    RunSocketCheck();
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_CLOSED, p.id), 1u);
    EXPECT_EQ(TcpManager()->GetWorkerSockCount(worker), 0u);
    EXPECT_TRUE(PeerClosed(p.peer));
    EXPECT_EQ(Types(DrainTcp(p.id)), std::vector<uint32_t>{WNET_EVENT_CLOSED});
    RunSocketCheck();
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_CLOSED, p.id), 1u);
    EXPECT_EQ(WNET_TCP_Close(p.id), 0);
}

TEST_F(TcpTest, CloseIsQueuedOnceAndAnnouncedUntilDelivered) {
    Pair p;
    Open(p);
    m_Sink.SetRefusing(true);
    close(p.peer);
    p.peer = -1;
    ASSERT_TRUE(m_Sink.WaitFor(WNET_EVENT_CLOSED, p.id));
    RunSocketCheck();  // announced again, not queued again
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_CLOSED, p.id), 2u);
    m_Sink.SetRefusing(false);
    RunSocketCheck();
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_CLOSED, p.id), 3u);
    RunSocketCheck();  // delivered: nothing more
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_CLOSED, p.id), 3u);
    EXPECT_EQ(Types(DrainTcp(p.id)), std::vector<uint32_t>{WNET_EVENT_CLOSED});
    EXPECT_EQ(WNET_TCP_Close(p.id), 0);
}

TEST_F(TcpTest, ParameterSizeRules) {
    Pair p;
    Open(p);
    uint32_t v = 1234;
    int size = 2;
    EXPECT_EQ(WNET_TCP_SetParam(p.id, WNET_PARAM_SEND_BUFFER, &v, &size), WNET_ERR_FAILED);
    EXPECT_EQ(size, 4);
    size = 4;
    EXPECT_EQ(WNET_TCP_SetParam(p.id, WNET_PARAM_SEND_BUFFER, nullptr, &size), WNET_ERR_FAILED);
    EXPECT_EQ(WNET_TCP_SetParam(p.id, WNET_PARAM_SEND_BUFFER, &v, nullptr), WNET_ERR_FAILED);
    size = 8;
    EXPECT_EQ(WNET_TCP_SetParam(p.id, WNET_PARAM_RECV_BUFFER, &v, &size), 0);
    EXPECT_EQ(size, 4);
    uint32_t back = 0;
    EXPECT_EQ(WNET_TCP_GetParam(p.id, WNET_PARAM_RECV_BUFFER, &back, &size), 0);
    EXPECT_EQ(back, 1234u);
    size = 4;
    EXPECT_EQ(WNET_TCP_SetParam(p.id, WNET_PARAM_MULTICAST_TTL, &v, &size), WNET_ERR_INVALID_PARAM);
    EXPECT_EQ(WNET_TCP_SetParam(p.id, WNET_PARAM_ACCEPT_TIMEOUT, &v, &size), WNET_ERR_INVALID_PARAM);
    int rcv = 0;
    size = 4;
    EXPECT_EQ(WNET_TCP_GetParam(p.id, WNET_PARAM_RCVBUF, &rcv, &size), 0);
    EXPECT_GT(rcv, 0);
}

// A stream larger than every limit, both ways, so that reading and sending
// stop and resume many times: every byte arrives once, in order.
// Both ways at once, with the owner sending between its pulls on one thread or from a thread of
// its own that sends without pause, so that the worker's reads keep meeting sends under way on
// the same socket.
TEST_F(TcpTest, LongStreamsLoseNothing) {
    struct Case {
        const char* name;
        bool ownSender;
        uint32_t recvLimit;
    };
    // With a small receive limit every read is short and copied; with a large one reads come
    // large and go straight into the buffers the events carry.
    const Case cases[] = {
        {"sends between pulls, small receive limit", false, 4096},
        {"sender thread of its own, small receive limit", true, 4096},
        {"sends between pulls, large receive limit", false, 1 << 20},
        {"sender thread of its own, large receive limit", true, 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool ownSender = c.ownSender;
        Pair p;
        Open(p);
        ASSERT_EQ(SetU32(p.id, WNET_PARAM_RECV_BUFFER, c.recvLimit), 0);
        ASSERT_EQ(SetU32(p.id, WNET_PARAM_SEND_BUFFER, 8192), 0);
        const std::string up = Pattern(3 << 20, 11);
        const std::string down = Pattern(3 << 20, 12);

        std::string received;
        std::thread peer([&] {
            std::thread writer([&] { SendAll(p.peer, up); });
            received = RecvExactly(p.peer, down.size(), 30000);
            writer.join();
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::atomic<size_t> offset{0};
        std::atomic<bool> sendFailed{false};
        auto sendSome = [&] {
            const size_t at = offset.load();
            const int n = static_cast<int>(std::min<size_t>(50000, down.size() - at));
            const int r = WNET_TCP_Send(p.id, const_cast<char*>(down.data() + at), n);
            if (r == 0)
                offset += static_cast<size_t>(n);
            else if (r != WNET_ERR_WOULD_BLOCK)
                sendFailed = true;
        };
        std::thread sender;
        if (ownSender)
            sender = std::thread([&] {
                while (offset.load() < down.size() && !sendFailed &&
                       std::chrono::steady_clock::now() < deadline)
                    sendSome();
            });
        std::string got;
        while ((offset.load() < down.size() || got.size() < up.size()) && !sendFailed &&
               std::chrono::steady_clock::now() < deadline) {
            if (!ownSender && offset.load() < down.size()) sendSome();
            bool any = false;
            for (Ev& e : DrainTcp(p.id)) {
                any = true;
                if (e.type == WNET_EVENT_DATA) got += e.data;
            }
            if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (sender.joinable()) sender.join();
        peer.join();
        EXPECT_FALSE(sendFailed);
        EXPECT_TRUE(got == up) << "received " << got.size() << " of " << up.size();
        EXPECT_TRUE(received == down) << "peer received " << received.size() << " of " << down.size();
    }
}

// Sends that follow each other closely are written with the hint that more follows, so the system
// may hold a short last segment back until the peer's next acknowledgement, which a peer that only
// listens delays by up to 200 ms. After each burst everything arrives without a later send and
// without that wait, and a close right after a burst loses nothing, also when it resets the
// connection because the peer's bytes wait unread (which drops what the system still holds).
TEST_F(TcpTest, BurstsOfSmallSendsArriveWholeWithoutALaterSend) {
    struct Case {
        const char* name;
        int bursts;
        int messages;
        int size;
        bool closeAfter;
        bool unreadAtClose;
    };
    const Case cases[] = {
        {"many small sends, then a pause", 1, 2000, 100, false, false},
        {"short bursts of odd sizes, each followed by a pause", 20, 3, 777, false, false},
        {"many small sends, then a close", 1, 2000, 100, true, false},
        {"a burst, then a close with the peer's bytes unread", 1, 20, 100, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        Open(p);
        if (c.unreadAtClose) {
            ASSERT_EQ(WNET_TCP_PauseRead(p.id, 1), 0);
            ASSERT_TRUE(SendAll(p.peer, "unread"));
            // Only bytes that reached our side make its close a reset.
            ASSERT_TRUE(m_Sink.WaitUntil([&] {
                int queued = -1;
                return ioctl(p.peer, SIOCOUTQ, &queued) == 0 && queued == 0;
            }));
        }
        const size_t burst = static_cast<size_t>(c.messages) * static_cast<size_t>(c.size);
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < c.bursts; ++b) {
            const std::string all = Pattern(burst, 21 + static_cast<uint32_t>(b));
            for (int i = 0; i < c.messages; ++i)
                ASSERT_EQ(WNET_TCP_Send(p.id, const_cast<char*>(all.data()) + static_cast<size_t>(i) * c.size,
                                        c.size),
                          0)
                    << i;
            if (c.closeAfter) {
                EXPECT_EQ(WNET_TCP_Close(p.id), 0);
            }
            const std::string got = RecvExactly(p.peer, all.size(), 5000);
            ASSERT_TRUE(got == all) << "burst " << b << ": received " << got.size() << " of " << all.size();
        }
        // Far below what waiting for delayed acknowledgements would take.
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_LT(spent, std::chrono::milliseconds(40 * c.bursts + 500));
        if (c.closeAfter) {
            EXPECT_TRUE(PeerClosed(p.peer));
        } else {
            EXPECT_EQ(WNET_TCP_Close(p.id), 0);
        }
    }
}

// A socket of its own, without manager or worker, whose event queue a test
// can fill as an owner that stopped pulling leaves it: reading alone stops
// at 80 % of the queue.
class FillableSock : public WNET_NETWORK::CEventTcpSock {
public:
    void FillEventQueue() {
        while (WNET_NETWORK::WNET_EVENT2* e = WNET_NETWORK::AllocEvent()) {
            e->type = WNET_EVENT_DATA;
            if (!m_EventQueue.Push(e)) {
                WNET_NETWORK::FreeEvent(e);
                return;
            }
        }
    }
};

// A send refused because the event queue is full is followed by exactly one
// send-complete once a pull makes room, also when nothing waits in the send
// queue (no completed buffer could raise it) and when its announcement fails
// (the pulling owner finds it queued); a send after it goes through. When the
// socket closes before the pull, the close (in the slot kept for it) is the
// last event: nothing is queued behind it.
TEST_F(TcpTest, FullEventQueueRefusalIsFollowedBySendComplete) {
    struct Case {
        const char* name;
        int refusals;
        bool announcementsFail;
        bool closes;
    };
    const Case cases[] = {
        {"one refusal", 1, false, false},
        {"refused again before the pull", 3, false, false},
        {"announcement refused", 1, true, false},
        {"closed before the pull", 1, false, true},
    };
    constexpr uint32_t kSockId = 7000;  // beyond the manager's ids
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Sink.Clear();
        m_Sink.SetRefusing(false);
        const int client = PlainConnect(m_Port);
        ASSERT_GE(client, 0);
        const int accepted = PlainAccept(m_Listen);
        ASSERT_GE(accepted, 0);
        FillableSock sock;
        sock.SetSockID(kSockId);
        sock.SetMemoryAllocator(WNET_NETWORK::CGlobalConfig::m_pMemoryAllocator);
        WNET_NETWORK::AcceptItem item{};
        item.sock = static_cast<uint32_t>(accepted);
        item.notify = *m_Sink.Target();
        item.acceptNotify = *m_Sink.Target();
        item.dwLocalIP = item.dwRemoteIP = Loopback();
        ASSERT_EQ(sock.Create(&item), 0);
        sock.Accepted();
        sock.FillEventQueue();
        ASSERT_EQ(sock.GetEventCount(), WNET_NETWORK::CTcpSock::kEventQueueCapacity);

        char hello[] = "hello";
        for (int i = 0; i < c.refusals; ++i) EXPECT_EQ(sock.Send(kSockId, hello, 5), WNET_ERR_WOULD_BLOCK);
        EXPECT_EQ(m_Sink.Count(WNET_EVENT_TCP_SEND_COMPLETE, kSockId), 0u);
        if (c.closes) {
            sock.OnClose();
            ASSERT_EQ(sock.GetEventCount(), WNET_NETWORK::CTcpSock::kEventQueueCapacity + 1);
        }

        m_Sink.SetRefusing(c.announcementsFail);
        std::vector<uint32_t> pulled;
        while (WNET_EVENT* e = sock.PopupMsg(kSockId, 0)) {
            pulled.push_back(e->type);
            WNET_NETWORK::FreeEvent(e);
            ASSERT_LE(pulled.size(), 2u * WNET_NETWORK::CTcpSock::kEventQueueCapacity)
                << "pulling never ends";
        }
        m_Sink.SetRefusing(false);
        if (c.closes) {
            ASSERT_EQ(pulled.size(), WNET_NETWORK::CTcpSock::kEventQueueCapacity + 1);
            EXPECT_EQ(pulled.back(), static_cast<uint32_t>(WNET_EVENT_CLOSED))
                << "an event came after the close";
            EXPECT_EQ(std::count(pulled.begin(), pulled.end(), WNET_EVENT_TCP_SEND_COMPLETE), 0);
            sock.Close();
            close(client);
            continue;
        }
        // Behind everything queued before it, announced once.
        ASSERT_EQ(pulled.size(), WNET_NETWORK::CTcpSock::kEventQueueCapacity + 1);
        EXPECT_EQ(pulled.back(), WNET_EVENT_TCP_SEND_COMPLETE);
        EXPECT_EQ(std::count(pulled.begin(), pulled.end(), WNET_EVENT_TCP_SEND_COMPLETE), 1);
        EXPECT_EQ(m_Sink.Count(WNET_EVENT_TCP_SEND_COMPLETE, kSockId), 1u);

        // Nothing of the refused sends went out; the next one does, with no
        // further send-complete.
        EXPECT_EQ(sock.Send(kSockId, hello, 5), 0);
        EXPECT_EQ(RecvExactly(client, 5), "hello");
        EXPECT_EQ(sock.PopupMsg(kSockId, 0), nullptr);
        EXPECT_EQ(m_Sink.Count(WNET_EVENT_TCP_SEND_COMPLETE, kSockId), 1u);
        sock.Close();
        close(client);
    }
}

// Fake channels stand in for a proxy: they connect straight to the
// destination, as a working proxy would appear to.
int FakeSocks5Channel(char const*, uint16_t, char const*, char const*, char const* destHost,
                      uint16_t destPort) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, destHost, &a.sin_addr);
    a.sin_port = htons(destPort);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class ProxyTest : public TcpTest {
protected:
    void SetProxy(uint32_t type, const char* host) {
        WNET_PROXY proxy{};
        proxy.dwType = type;
        std::snprintf(proxy.szProxyHost, sizeof proxy.szProxyHost, "%s", host);
        proxy.wProxyPort = 1080;
        std::snprintf(proxy.szUserName, sizeof proxy.szUserName, "user");
        std::snprintf(proxy.szPassword, sizeof proxy.szPassword, "secret-password");
        ASSERT_EQ(WNET_SetProxy(&proxy), 0);
    }
    void TearDown() override {
        WNET_NETWORK::g_pfnSock5CreateTcpProxyChannel = &WNET_NETWORK::Sock5CreateTcpProxyChannel;
        WNET_SetProxy(nullptr);
        TcpTest::TearDown();
    }
};

TEST_F(ProxyTest, ProxiedConnectQueuesConnectedOnlyInAsynchronousMode) {
    WNET_NETWORK::g_pfnSock5CreateTcpProxyChannel = &FakeSocks5Channel;
    SetProxy(WNET_PROXY_SOCKS5, "127.0.0.1");
    Pair a;
    Open(a, 0);
    WNET_EVENT* e = WNET_TCP_PopupMsg(a.id, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, WNET_EVENT_CONNECTED);
    WNET_TCP_FreeMsg(a.id, e);

    Pair b;
    Open(b, 15000);
    std::string x = "through the channel";
    ASSERT_EQ(WNET_TCP_Send(b.id, x.data(), static_cast<int>(x.size())), 0);
    EXPECT_EQ(RecvExactly(b.peer, x.size()), x);
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_CONNECTED, b.id), 0u);
    EXPECT_EQ(WNET_TCP_PopupMsg(b.id, 0), nullptr);
}

TEST_F(ProxyTest, UnavailableOrBadProxyFailsCleanlyAndDirectResumes) {
    SetProxy(WNET_PROXY_SOCKS5, "127.0.0.1");
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), m_Port, 5000, m_Sink.Target(), 0), 0u);
    EXPECT_NE(LogText().find("proxy connect failed"), std::string::npos);

    WNET_NETWORK::g_pfnSock5CreateTcpProxyChannel = &FakeSocks5Channel;
    SetProxy(WNET_PROXY_SOCKS5, "proxy.example");
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), m_Port, 5000, m_Sink.Target(), 0), 0u);
    EXPECT_NE(LogText().find("Proxy host is not a dotted IPv4 address"), std::string::npos);
    // The password never reaches the log.
    EXPECT_EQ(LogText().find("secret-password"), std::string::npos);

    SetProxy(WNET_PROXY_SOCKS5, "127.0.0.9");
    ASSERT_EQ(WNET_SetProxy(nullptr), 0);
    WNET_PROXY now{};
    ASSERT_EQ(WNET_GetProxy(&now), 0);
    EXPECT_EQ(now.dwType, WNET_PROXY_NONE);
    EXPECT_STREQ(now.szProxyHost, "127.0.0.9");
    EXPECT_EQ(now.wProxyPort, 1080);
    Pair p;
    Open(p, 5000);
}

// Ids of a manager whose maximum is not a multiple of the pool's batch:
// 256 up to 256 + max - 1, a freed slot comes back (under its next id, in
// the same worker and place), and the 64th socket is the first of worker 1.
class TcpIdTest : public TcpTest {
protected:
    uint32_t MaxTcp() const override { return 65; }
};

TEST_F(TcpIdTest, IdsStayInRangeAndMapToTheirWorkers) {
    std::vector<Pair> pairs(65);
    for (Pair& p : pairs) Open(p, WNET_TIMEOUT_INFINITE);
    for (size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(pairs[i].id, WNET_TCP_ID_BASE + i);
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), m_Port, WNET_TIMEOUT_INFINITE, m_Sink.Target(), 0), 0u);

    using M = WNET_NETWORK::CEventTcpManager;
    EXPECT_EQ(M::WorkerIndex(318), 0u);
    EXPECT_EQ(M::WorkerIndex(319), 1u);
    EXPECT_EQ(M::WorkerPlace(319), 0u);
    EXPECT_EQ(TcpManager()->GetWorkerCount(), 2u);
    EXPECT_EQ(TcpManager()->GetWorkerSockCount(0), 63u);
    EXPECT_EQ(TcpManager()->GetWorkerSockCount(1), 2u);

    EXPECT_EQ(M::WorkerIndex(319 + WNET_TCP_ID_GENERATION), 1u);
    EXPECT_EQ(M::WorkerPlace(320 + WNET_TCP_ID_GENERATION), 1u);
    ASSERT_EQ(WNET_TCP_Close(300), 0);
    Pair again;
    Open(again, WNET_TIMEOUT_INFINITE);
    EXPECT_EQ(again.id, 300u + WNET_TCP_ID_GENERATION);
    EXPECT_EQ(TcpManager()->GetWorkerSockCount(0), 63u);
    // Every socket still carries its own stream.
    for (Pair& p : pairs) {
        if (p.id == 300) continue;
        std::string tag = "sock " + std::to_string(p.id);
        ASSERT_EQ(WNET_TCP_Send(p.id, tag.data(), static_cast<int>(tag.size())), 0);
        EXPECT_EQ(RecvExactly(p.peer, tag.size()), tag);
    }
}

}  // namespace
