// TCP listens and their accept phase, against plain blocking clients.
#include <sys/resource.h>

#include "framecore/wnetwork/WListenManager.h"
#include "framecore/wnetwork/WNetGlobal.h"
#include "framecore/wnetwork/tests/NetTestSupport.h"

using namespace nettest;

namespace {

// Drives TCP listens on loopback with plain blocking clients and checks what the owner gets to
// see. A new connection stays pending until its first data arrives; it is then announced under the
// listen's id, and its data and close follow under its own socket id. The sink receives the
// notifications, while the events themselves are pulled by id afterwards. Several tests also read
// the pending count and the check period straight from the listen manager, so they need the
// library to be running.
WNET_NETWORK::CListenManager* ListenManager() {
    return static_cast<WNET_NETWORK::CListenManager*>(WNET_NETWORK::g_pListenManager);
}

class ListenTest : public NetLibrary {
protected:
    // Returns the listen id, with its port in the argument, or 0 after 20 failures. A port found
    // free can be taken by another process before the listen binds it, hence the retries.
    uint32_t AddListen(uint16_t& port) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            port = FreePort();
            if (uint32_t id = WNET_TCP_AddListen(Loopback(), port, m_Sink.Target())) return id;
        }
        return 0;
    }
    void ShortAcceptTimeout(uint32_t listenId) {
        uint32_t ms = 1000;
        int size = 4;
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(WNET_TCP_SetParam(listenId, WNET_PARAM_ACCEPT_TIMEOUT, &ms, &size), 0);
    }
    // The pending count drops on a library thread, so a single read right after a client has
    // closed could come too early.
    bool WaitNoPending() {
        return m_Sink.WaitUntil([] { return ListenManager()->GetPendingCount() == 0; });
    }

    Sink m_Sink;
};

TEST_F(ListenTest, SilentClientIsDroppedWithoutAnyEvent) {
    uint16_t port;
    const uint32_t listen = AddListen(port);
    ASSERT_NE(listen, 0u);
    ShortAcceptTimeout(listen);
    // The check period follows the timeout just set: 1000 ms for both.
    EXPECT_EQ(ListenManager()->GetAcceptCheckPeriod(), 1000u);
    const int client = PlainConnect(port);
    ASSERT_GE(client, 0);
    // The connection must be seen as pending first, otherwise the later wait for zero could
    // succeed before it was ever accepted.
    ASSERT_TRUE(m_Sink.WaitUntil([] { return ListenManager()->GetPendingCount() == 1; }));
    // Dropped by the check after its 1 s of silence (the check runs every
    // second, so within about 2 s).
    EXPECT_TRUE(PeerClosed(client, 8000));
    EXPECT_TRUE(WaitNoPending());
    EXPECT_TRUE(m_Sink.Notes().empty());
    // Notifications and queued events are looked at separately: neither may exist for a client
    // that never sent anything.
    EXPECT_EQ(WNET_TCP_PopupMsg(listen, 0), nullptr);
    EXPECT_NE(LogText().find("Accept item timeout"), std::string::npos);
    // The client stays open until here, so the close seen above can only have come from the
    // library.
    close(client);
}

