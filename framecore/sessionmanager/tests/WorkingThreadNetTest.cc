// The working thread over a real TCP socket of the network library, with a plain socket as the
// peer: one socket's events reach the callback in their order and never on two threads at once,
// whether the socket worker handles them after its pass or the thread does, while other threads
// announce the same socket; and nothing reaches the callback once Stop has returned.
#include <gtest/gtest.h>

#include <cstring>

#include "framecore/sessionmanager/WorkingThread.h"
#include "framecore/sessionmanager/tests/SessionNetSupport.h"
#include "framecore/wnetwork/CFWNetwork.h"
#include "framecore/wnetwork/WTcpManager.h"
#include "framecore/zarivuve/WNotify.h"

using namespace sessiontest;

namespace {

// Records what the callback is handed, as the session manager would take it.
class Recorder : public WSESSION::INetworkMsgCallback {
public:
    int OnUdpNetworkMsg(uint32_t, WNET_EVENT*, int8_t& free) override {
        free = 1;
        return 1;
    }
    int OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) override {
        free = 1;
        if (m_bGone.load()) ++m_nLate;
        if (m_bInside.exchange(true)) ++m_nOverlaps;
        // Long enough for a second handler of the socket, if there were one, to come in.
        std::this_thread::yield();
        if (!pthread_equal(pthread_self(), m_Thread) && m_bArmed.exchange(false)) {
            // A handling on the socket worker that is still under way when Stop is called.
            m_bHeld.store(true);
            while (!m_bStopping.load()) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_bClosed) ++m_nAfterClose;
            if (event->type == WNET_EVENT_DATA && event->pData)
                m_Bytes.append(reinterpret_cast<char const*>(event->pData), event->dwLength);
            if (event->type == WNET_EVENT_CLOSED) m_bClosed = true;
            m_Types.push_back(event->type);
            m_Sock = sock;
        }
        m_bInside.store(false);
        if (m_bGone.load()) ++m_nLate;
        return 1;
    }
    std::string Bytes() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Bytes;
    }
    size_t Count(uint32_t type) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        size_t n = 0;
        for (uint32_t t : m_Types) n += t == type;
        return n;
    }

    pthread_t m_Thread{};  // the working thread's
    std::atomic<bool> m_bArmed{false};
    std::atomic<bool> m_bHeld{false};
    std::atomic<bool> m_bStopping{false};
    std::atomic<bool> m_bGone{false};
    std::atomic<int> m_nLate{0};
    std::atomic<bool> m_bInside{false};
    std::atomic<int> m_nOverlaps{0};
    int m_nAfterClose = 0;

private:
    std::mutex m_Mutex;
    std::string m_Bytes;
    std::vector<uint32_t> m_Types;
    bool m_bClosed = false;
    uint32_t m_Sock = 0;
};

// The numbers 0..count-1 as 4-byte words.
std::string Words(uint32_t count) {
    std::string s(count * 4u, '\0');
    for (uint32_t i = 0; i < count; ++i) std::memcpy(&s[i * 4u], &i, 4);
    return s;
}

class WorkingThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/workingthread-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_LogDir = tmpl;
        ASSERT_EQ(WNET_Init(1, 1, 1000, 1000, m_LogDir.c_str()), 0);
        m_pFramework = std::make_unique<TestFramework>();
        m_pNet = &m_pFramework->m_Net;
    }
    void TearDown() override {
        m_pFramework.reset();
        WNET_Release();
        std::error_code ec;
        std::filesystem::remove_all(m_LogDir, ec);
    }
    // A library socket connected to a plain one (the peer), announcing to `notify`.
    bool Pair(WBASE_NOTIFY* notify, uint32_t& sock, int& peer) {
        const int lfd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = Loopback();
        if (bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(lfd, 1) != 0) return false;
        socklen_t len = sizeof a;
        getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
        sock = m_pNet->TCP_Connect(Loopback(), ntohs(a.sin_port), 5000, notify, 7);
        peer = sock ? accept(lfd, nullptr, nullptr) : -1;
        close(lfd);
        return sock != 0 && peer >= 0;
    }

    std::string m_LogDir;
    std::unique_ptr<TestFramework> m_pFramework;
    IWNetwork* m_pNet = nullptr;
};

}  // namespace

