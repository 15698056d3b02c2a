// Loopback test support for the session layer: a framework stand-in that
// hands out the network, memory, timer and address services, session
// managers on top of it, an event sink that drains sessions as a client
// does, and plain sockets for scripted peers.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framecore/framework/CIPConfig.h"
#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/framework/CTimerAllocator.h"
#include "framecore/framework/testing/CaptureLog.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/sessionmanager/StandaloneServices.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/sessionmanager/tests/TestSupport.h"
#include "framecore/wnetwork/CFWNetwork.h"
#include "framecore/wnetwork/WNetwork.h"

namespace sessiontest {

// Generous bound for anything that waits on the library's threads.
constexpr int kWaitMs = 20000;

inline uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}

inline uint16_t FreePort(int type = SOCK_STREAM) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

inline bool WaitUntil(const std::function<bool()>& pred, int ms = kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The framework object's services, aggregated as it holds them.
class TestFramework : public WSESSION::CStandaloneServices {
public:
    TestFramework() : CStandaloneServices("TestFramework") {}
};

// A logger that keeps what the session layer writes, for checks on the log
// lines. Set with WSESSION::SetSessionLog.
using frameworktest::CaptureLog;

// One event as a client saw it.
struct Ev {
    uint32_t code;
    uint16_t sid;
    std::string data;
    uint64_t user1, user2;
};

// A client of a session manager: its notification target only notes which
// session has news (as a real callback must); Pump drains those sessions
// with GetEvent and FreeEvent from the caller's thread.
class EventSink {
public:
    explicit EventSink(ISessionManager2* manager, uint32_t msgId = 500) : m_pManager(manager) {
        m_Notify = WBASE_NOTIFY{};
        m_Notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        m_Notify.pNotifyProc = &EventSink::Callback;
        m_Notify.dwNotifyMsg = msgId;
        m_Notify.dwUserData = reinterpret_cast<uint64_t>(this);
    }
    WBASE_NOTIFY* Target() { return &m_Notify; }

    // While held, Pump takes nothing (the client is not reading).
    void Hold(bool hold) {
        std::lock_guard<std::mutex> lock(m_PumpMutex);
        m_bHold = hold;
    }
    void Pump() {
        std::lock_guard<std::mutex> pump(m_PumpMutex);
        if (m_bHold) return;
        std::set<uint16_t> sessions;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            sessions.swap(m_Pending);
        }
        for (uint16_t sid : sessions) {
            while (SESSION_EVENT* e = m_pManager->GetEvent(sid)) {
                Ev ev{e->dwEvent, e->wSessionID,
                      e->pData ? std::string(reinterpret_cast<char*>(e->pData), e->dwLength) : std::string(),
                      e->qwUserData1, e->qwUserData2};
                m_pManager->FreeEvent(sid, e);
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Events.push_back(std::move(ev));
            }
        }
    }
    bool WaitUntil(const std::function<bool()>& pred, int ms = kWaitMs) {
        return sessiontest::WaitUntil(
            [&] {
                Pump();
                return pred();
            },
            ms);
    }
    bool WaitFor(uint32_t code, int sid = -1, size_t count = 1, int ms = kWaitMs) {
        return WaitUntil([&] { return Count(code, sid) >= count; }, ms);
    }
    size_t Count(uint32_t code, int sid = -1) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        size_t n = 0;
        for (const Ev& e : m_Events)
            if (e.code == code && (sid < 0 || e.sid == sid)) ++n;
        return n;
    }
    std::vector<Ev> Events(int sid = -1) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<Ev> out;
        for (const Ev& e : m_Events)
            if (sid < 0 || e.sid == sid) out.push_back(e);
        return out;
    }
    std::vector<uint32_t> Codes(int sid = -1, bool withData = false) {
        std::vector<uint32_t> out;
        for (const Ev& e : Events(sid))
            if (withData || e.code != SESSION_EVENT_DATA) out.push_back(e.code);
        return out;
    }
    std::vector<std::string> Data(int sid) {
        std::vector<std::string> out;
        for (const Ev& e : Events(sid))
            if (e.code == SESSION_EVENT_DATA) out.push_back(e.data);
        return out;
    }
    // The session of the first event with this code, 0 when none.
    uint16_t SessionOf(uint32_t code) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const Ev& e : m_Events)
            if (e.code == code) return e.sid;
        return 0;
    }
    size_t Notifications() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_dwNotes;
    }