TEST_F(ListenTest, ClientThatClosesWithoutSendingIsDroppedWithoutAnyEvent) {
    uint16_t port;
    const uint32_t listen = AddListen(port);
    ASSERT_NE(listen, 0u);
    const int client = PlainConnect(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(m_Sink.WaitUntil([] { return ListenManager()->GetPendingCount() == 1; }));
    close(client);
    EXPECT_TRUE(WaitNoPending());
    // The absence of an event cannot be waited for, so a late notification gets 50 ms to show up
    // before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(m_Sink.Notes().empty());
    EXPECT_EQ(WNET_TCP_PopupMsg(listen, 0), nullptr);
}

TEST_F(ListenTest, ConnectDataCloseGivesAcceptedDataClosed) {
    uint16_t port;
    const uint32_t listen = AddListen(port);
    ASSERT_NE(listen, 0u);
    const int client = PlainConnect(port);
    ASSERT_GE(client, 0);
    sockaddr_in mine{};
    socklen_t len = sizeof mine;
    // The system chose the client's port during connect; it is read back to compare with the
    // remote port in the event.
    getsockname(client, reinterpret_cast<sockaddr*>(&mine), &len);
    ASSERT_TRUE(SendAll(client, "0123456789"));
    // The client is gone before the owner has pulled anything; its ten bytes must still come out
    // ahead of the close.
    close(client);

    ASSERT_TRUE(m_Sink.WaitFor(WNET_EVENT_ACCEPTED, listen));
    std::vector<Ev> onListen = DrainTcp(listen);
    // Only the announcement is queued under the listen's id; data and close belong to the new
    // socket's id.
    ASSERT_EQ(onListen.size(), 1u);
    const Ev& acc = onListen[0];
    EXPECT_EQ(acc.type, WNET_EVENT_ACCEPTED);
    EXPECT_GE(acc.sockId, WNET_TCP_ID_BASE);
    // Addresses are kept in network byte order, as in sin_addr, while ports are in host order,
    // which is why the client's port goes through ntohs below.
    EXPECT_EQ(acc.localIP, Loopback());
    EXPECT_EQ(acc.localPort, port);
    EXPECT_EQ(acc.remoteIP, Loopback());
    EXPECT_EQ(acc.remotePort, ntohs(mine.sin_port));
    EXPECT_EQ(acc.user, 0u);

    TcpCollector c(m_Sink, acc.sockId);
    ASSERT_TRUE(c.WaitForType(WNET_EVENT_CLOSED));
    EXPECT_EQ(c.Data(), "0123456789");
    // At least two and not exactly two, because TCP may split the ten bytes over several data
    // events.
    ASSERT_GE(c.Events().size(), 2u);
    EXPECT_EQ(c.Events().front().type, WNET_EVENT_DATA);
    EXPECT_EQ(c.Events().back().type, WNET_EVENT_CLOSED);
    EXPECT_EQ(c.CountType(WNET_EVENT_CLOSED), 1u);
    // A close by the peer does not free the id: the owner still closes it, and that succeeds.
    EXPECT_EQ(WNET_TCP_Close(acc.sockId), 0);
}

TEST_F(ListenTest, AcceptedSocketBelongsToTheOwner) {
    uint16_t port;
    const uint32_t listen = AddListen(port);
    ASSERT_NE(listen, 0u);
    const int client = PlainConnect(port);
    ASSERT_TRUE(SendAll(client, "first"));
    ASSERT_TRUE(m_Sink.WaitFor(WNET_EVENT_ACCEPTED, listen));
    const uint32_t sock = DrainTcp(listen).at(0).sockId;
    Sink owner(91);
    ASSERT_EQ(WNET_TCP_SetNotify(sock, owner.Target()), 0);
    ASSERT_EQ(WNET_TCP_SetUserData(sock, 42), 0);
    TcpCollector c(m_Sink, sock);
    // The first five bytes are pulled before the second send, so that the second collector ends up
    // with "second" alone.
    ASSERT_TRUE(c.WaitForData(5));
    ASSERT_TRUE(SendAll(client, "second"));
    ASSERT_TRUE(owner.WaitFor(WNET_EVENT_DATA, sock));
    TcpCollector d(owner, sock);
    ASSERT_TRUE(d.WaitForData(6));
    EXPECT_EQ(d.Data(), "second");
    // Data that arrives after SetUserData carries the new value; the announcement of a fresh
    // connection carries 0.
    EXPECT_EQ(d.Events().front().user, 42u);
    std::string reply = "reply";
    ASSERT_EQ(WNET_TCP_Send(sock, reply.data(), 5), 0);
    EXPECT_EQ(RecvExactly(client, 5), "reply");
    EXPECT_EQ(WNET_TCP_Close(sock), 0);
    EXPECT_TRUE(PeerClosed(client));
    close(client);
}

// A listen target that keeps the accept thread inside the announcement of
// the first WNET_EVENT_ACCEPTED until released: the connection stays in its
// accept phase with its first data queued, as long as the test needs.
class HoldingTarget {
public:
    HoldingTarget() {
        m_Notify = WBASE_NOTIFY{};
        m_Notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        m_Notify.pNotifyProc = &HoldingTarget::Callback;
        m_Notify.dwNotifyMsg = 78;
        // The object's address travels as the user value, which the static Callback casts back to
        // reach the members.
        m_Notify.dwUserData = reinterpret_cast<uint64_t>(this);
    }
    WBASE_NOTIFY* Target() { return &m_Notify; }
    // Returns true once the callback is parked, or false when kWaitMs runs out first.
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Cond.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_bHeld; });
    }
    // The flag stays set, so later checks of the wait condition pass as well, even if the wake-up
    // comes before the callback is waiting.
    void Release() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bReleased = true;
        m_Cond.notify_all();
    }
    // m_DataFor holds only the latest id that had data, so this suits a test with a single
    // connection.
    bool WaitData(int64_t sock) {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Cond.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return m_DataFor == sock; });
    }