// The peer writes numbered words in pieces of every size while the test's threads announce the
// same socket (as a client's pull or send does) and send on it, so that its worker raises
// send-complete events too. Mid-stream, depending on the case, the owner closes the socket or the
// thread is stopped.
TEST_F(WorkingThreadTest, OneSocketsEventsStayInOrderOnOneThreadAtATime) {
    enum class Then { PeerCloses, OwnerCloses, ThreadStops };
    struct Case {
        const char* name;
        bool inlineOn;
        Then then;
    };
    const Case cases[] = {
        {"after the worker's pass", true, Then::PeerCloses},
        {"by messages only", false, Then::PeerCloses},
        {"owner closes during traffic", true, Then::OwnerCloses},
        {"thread stops during traffic", true, Then::ThreadStops},
    };
    constexpr uint32_t kWords = 250000;
    const std::string words = Words(kWords);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        auto thread = std::make_unique<WSESSION::CWorkingThread>();
        ASSERT_TRUE(thread->Start(m_pNet, &rec));
        thread->SetInline(c.inlineOn);
        rec.m_Thread = thread->GetThreadID();
        WBASE_NOTIFY notify{};
        thread->GetNotify(notify, WSESSION::kWorkingTcpMsg);
        uint32_t sock = 0;
        int peer = -1;
        ASSERT_TRUE(Pair(&notify, sock, peer));
        const bool midStream = c.then != Then::PeerCloses;
        std::atomic<bool> done{false};
        std::atomic<bool> quiet{false};
        // Announcements and sends from other threads, racing the worker's.
        std::thread announcer([&] {
            static const uint64_t types[] = {WNET_EVENT_DATA, WNET_EVENT_TCP_SEND_COMPLETE};
            for (uint32_t i = 0; !done.load(); ++i) {
                if (!quiet.load()) ZARIVUVE::DeliverNotify(notify, types[i % 2], sock);
                // Not so often that a message always waits: the worker handles too.
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
        std::thread sender([&] {
            std::string block(32768, 'x');
            while (!done.load()) {
                // Paced like the announcer when refused: a sender spinning on refusals took, on a busy
                // machine, the processor the handling threads needed, and the stream crawled.
                if (quiet.load() || m_pNet->TCP_Send(sock, block.data(), static_cast<int>(block.size())) != 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
        std::thread drain([&] {
            char buf[65536];
            while (recv(peer, buf, sizeof buf, 0) > 0) {
            }
        });
        size_t sent = 0;
        for (uint32_t piece = 1; sent < words.size(); piece = piece % 997 + 13) {
            const size_t n = std::min<size_t>(piece, words.size() - sent);
            const ssize_t r = send(peer, words.data() + sent, n, MSG_NOSIGNAL);
            ASSERT_GT(r, 0);
            sent += static_cast<size_t>(r);
            if (midStream && sent >= words.size() / 2) break;
        }
        size_t beforeClose = 0;
        if (c.then == Then::OwnerCloses) {
            // What is handled after the close began is cut short: a pull racing the close's drain
            // gets some of the rest.
            beforeClose = rec.Bytes().size();
            m_pNet->TCP_Close(sock);
        } else if (c.then == Then::ThreadStops) {
            // Only the worker announces now, so that it is the one to handle.
            quiet.store(true);
            rec.m_bArmed.store(true);
            // Once the thread has nothing left of the socket, the worker handles what comes next.
            while (!rec.m_bHeld.load() && sent < words.size()) {
                ASSERT_TRUE(WaitUntil([&] { return rec.m_bHeld.load() || rec.Bytes().size() == sent; }));
                if (rec.m_bHeld.load()) break;
                const ssize_t r =
                    send(peer, words.data() + sent, std::min<size_t>(64, words.size() - sent), MSG_NOSIGNAL);
                ASSERT_GT(r, 0);
                sent += static_cast<size_t>(r);
            }
            ASSERT_TRUE(WaitUntil([&] { return rec.m_bHeld.load(); }));
            rec.m_bStopping.store(true);
            thread->Stop();
            rec.m_bGone.store(true);
            // The socket goes on reading and announcing to the stopped thread.
            for (int i = 0; i < 200; ++i) send(peer, words.data(), 997, MSG_NOSIGNAL | MSG_DONTWAIT);
        } else {
            shutdown(peer, SHUT_WR);
            // A bound for a stall only: on a machine busy enough, the per-event yields of the handler
            // and the racing threads stretch the megabyte to tens of seconds.
            EXPECT_TRUE(WaitUntil([&] { return rec.Count(WNET_EVENT_CLOSED) > 0; }, 120000));
        }
        done.store(true);
        announcer.join();
        sender.join();
        if (c.then != Then::OwnerCloses) m_pNet->TCP_Close(sock);
        shutdown(peer, SHUT_RDWR);
        drain.join();
        close(peer);
        thread->Stop();
        rec.m_bGone.store(true);
        thread.reset();
        EXPECT_EQ(rec.m_nOverlaps.load(), 0);
        EXPECT_EQ(rec.m_nLate.load(), 0);
        const std::string got = rec.Bytes();
        // Whatever arrived is the stream's beginning, in order.
        const size_t checked = c.then == Then::OwnerCloses ? beforeClose : got.size();
        ASSERT_LE(checked, words.size());
        ASSERT_LE(checked, got.size());
        EXPECT_TRUE(std::memcmp(got.data(), words.data(), checked) == 0);
        if (c.then == Then::PeerCloses) {
            EXPECT_EQ(got.size(), words.size());
            EXPECT_EQ(rec.Count(WNET_EVENT_CLOSED), 1u);
            EXPECT_EQ(rec.m_nAfterClose, 0);
        }
    }
}

namespace {

// The library, except that one socket's pull never runs dry while armed: after its real events come
// send-completes of its own, as a sender on another thread raises them as fast as they are taken.
class EndlessPull : public CFWNetwork {
public:
    EndlessPull() : CFWNetwork(nullptr, nullptr) {}
    WNET_EVENT* TCP_PopupMsg(uint32_t id, uint32_t wait) override {
        if (WNET_EVENT* e = CFWNetwork::TCP_PopupMsg(id, wait)) return e;
        if (id != m_Sock.load() || !m_bArmed.load()) return nullptr;
        m_nMade.fetch_add(1);
        auto* e = new WNET_EVENT{};
        e->type = WNET_EVENT_TCP_SEND_COMPLETE;
        e->sockId = id;
        e->qwUserData = kMine;
        return e;
    }
    int TCP_FreeMsg(uint32_t id, WNET_EVENT* event) override {
        if (event && event->qwUserData == kMine) {
            delete event;
            return 0;
        }
        return CFWNetwork::TCP_FreeMsg(id, event);
    }

    static constexpr uint64_t kMine = 0x5e5e5e5e;
    std::atomic<uint32_t> m_Sock{0};
    std::atomic<bool> m_bArmed{false};
    std::atomic<uint32_t> m_nMade{0};
};

}  // namespace

// A socket whose events keep coming while the socket worker pulls them after its pass must not hold
// that worker: the rest goes to the thread, and the worker's other sockets are read meanwhile.
TEST_F(WorkingThreadTest, AnEndlessPullAfterThePassLeavesTheWorkersOtherSocketsServed) {
    EndlessPull net;
    Recorder busy, other;
    auto busyThread = std::make_unique<WSESSION::CWorkingThread>();
    auto otherThread = std::make_unique<WSESSION::CWorkingThread>();
    ASSERT_TRUE(busyThread->Start(&net, &busy));
    busyThread->SetInline(true);
    ASSERT_TRUE(otherThread->Start(m_pNet, &other));
    busy.m_Thread = busyThread->GetThreadID();
    other.m_Thread = otherThread->GetThreadID();
    WBASE_NOTIFY busyNotify{}, otherNotify{};
    busyThread->GetNotify(busyNotify, WSESSION::kWorkingTcpMsg);
    otherThread->GetNotify(otherNotify, WSESSION::kWorkingTcpMsg);
    uint32_t busySock = 0, otherSock = 0;
    int busyPeer = -1, otherPeer = -1;
    ASSERT_TRUE(Pair(&busyNotify, busySock, busyPeer));
    ASSERT_TRUE(Pair(&otherNotify, otherSock, otherPeer));
    // Both on the first worker.
    ASSERT_EQ(WNET_NETWORK::CEventTcpManager::WorkerIndex(busySock),
              WNET_NETWORK::CEventTcpManager::WorkerIndex(otherSock));

    net.m_Sock.store(busySock);
    net.m_bArmed.store(true);
    ASSERT_EQ(send(busyPeer, "a", 1, MSG_NOSIGNAL), 1);
    ASSERT_TRUE(WaitUntil([&] { return net.m_nMade.load() > 1000; })) << "the endless pull never began";
    ASSERT_EQ(send(otherPeer, "b", 1, MSG_NOSIGNAL), 1);
    EXPECT_TRUE(WaitUntil([&] { return other.Bytes() == "b"; })) << "the worker stayed in the pull";
    net.m_bArmed.store(false);

    EXPECT_EQ(busy.Bytes(), "a");
    EXPECT_EQ(busy.m_nOverlaps.load(), 0);
    m_pNet->TCP_Close(busySock);
    m_pNet->TCP_Close(otherSock);
    close(busyPeer);
    close(otherPeer);
    busyThread->Stop();
    otherThread->Stop();
}