private:
    static int8_t Callback(uint32_t, uint64_t, int64_t sid, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<EventSink*>(user);
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Pending.insert(static_cast<uint16_t>(sid));
        ++self->m_dwNotes;
        return 1;
    }

    ISessionManager2* m_pManager;
    WBASE_NOTIFY m_Notify;
    std::mutex m_Mutex;
    std::mutex m_PumpMutex;
    bool m_bHold = false;
    std::set<uint16_t> m_Pending;
    std::vector<Ev> m_Events;
    size_t m_dwNotes = 0;
};

// Sends, waiting for 0x1007 whenever the session is busy. False on any
// other failure or when no 0x1007 comes.
inline bool SendWaiting(ISessionManager2* m, EventSink& sink, uint16_t sid, const std::string& data) {
    for (;;) {
        const size_t writable = sink.Count(SESSION_EVENT_WRITABLE, sid);
        const HRESULT hr = m->Send(sid, reinterpret_cast<uint8_t*>(const_cast<char*>(data.data())),
                                   static_cast<uint32_t>(data.size()));
        if (hr == S_OK) return true;
        if (hr != E_SEND_BUFFER_FULL) {
            ADD_FAILURE() << "Send answered " << std::hex << hr;
            return false;
        }
        if (!sink.WaitFor(SESSION_EVENT_WRITABLE, sid, writable + 1)) {
            ADD_FAILURE() << "no 0x1007 after a busy send";
            return false;
        }
    }
}

// Runs the senders on their own threads while this thread drains every
// sink, as clients that keep reading do.
inline void RunWhilePumping(std::vector<std::function<void()>> senders, std::vector<EventSink*> sinks) {
    std::atomic<size_t> done{0};
    std::vector<std::thread> threads;
    for (auto& f : senders)
        threads.emplace_back([&done, f] {
            f();
            ++done;
        });
    while (done.load() < threads.size()) {
        for (EventSink* s : sinks) s->Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& t : threads) t.join();
}

// A deterministic byte pattern.
inline std::string Pattern(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// A numbered message of a varying length, so that loss, duplication and
// reordering all show.
inline std::string Numbered(uint32_t n, uint32_t seed) {
    std::string s = std::to_string(n) + ":";
    s += Pattern((n * 7919u + seed) % 1500 + 1, n + seed);
    return s;
}

// Checks that `got` holds exactly the numbered messages 0..count-1 in order.
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& got, uint32_t count,
                                          uint32_t seed) {
    if (got.size() != count)
        return ::testing::AssertionFailure() << got.size() << " messages instead of " << count;
    for (uint32_t i = 0; i < count; ++i)
        if (got[i] != Numbered(i, seed))
            return ::testing::AssertionFailure()
                   << "message " << i << " is \"" << got[i].substr(0, 20) << "\"";
    return ::testing::AssertionSuccess();
}