private:
    // Runs on a library thread. The first accepted event sets m_bHeld and blocks; wait_for gives
    // up the mutex meanwhile, which is what lets WaitHeld and Release take it. m_bHeld is never
    // reset, so later accepted events pass straight through.
    static int8_t Callback(uint32_t, uint64_t event, int64_t id, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<HoldingTarget*>(user);
        std::unique_lock<std::mutex> lock(self->m_Mutex);
        if (event == WNET_EVENT_ACCEPTED && !self->m_bHeld) {
            self->m_bHeld = true;
            self->m_Cond.notify_all();
            // The time limit keeps a test that fails before Release from blocking the library
            // thread for good.
            self->m_Cond.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                  [&] { return self->m_bReleased; });
        } else if (event == WNET_EVENT_DATA) {
            self->m_DataFor = id;
            self->m_Cond.notify_all();
        }
        return 1;
    }

    WBASE_NOTIFY m_Notify;
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_bHeld = false;
    bool m_bReleased = false;
    int64_t m_DataFor = 0;
};

// Socket ids are reused, so an owner may pull an id whose new connection is
// still being accepted (a notification left from the id's earlier socket).
// That pull gets nothing: the first data waits for the hand-over, after
// which the socket can answer it.
TEST_F(ListenTest, NothingIsPulledFromAConnectionStillBeingAccepted) {
    HoldingTarget target;
    uint32_t listen = 0;
    uint16_t port = 0;
    // Repeats the retry of AddListen, because that helper always registers m_Sink as the target.
    for (int attempt = 0; attempt < 20 && !listen; ++attempt) {
        port = FreePort();
        listen = WNET_TCP_AddListen(Loopback(), port, target.Target());
    }
    ASSERT_NE(listen, 0u);
    const int client = PlainConnect(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(SendAll(client, "first"));
    ASSERT_TRUE(target.WaitHeld());
    // The library's first TCP socket.
    const uint32_t sock = WNET_TCP_ID_BASE;
    WNET_EVENT* early = WNET_TCP_PopupMsg(sock, 0);
    EXPECT_EQ(early, nullptr) << "pulled during the accept phase";
    if (early) WNET_TCP_FreeMsg(sock, early);
    target.Release();

    ASSERT_TRUE(target.WaitData(sock));
    std::vector<Ev> onListen = DrainTcp(listen);
    ASSERT_EQ(onListen.size(), 1u);
    // Confirms the id assumed above; with a different id the empty pull would have proved nothing.
    EXPECT_EQ(onListen[0].sockId, sock);
    std::vector<Ev> events = DrainTcp(sock);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0].type, WNET_EVENT_DATA);
    EXPECT_EQ(events[0].data, "first");
    std::string reply = "reply";
    ASSERT_EQ(WNET_TCP_Send(sock, reply.data(), 5), 0);
    EXPECT_EQ(RecvExactly(client, 5), "reply");
    EXPECT_EQ(WNET_TCP_Close(sock), 0);
    close(client);
}

TEST_F(ListenTest, SixtyThreeListensAndTheLowestFreeIdIsReused) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 63; ++i) {
        uint16_t port;
        ids.push_back(AddListen(port));
        // Ids are handed out from 1 upwards without gaps, so the last of the 63 is 63.
        EXPECT_EQ(ids.back(), static_cast<uint32_t>(i + 1));
    }
    uint16_t port;
    // With ids 1 to 63 taken, all 20 attempts inside AddListen fail and it returns 0.
    EXPECT_EQ(AddListen(port), 0u);
    EXPECT_EQ(WNET_TCP_RemoveListen(5), 0);
    // 5 is the only free id at this point, so the new listen has to get it.
    EXPECT_EQ(AddListen(port), 5u);
    EXPECT_EQ(WNET_TCP_RemoveListen(5), 0);
    EXPECT_EQ(WNET_TCP_RemoveListen(5), WNET_ERR_FAILED);
}

TEST_F(ListenTest, IdsBetweenListensAndSocketsAreNeverValid) {
    uint16_t port;
    ASSERT_EQ(AddListen(port), 1u);
    uint32_t ms = 5000;
    int size = 4;
    // 0 is no id at all; 64 is the first number past the last possible listen, and 200 and 255 are
    // still below the socket ids.
    for (uint32_t id : {0u, 64u, 200u, 255u}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(WNET_TCP_SetNotify(id, m_Sink.Target()), id == 0 ? WNET_ERR_INVALID_SOCK : WNET_ERR_FAILED);
        if (id != 0) {
            EXPECT_EQ(WNET_TCP_SetParam(id, WNET_PARAM_ACCEPT_TIMEOUT, &ms, &size), WNET_ERR_FAILED);
            EXPECT_EQ(WNET_TCP_GetParam(id, WNET_PARAM_ACCEPT_TIMEOUT, &ms, &size), WNET_ERR_FAILED);
            EXPECT_EQ(WNET_TCP_RemoveListen(id), WNET_ERR_FAILED);
        }
        EXPECT_EQ(WNET_TCP_PopupMsg(id, 0), nullptr);
    }
    // Port 0 normally asks the system to choose a port; here it is refused, as is a null target
    // below.
    EXPECT_EQ(WNET_TCP_AddListen(Loopback(), 0, m_Sink.Target()), 0u);
    EXPECT_EQ(WNET_TCP_AddListen(Loopback(), FreePort(), nullptr), 0u);
}

TEST_F(ListenTest, AcceptTimeoutParameterRules) {
    uint16_t port;
    const uint32_t listen = AddListen(port);
    uint32_t v = 0;
    int size = 4;
    // The size is right, so the refusal is about the zero timeout.
    EXPECT_EQ(WNET_TCP_SetParam(listen, WNET_PARAM_ACCEPT_TIMEOUT, &v, &size), WNET_ERR_INVALID_ARG);
    v = 5000;
    // The value is valid now, so the next failure comes from the size alone: 3 is not the 4 bytes
    // of a uint32_t.
    size = 3;
    EXPECT_EQ(WNET_TCP_SetParam(listen, WNET_PARAM_ACCEPT_TIMEOUT, &v, &size), WNET_ERR_FAILED);
    size = 4;
    // Value and size are both good; this parameter is simply not one that a listen takes.
    EXPECT_EQ(WNET_TCP_SetParam(listen, WNET_PARAM_TIMEOUT, &v, &size), WNET_ERR_FAILED);
    EXPECT_EQ(WNET_TCP_SetParam(listen, WNET_PARAM_ACCEPT_TIMEOUT, &v, &size), 0);
    uint32_t back = 0;
    EXPECT_EQ(WNET_TCP_GetParam(listen, WNET_PARAM_ACCEPT_TIMEOUT, &back, &size), 0);
    EXPECT_EQ(back, 5000u);
    EXPECT_EQ(ListenManager()->GetAcceptCheckPeriod(), 5000u);
}