// The network library and two session managers (a client and a server) on
// one framework stand-in, for one test.
class SessionLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sessiontest-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_LogDir = tmpl;
        ASSERT_EQ(WNET_Init(1, 1, 1000, 1000, m_LogDir.c_str()), 0);
        WSESSION::SetSessionLog(&m_Log);
        m_pFramework = std::make_unique<TestFramework>();
        m_pClient = new WSESSION::CWSessionManager(nullptr, m_pFramework.get());
        m_pServer = new WSESSION::CWSessionManager(nullptr, m_pFramework.get());
        m_pClient->NonDelegatingAddRef();
        m_pServer->NonDelegatingAddRef();
        ASSERT_EQ(Client()->Start(), S_OK);
        ASSERT_EQ(Server()->Start(), S_OK);
        m_pClientSink = std::make_unique<EventSink>(Client(), 501);
        m_pServerSink = std::make_unique<EventSink>(Server(), 502);
    }
    void TearDown() override {
        if (std::getenv("QV_SESSION_LOG")) {
            FILE* f = std::fopen(std::getenv("QV_SESSION_LOG"), "w");
            if (f) {
                const std::string text = m_Log.Text();
                std::fwrite(text.data(), 1, text.size(), f);
                std::fclose(f);
            }
        }
        if (m_pClient) m_pClient->NonDelegatingRelease();
        if (m_pServer) m_pServer->NonDelegatingRelease();
        m_pFramework.reset();
        WSESSION::SetSessionLog(nullptr);
        WNET_Release();
        std::error_code ec;
        if (!std::getenv("QV_SESSION_LOG")) std::filesystem::remove_all(m_LogDir, ec);
    }

    ISessionManager2* Client() { return static_cast<ISessionManager2*>(m_pClient); }
    ISessionManager2* Server() { return static_cast<ISessionManager2*>(m_pServer); }
    EventSink& ClientSink() { return *m_pClientSink; }
    EventSink& ServerSink() { return *m_pServerSink; }

    // A TCP (and UDP) listen of the server on a free loopback port.
    uint16_t ListenTcp() {
        const uint16_t port = FreePort();
        EXPECT_NE(Server()->AddTcpListen2(Loopback(), port, 1), 0u);
        return port;
    }
    uint16_t ListenUdp(ISessionManager2* m = nullptr, uint32_t* listenId = nullptr) {
        const uint16_t port = FreePort(SOCK_DGRAM);
        const uint32_t id = (m ? m : Server())->AddUdpListen2(Loopback(), port, 1);
        EXPECT_NE(id, 0u);
        if (listenId) *listenId = id;
        return port;
    }
    static std::string Link(const char* kind, uint16_t port) {
        return std::string(kind) + ":127.0.0.1:" + std::to_string(port) + ";";
    }

    // Creates a session to the server's application and waits for both ends.
    bool Connect(const std::string& link, SESSIONTYPE type, uint16_t app, uint16_t& client,
                 uint16_t& server) {
        client = Client()->CreateSession(link.c_str(), type, app, ClientSink().Target());
        if (!client) return false;
        if (!ClientSink().WaitFor(SESSION_EVENT_CREATED, client)) return false;
        if (!ServerSink().WaitFor(SESSION_EVENT_ACCEPTED)) return false;
        server = ServerSink().SessionOf(SESSION_EVENT_ACCEPTED);
        return server != 0;
    }

    // Sends `count` numbered messages each way at once (seeded `upSeed` from the client, `downSeed`
    // from the server) while both sinks drain, and checks that each side got the other's whole and
    // in order. `beforeUp(i)` runs before the client's message i.
    void ExchangeInOrder(uint16_t c, uint16_t s, uint32_t count, uint32_t upSeed, uint32_t downSeed,
                         const std::function<void(uint32_t)>& beforeUp = {}) {
        RunWhilePumping({[&] {
                             for (uint32_t i = 0; i < count; ++i) {
                                 if (beforeUp) beforeUp(i);
                                 if (!SendWaiting(Client(), ClientSink(), c, Numbered(i, upSeed))) return;
                             }
                         },
                         [&] {
                             for (uint32_t i = 0; i < count; ++i)
                                 if (!SendWaiting(Server(), ServerSink(), s, Numbered(i, downSeed))) return;
                         }},
                        {&ClientSink(), &ServerSink()});
        EXPECT_TRUE(ServerSink().WaitUntil([&] { return ServerSink().Data(s).size() >= count; }));
        EXPECT_TRUE(ClientSink().WaitUntil([&] { return ClientSink().Data(c).size() >= count; }));
        EXPECT_TRUE(InOrder(ServerSink().Data(s), count, upSeed));
        EXPECT_TRUE(InOrder(ClientSink().Data(c), count, downSeed));
    }

    // Small system buffers on the server's receiving and the client's sending side of a TCP
    // session, so that the client's own queue fills soon while the server does not read.
    void SmallBuffers(uint16_t c, uint16_t s) {
        int small = 16384, size = sizeof small;
        WNET_TCP_SetParam(m_pServer->GetSessionSock(s), WNET_PARAM_RCVBUF, &small, &size);
        size = sizeof small;
        WNET_TCP_SetParam(m_pClient->GetSessionSock(c), WNET_PARAM_SNDBUF, &small, &size);
    }

    // What the network library logged so far (its log files).
    std::string NetLogText() {
        std::string all;
        std::error_code ec;
        for (auto& entry : std::filesystem::recursive_directory_iterator(m_LogDir, ec)) {
            if (!entry.is_regular_file()) continue;
            FILE* f = std::fopen(entry.path().c_str(), "rb");
            if (!f) continue;
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
            std::fclose(f);
        }
        return all;
    }

    std::string m_LogDir;
    CaptureLog m_Log{L"QVNet"};
    std::unique_ptr<TestFramework> m_pFramework;
    WSESSION::CWSessionManager* m_pClient = nullptr;
    WSESSION::CWSessionManager* m_pServer = nullptr;
    std::unique_ptr<EventSink> m_pClientSink;
    std::unique_ptr<EventSink> m_pServerSink;
};

}  // namespace sessiontest