TEST_F(ListenTest, RemovingAListenClosesConnectionsTheOwnerNeverPulled) {
    uint16_t port;
    const uint32_t listen = AddListen(port);
    const int client = PlainConnect(port);
    ASSERT_TRUE(SendAll(client, "hello"));
    ASSERT_TRUE(m_Sink.WaitFor(WNET_EVENT_ACCEPTED, listen));
    // The announcement was notified but never pulled, so no owner knows the socket id and removing
    // the listen has to close the connection.
    EXPECT_EQ(WNET_TCP_RemoveListen(listen), 0);
    EXPECT_TRUE(PeerClosed(client));
    close(client);
}

TEST_F(ListenTest, FailingAcceptRaisesListenErrorAndTheListenStays) {
    uint16_t port;
    const uint32_t listen = AddListen(port);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The client's socket is made first and connected only once the limit is
    // down, so the library cannot accept before descriptors run out.
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    // Every descriptor below the lowest free one is in use: with the limit
    // there, accepting fails for want of descriptors.
    const int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit low = saved;
    // The limit is one above the highest number that may be handed out: if the lowest free number
    // is 7, a limit of 7 refuses 7 and up, while descriptors already open keep working.
    low.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = Loopback();
    to.sin_port = htons(port);
    // The system completes the handshake into the listen's backlog, so this succeeds although the
    // library cannot accept.
    const int connected = connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // The limit holds for the whole process, so it is put back before the ASSERT can leave the
    // test.
    if (connected != 0) setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_EQ(connected, 0);
    // The result is kept and judged only after the limit is restored, for the same reason.
    const bool raised = m_Sink.WaitFor(WNET_EVENT_LISTEN_ERROR, listen);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(raised);
    std::vector<Ev> events = DrainTcp(listen);
    // Accepting may fail more than once while the limit is down, so the number of error events is
    // left open.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().type, WNET_EVENT_LISTEN_ERROR);
    EXPECT_EQ(events.front().sockId, listen);
    EXPECT_EQ(events.front().localPort, port);
    // The pending connection is taken once descriptors are back.
    ASSERT_TRUE(SendAll(client, "late"));
    EXPECT_TRUE(m_Sink.WaitFor(WNET_EVENT_ACCEPTED, listen));
    close(client);
}

}  // namespace

namespace {

// With every TCP socket in use, an incoming connection is closed at once.
class FullListenTest : public ListenTest {
protected:
    // Two outgoing connections are enough to use up every TCP socket.
    uint32_t MaxTcp() const override { return 2; }
};

TEST_F(FullListenTest, ConnectionBeyondTheMaximumIsClosedAtOnce) {
    uint16_t plainPort = 0;
    const int plain = PlainListen(plainPort);
    // Nobody accepts on plain; the two connects are there only to occupy both sockets, and the
    // infinite timeout keeps them from being given up.
    ASSERT_NE(WNET_TCP_Connect(Loopback(), plainPort, WNET_TIMEOUT_INFINITE, m_Sink.Target(), 0), 0u);
    ASSERT_NE(WNET_TCP_Connect(Loopback(), plainPort, WNET_TIMEOUT_INFINITE, m_Sink.Target(), 0), 0u);
    uint16_t port;
    const uint32_t listen = AddListen(port);
    // A listen can still be added, so it does not count towards the TCP maximum.
    ASSERT_NE(listen, 0u);
    const int client = PlainConnect(port);
    ASSERT_GE(client, 0);
    // The result is ignored because the library may already have closed the connection.
    SendAll(client, "anyone?");
    EXPECT_TRUE(PeerClosed(client));
    EXPECT_NE(LogText().find("CreateSock sock failed"), std::string::npos);
    EXPECT_EQ(m_Sink.Count(WNET_EVENT_ACCEPTED), 0u);
    close(client);
    close(plain);
}

}  // namespace
