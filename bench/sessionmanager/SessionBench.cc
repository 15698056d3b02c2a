// Reliable sessions between two session managers on loopback against plain
// blocking TCP sockets: throughput for 1 KiB, 8 KiB and 60 KiB messages, on a
// new session and on one that has carried traffic for a while, and the round
// trip of a small message. Both managers are in this process, and for new
// sessions also in two (the peer runs): in one process both ends' sockets
// share one socket worker, which a meeting's client and server never do. The
// session clients send and receive on threads of their own, as the system's
// components do. Each session run follows its plain run in the same process
// and round; the rounds are repeated (QV_BENCH_ROUNDS, default 5) and the
// ratios printed at the end are the medians of the rounds' ratios, beside
// their spread, so that a busy machine moves both sides of a ratio alike.
// A third stream, plain TCP that also carries acknowledgements back as a
// session's peer sends them, shows what they alone cost here; QV_BENCH_ACKED
// ("acks" or "copy", default both) keeps only one of its two costs, to tell
// them apart. Every figure is taken twice in each round: on the machine as it
// is, and under a load the bench makes itself (busy threads on every
// processor but two, in a process of their own); the CPU time of every
// process that carries the stream or the round trip is printed per message
// beside each, and the load average beside the whole.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/load/BenchLoad.h"
#include "framecore/sessionmanager/StandaloneServices.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/wnetwork/WNetwork.h"
#include "framecore/zarivuve/WBaseDefs.h"
#include "framecore/zarivuve/WMutex.h"
#include "framecore/zarivuve/WSemaphore.h"
#include "framecore/zarivuve/WThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// The rate of the latest call of each benchmark (the library calls it again with more iterations
// until the run is long enough), and the rates of the finished runs in run order, for the ratios.
std::map<std::string, double> g_Last;
std::map<std::string, std::vector<double>> g_Rates;

// Keeps the rate of each finished run as it is reported.
class RoundReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& [key, rate] : g_Last) g_Rates[key].push_back(rate);
        g_Last.clear();
    }
};

// The framework's services, as the session tests and the local service have them.
class Framework : public WSESSION::CStandaloneServices {
public:
    Framework() : CStandaloneServices("BenchFramework") {}
};

// A client of one manager, received as the system's components receive: the
// notification posts a message to the client's own thread, which drains the
// session, counts bytes and, as the server, echoes. As the client of the
// round trip it sends the next message itself when the echo comes back, and
// as the sender of a stream it sends until the session is busy and goes on
// when 0x1007 comes: a component sends and receives on its own thread.
class Drainer : public ZARIVUVE::WThread {
public:
    static constexpr uint32_t kSessionMsg = 300;
    static constexpr uint32_t kSendMsg = 301;

    // With `shared`, the peer process's: counts the received bytes for the bench process as well.
    Drainer(ISessionManager2* m, bool echo, bool shared = false)
        : m_pManager(m), m_bEcho(echo), m_bShared(shared) {
        GetThreadMsgNotify(m_Notify, kSessionMsg);
        StartThread();
    }
    ~Drainer() override { StopThread(); }
    WBASE_NOTIFY* Target() { return &m_Notify; }
    uint64_t Bytes() const { return m_Bytes.load(); }
    uint64_t Messages() const { return m_Messages.load(); }
    uint64_t Writable() const { return m_Writable.load(); }
    uint16_t Session() const { return m_Session.load(); }
    // Each message that comes back is sent again, `count` times in all.
    void PingPong(uint64_t count) { m_PingsLeft.store(count); }
    // Sends `msg` `count` times on `sid` from this client's thread.
    void Stream(uint16_t sid, const std::string& msg, uint64_t count) {
        {
            ZARIVUVE::WMutexLock lock(m_Mutex);
            m_Stream = msg;
        }
        m_StreamSession = sid;
        m_ToSend.fetch_add(count);
        PostThreadMessage(this, kSendMsg, 0, sid);
    }
    bool Failed() const { return m_bFailed.load(); }
    bool WaitForBytes(uint64_t n) {
        m_NotifyBytes.store(n);
        const bool ok = WaitFor([&] { return Bytes() >= n; });
        m_NotifyBytes.store(0);
        return ok;
    }
    bool WaitFor(const std::function<bool()>& pred) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        ZARIVUVE::WMutexLock lock(m_Mutex);
        while (!pred()) {
            if (Clock::now() > deadline) return false;
            m_Done.WaitFor(lock, std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    uint32_t ThreadProcEx() override {
        for (;;) {
            WBASE_MSG msg{};
            const uint32_t r = WaitForThreadMsg(2000, &msg);
            if (r == 0) return 0;
            if (r != 1) continue;
            do {
                if (msg.message == WBASE_MSG_QUIT) return 0;
                if (msg.message == kSessionMsg) Drain(static_cast<uint16_t>(msg.lParam));
                if (m_ToSend.load() > 0) SendStream();
            } while (PeekMessage(&msg));
            // Nobody waits while a ping-pong is under way, nor before the bytes waited for are
            // in: the last echo or those bytes wake the waiter. Under
            // the mutex, so that a waiter between its check and its wait is not passed by.
            if (m_PingsLeft.load() > 0 || m_Bytes.load() < m_NotifyBytes.load()) continue;
            { ZARIVUVE::WMutexLock lock(m_Mutex); }
            m_Done.NotifyAll();
        }
    }
    // Until the session answers busy: its 0x1007 brings a message that goes on.
    void SendStream() {
        std::string msg;
        {
            ZARIVUVE::WMutexLock lock(m_Mutex);
            msg = m_Stream;
        }
        while (m_ToSend.load() > 0) {
            const HRESULT hr =
                m_pManager->Send(m_StreamSession.load(), reinterpret_cast<uint8_t*>(msg.data()),
                                 static_cast<uint32_t>(msg.size()));
            if (hr == E_SEND_BUFFER_FULL) return;
            if (hr != S_OK) {
                m_bFailed = true;
                m_ToSend = 0;
                return;
            }
            --m_ToSend;
        }
    }
    // Adds to the shared count; wakes the bench process once it has what it waits for.
    void Counted(uint32_t len);
    void Drain(uint16_t sid) {
        while (SESSION_EVENT* e = m_pManager->GetEvent(sid)) {
            if (e->dwEvent == SESSION_EVENT_ACCEPTED || e->dwEvent == SESSION_EVENT_CREATED) m_Session = sid;
            if (e->dwEvent == SESSION_EVENT_WRITABLE) ++m_Writable;
            if (e->dwEvent == SESSION_EVENT_DATA) {
                if (m_bEcho) m_pManager->Send(sid, e->pData, e->dwLength);
                uint64_t left = m_PingsLeft.load();
                while (left > 0 && !m_PingsLeft.compare_exchange_weak(left, left - 1)) {
                }
                if (left > 0) m_pManager->Send(sid, e->pData, e->dwLength);
                m_Bytes += e->dwLength;
                if (m_bShared) Counted(e->dwLength);
                ++m_Messages;
            }
            m_pManager->FreeEvent(sid, e);
        }
    }

    ISessionManager2* m_pManager;
    bool m_bEcho;
    bool m_bShared;
    WBASE_NOTIFY m_Notify{};
    ZARIVUVE::WMutex m_Mutex;
    ZARIVUVE::WCondition m_Done;
    std::atomic<uint64_t> m_Bytes{0}, m_Messages{0}, m_Writable{0}, m_PingsLeft{0};
    std::atomic<uint16_t> m_Session{0}, m_StreamSession{0};
    std::string m_Stream QV_GUARDED_BY(m_Mutex);
    std::atomic<uint64_t> m_ToSend{0}, m_NotifyBytes{0};
    std::atomic<bool> m_bFailed{false};
};

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// The run's load: the benchmark's argument `arg` says whether it runs under the bench's own load.
// The key prefix of its figures.
std::string Mode(benchmark::State& state, int arg) {
    const bool load = state.range(arg) != 0;
    qvbench::BackgroundLoad::Set(load);
    return load ? "load/" : "";
}

// CPU seconds of this process, and of the peer process for its runs, from the start of a
// measurement.
class CpuMeter {
public:
    explicit CpuMeter(pid_t peer = -1) : m_Peer(peer) { m_Start = Now(); }
    double Seconds() const { return Now() - m_Start; }

private:
    double Now() const {
        return qvbench::ProcessCpuSeconds() + (m_Peer > 0 ? qvbench::ProcessCpuSeconds(m_Peer) : 0);
    }
    pid_t m_Peer;
    double m_Start;
};

// The far end of the peer runs: a session manager in a process of its own, forked before the
// benchmark starts, as the far end of a meeting's sessions always is. Its socket worker reads only
// what comes in, not the sender's acknowledgements as well. It counts what it receives here, in
// memory both processes share.
struct PeerShared {
    std::atomic<uint64_t> bytes{0};
    // The count the bench process waits for, and a word it sleeps on (a futex shared between the
    // processes) that the peer bumps once the count is reached.
    std::atomic<uint64_t> wanted{UINT64_MAX};
    std::atomic<uint32_t> reached{0};
    std::atomic<uint16_t> port{0};
};
PeerShared* g_Peer = nullptr;
pid_t g_PeerPid = -1;
int g_PeerPipe = -1;

// Two managers with one reliable session between them, for the whole run; with `remote`, the
// server is the peer process's.
struct SessionPair {
    SessionPair(bool echo, bool remote = false) : remote(remote) {
        char tmpl[] = "/tmp/sessionbench-XXXXXX";
        dir = mkdtemp(tmpl);
        WNET_Init(1, 1, 1000, 1000, dir.c_str());
        framework = std::make_unique<Framework>();
        client = new WSESSION::CWSessionManager(nullptr, framework.get());
        client->NonDelegatingAddRef();
        C()->Start();
        clientSide = std::make_unique<Drainer>(C(), false);
        uint16_t port = 0;
        if (remote) {
            port = g_Peer->port.load();
        } else {
            server = new WSESSION::CWSessionManager(nullptr, framework.get());
            server->NonDelegatingAddRef();
            S()->Start();
            serverSide = std::make_unique<Drainer>(S(), echo);
            S()->RegisterApplication(20, serverSide->Target(), 0);
            port = FreePort();
            S()->AddTcpListen2(htonl(INADDR_LOOPBACK), port, 1);
        }
        const std::string link = "TCP:127.0.0.1:" + std::to_string(port);
        sid = C()->CreateSession(link.c_str(), SESSIONTYPE_RELIABLE, 20, clientSide->Target());
        clientSide->WaitFor(
            [&] { return clientSide->Session() != 0 && (remote || serverSide->Session() != 0); });
    }
    ~SessionPair() {
        // The managers stop first: their threads call the drainers' callbacks until then.
        C()->Stop();
        if (server) S()->Stop();
        clientSide.reset();
        serverSide.reset();
        client->NonDelegatingRelease();
        if (server) server->NonDelegatingRelease();
        framework.reset();
        WNET_Release();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ISessionManager2* C() { return static_cast<ISessionManager2*>(client); }
    ISessionManager2* S() { return static_cast<ISessionManager2*>(server); }
    // Bytes the server has received, and a wait for a count of them.
    uint64_t Received() {
        return remote ? g_Peer->bytes.load(std::memory_order_acquire) : serverSide->Bytes();
    }
    bool WaitForReceived(uint64_t n) {
        if (!remote) return serverSide->WaitForBytes(n);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            const uint32_t round = g_Peer->reached.load();
            g_Peer->wanted.store(n);
            if (Received() >= n) break;
            if (Clock::now() > deadline) return false;
            // Woken by the peer, or after 5 ms at the latest.
            timespec wait{0, 5'000'000};
            syscall(SYS_futex, &g_Peer->reached, FUTEX_WAIT, round, &wait, nullptr, 0);
        }
        g_Peer->wanted.store(UINT64_MAX);
        return true;
    }
    // Sends one message, waiting for 0x1007 while the session is busy.
    bool Send(std::string& msg) {
        for (;;) {
            const uint64_t writable = clientSide->Writable();
            const HRESULT hr =
                C()->Send(sid, reinterpret_cast<uint8_t*>(msg.data()), static_cast<uint32_t>(msg.size()));
            if (hr == S_OK) return true;
            if (hr != E_SEND_BUFFER_FULL) return false;
            if (!clientSide->WaitFor([&] { return clientSide->Writable() > writable; })) return false;
        }
    }

    const bool remote;
    std::string dir;
    std::unique_ptr<Framework> framework;
    WSESSION::CWSessionManager* client = nullptr;
    WSESSION::CWSessionManager* server = nullptr;
    std::unique_ptr<Drainer> clientSide, serverSide;
    uint16_t sid = 0;
};

// The peer process: accepts sessions and counts what they bring until the bench process's end of
// `pipeFd` closes.
[[noreturn]] void RunPeer(int pipeFd) {
    char tmpl[] = "/tmp/sessionbench-peer-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    WNET_Init(1, 1, 1000, 1000, dir.c_str());
    auto framework = std::make_unique<Framework>();
    auto* server = new WSESSION::CWSessionManager(nullptr, framework.get());
    server->NonDelegatingAddRef();
    auto* s = static_cast<ISessionManager2*>(server);
    s->Start();
    auto side = std::make_unique<Drainer>(s, false, true);
    s->RegisterApplication(20, side->Target(), 0);
    const uint16_t port = FreePort();
    s->AddTcpListen2(htonl(INADDR_LOOPBACK), port, 1);
    g_Peer->port.store(port);
    char c;
    while (read(pipeFd, &c, 1) > 0) {
    }
    s->Stop();
    side.reset();
    server->NonDelegatingRelease();
    framework.reset();
    WNET_Release();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    _exit(0);
}

void Drainer::Counted(uint32_t len) {
    const uint64_t now = g_Peer->bytes.fetch_add(len) + len;
    if (now < g_Peer->wanted.load()) return;
    g_Peer->wanted.store(UINT64_MAX);
    g_Peer->reached.fetch_add(1);
    syscall(SYS_futex, &g_Peer->reached, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

// Forks the peer before any thread of this process starts; false when it could not start.
bool StartPeer() {
    void* mem = mmap(nullptr, sizeof(PeerShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return false;
    g_Peer = new (mem) PeerShared;
    int fds[2];
    if (pipe(fds) != 0) return false;
    g_PeerPid = fork();
    if (g_PeerPid < 0) return false;
    if (g_PeerPid == 0) {
        close(fds[1]);
        RunPeer(fds[0]);
    }
    close(fds[0]);
    g_PeerPipe = fds[1];
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (g_Peer->port.load() == 0) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void StopPeer() {
    if (g_PeerPid <= 0) return;
    close(g_PeerPipe);
    waitpid(g_PeerPid, nullptr, 0);
    g_PeerPid = -1;
}

constexpr int kBatch = 256;

// Sends batches from the client's thread, as a component streams from its own thread, until the
// library's run is long enough; records the rate under `key`.
void StreamBatches(benchmark::State& state, SessionPair& pair, const std::string& key) {
    std::string msg(static_cast<size_t>(state.range(0)), 'x');
    const uint64_t base = pair.Received();
    uint64_t sent = 0;
    const CpuMeter cpu(pair.remote ? g_PeerPid : -1);
    const auto start = Clock::now();
    for (auto _ : state) {
        pair.clientSide->Stream(pair.sid, msg, kBatch);
        sent += kBatch * msg.size();
        if (!pair.WaitForReceived(base + sent) || pair.clientSide->Failed()) {
            state.SkipWithError("send failed");
            break;
        }
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetBytesProcessed(static_cast<int64_t>(sent));
    g_Last[key + std::to_string(state.range(0))] = static_cast<double>(sent) / secs;
    if (sent)
        g_Last[key + std::to_string(state.range(0)) + "/cpu"] =
            cpu.Seconds() * static_cast<double>(msg.size()) / static_cast<double>(sent);
}

// A new session for each run: its first second, with the network library's default receive
// limit.
void BM_SessionThroughput(benchmark::State& state) {
    const std::string mode = Mode(state, 1);
    SessionPair pair(false);
    StreamBatches(state, pair, mode + "session/");
}

// A new session for each run, to the peer process.
void BM_PeerSessionThroughput(benchmark::State& state) {
    const std::string mode = Mode(state, 1);
    SessionPair pair(false, true);
    StreamBatches(state, pair, mode + "peer/");
}

// One session for the whole process, measured once it has carried traffic long enough for its
// periodic check to tune it to the rate (the receive limit it raises after a window of 5 s), as
// the sessions of a meeting are after their first seconds.
constexpr auto kWarmUp = std::chrono::seconds(11);

// The network library is set up and released by each pair, so this one is made only after every
// other pair is gone, and released at the end of the run.
std::unique_ptr<SessionPair> g_WarmPair;

SessionPair& WarmPair() {
    if (!g_WarmPair) {
        g_WarmPair = std::make_unique<SessionPair>(false);
        SessionPair* p = g_WarmPair.get();
        const std::string msg(61440, 'w');
        uint64_t sent = 0;
        const auto start = Clock::now();
        while (Clock::now() - start < kWarmUp) {
            p->clientSide->Stream(p->sid, msg, 64);
            sent += 64 * msg.size();
            if (!p->WaitForReceived(sent)) break;
        }
    }
    return *g_WarmPair;
}

void BM_WarmSessionThroughput(benchmark::State& state) {
    const std::string mode = Mode(state, 1);
    StreamBatches(state, WarmPair(), mode + "warm/");
}

// Plain blocking sockets with a 4-byte length in front of each message; the rate goes under `key`.
// With `acked`, the stream also carries what any reliable session on one connection must: the
// receiver writes a 10-byte acknowledgement back after every third message, a second thread of the
// sending side (as a socket worker would) waits for them in poll and reads them, and the sender
// copies each message into a buffer it keeps until then. It measures what that alone costs on this
// machine, beside plain TCP and the sessions.
void PlainTcpThroughput(benchmark::State& state, const std::string& key, bool acked = false) {
    const char* partsText = std::getenv("QV_BENCH_ACKED");
    const std::string parts = partsText ? partsText : "acks,copy";
    const bool acks = acked && parts.find("acks") != std::string::npos;
    const bool copies = acked && parts.find("copy") != std::string::npos;
    const uint16_t port = FreePort();
    const int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(lfd, 1);
    const int cfd = socket(AF_INET, SOCK_STREAM, 0);
    connect(cfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int sfd = accept(lfd, nullptr, nullptr);
    // No Nagle delay on the last segment of a batch: the baseline is TCP at
    // its best.
    int one = 1;
    setsockopt(cfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (acked) setsockopt(sfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string msg(4 + static_cast<size_t>(state.range(0)), 'x');
    const uint32_t len = htonl(static_cast<uint32_t>(state.range(0)));
    std::memcpy(msg.data(), &len, 4);
    std::atomic<uint64_t> received{0};
    // The count the sender waits for, and the word it sleeps on until the reader has it: the
    // sender's wait costs no CPU time, as a session client's does not.
    std::atomic<uint64_t> wanted{UINT64_MAX};
    std::atomic<uint32_t> reached{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<char> buf(1 << 17);
        uint64_t total = 0, messages = 0;
        const char ack[10] = {};
        while (!stop) {
            const ssize_t n = recv(sfd, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            total += static_cast<uint64_t>(n);
            if (acks)
                for (; (messages + 1) * msg.size() <= total; ++messages)
                    if (messages % 3 == 2) send(sfd, ack, sizeof ack, MSG_NOSIGNAL);
            const uint64_t now = received.fetch_add(static_cast<uint64_t>(n)) + static_cast<uint64_t>(n);
            if (now >= wanted.load() && wanted.exchange(UINT64_MAX) != UINT64_MAX) {
                reached.fetch_add(1);
                syscall(SYS_futex, &reached, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
            }
        }
    });
    std::thread ackReader;
    if (acks)
        ackReader = std::thread([&] {
            char buf[4096];
            pollfd p{cfd, POLLIN, 0};
            while (!stop)
                if (poll(&p, 1, 10) > 0 && recv(cfd, buf, sizeof buf, MSG_DONTWAIT) == 0) break;
        });
    // Enough kept copies for the messages a session's default window holds unacknowledged.
    std::vector<std::string> kept(copies ? 16 : 0, std::string(msg.size(), '\0'));
    uint64_t sent = 0;
    const CpuMeter cpu;
    const auto start = Clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const char* data = msg.data();
            if (copies) {
                std::string& copy = kept[static_cast<size_t>(i) % kept.size()];
                std::memcpy(copy.data(), msg.data(), msg.size());
                data = copy.data();
            }
            size_t done = 0;
            while (done < msg.size())
                done += static_cast<size_t>(send(cfd, data + done, msg.size() - done, 0));
        }
        sent += kBatch * msg.size();
        for (;;) {
            const uint32_t round = reached.load();
            wanted.store(sent);
            if (received.load() >= sent) break;
            timespec wait{0, 5'000'000};
            syscall(SYS_futex, &reached, FUTEX_WAIT_PRIVATE, round, &wait, nullptr, 0);
        }
        wanted.store(UINT64_MAX);
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetBytesProcessed(static_cast<int64_t>(sent));
    g_Last[key + std::to_string(state.range(0))] = static_cast<double>(sent) / secs;
    if (sent)
        g_Last[key + std::to_string(state.range(0)) + "/cpu"] =
            cpu.Seconds() * static_cast<double>(msg.size()) / static_cast<double>(sent);
    stop = true;
    shutdown(cfd, SHUT_RDWR);
    shutdown(sfd, SHUT_RDWR);
    reader.join();
    if (ackReader.joinable()) ackReader.join();
    close(cfd);
    close(sfd);
    close(lfd);
}

void BM_PlainTcpAckedThroughput(benchmark::State& state) {
    PlainTcpThroughput(state, Mode(state, 1) + "plainacked/", true);
}

// The client's thread sends each next message when the echo of the last one
// arrives, kRoundTrips times per iteration; the bench thread only waits for
// the last. The plain TCP client below likewise sends on the thread that
// receives.
constexpr uint64_t kRoundTrips = 100;

void BM_PlainTcpThroughput(benchmark::State& state) {
    PlainTcpThroughput(state, Mode(state, 1) + "plain/");
}

// The plain runs paired with the warm session's.
void BM_PlainTcpThroughputBeforeWarm(benchmark::State& state) {
    PlainTcpThroughput(state, Mode(state, 1) + "plainwarm/");
}

void BM_SessionRoundTrip(benchmark::State& state) {
    const std::string mode = Mode(state, 0);
    SessionPair pair(true);
    std::string msg(32, 'r');
    uint64_t count = 0;
    const CpuMeter cpu;
    const auto start = Clock::now();
    for (auto _ : state) {
        pair.clientSide->PingPong(kRoundTrips - 1);
        pair.Send(msg);
        count += kRoundTrips;
        pair.clientSide->WaitFor([&] { return pair.clientSide->Messages() >= count; });
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    if (!count) return;
    g_Last[mode + "session/rtt"] = secs / static_cast<double>(count);
    g_Last[mode + "session/rtt/cpu"] = cpu.Seconds() / static_cast<double>(count);
}

void BM_PlainTcpRoundTrip(benchmark::State& state) {
    const std::string mode = Mode(state, 0);
    const uint16_t port = FreePort();
    const int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(lfd, 1);
    const int cfd = socket(AF_INET, SOCK_STREAM, 0);
    connect(cfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int sfd = accept(lfd, nullptr, nullptr);
    int one = 1;
    setsockopt(cfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(sfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread echo([&] {
        char buf[36];
        for (;;) {
            size_t got = 0;
            while (got < sizeof buf) {
                const ssize_t n = recv(sfd, buf + got, sizeof buf - got, 0);
                if (n <= 0) return;
                got += static_cast<size_t>(n);
            }
            send(sfd, buf, sizeof buf, 0);
        }
    });
    char msg[36] = {};
    uint64_t count = 0;
    const CpuMeter cpu;
    const auto start = Clock::now();
    for (auto _ : state) {
        send(cfd, msg, sizeof msg, 0);
        size_t got = 0;
        while (got < sizeof msg) got += static_cast<size_t>(recv(cfd, msg + got, sizeof msg - got, 0));
        ++count;
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    g_Last[mode + "plain/rtt"] = secs / static_cast<double>(count);
    g_Last[mode + "plain/rtt/cpu"] = cpu.Seconds() / static_cast<double>(count);
    shutdown(cfd, SHUT_RDWR);
    shutdown(sfd, SHUT_RDWR);
    echo.join();
    close(cfd);
    close(sfd);
    close(lfd);
}

// The floor that the sessions' threads set on a round trip: plain TCP, where on each side a reader
// thread waits for the socket in poll and reads, and hands each message to a second thread through
// the base library's semaphore, which sends the next one (or the echo), as a session's socket worker
// hands data to its client's thread: two wake-ups a direction where blocking TCP has one.
void BM_HandOffRoundTrip(benchmark::State& state) {
    const std::string mode = Mode(state, 0);
    const uint16_t port = FreePort();
    const int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(port);
    bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(lfd, 1);
    const int cfd = socket(AF_INET, SOCK_STREAM, 0);
    connect(cfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int sfd = accept(lfd, nullptr, nullptr);
    int one = 1;
    setsockopt(cfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(sfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::atomic<bool> stop{false};
    // One side: its reader takes whole 36-byte messages and releases one unit for each.
    struct Side {
        int fd;
        ZARIVUVE::WSemaphore got{0, 1 << 20};
    };
    Side client{cfd}, server{sfd};
    auto reader = [&stop](Side& side) {
        char buf[4096];
        size_t have = 0;
        pollfd p{side.fd, POLLIN, 0};
        while (!stop) {
            if (poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = recv(side.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) break;
            if (n < 0) continue;
            have += static_cast<size_t>(n);
            const int whole = static_cast<int>(have / 36);
            have %= 36;
            if (whole > 0) side.got.ReleaseSemaphore(whole);
        }
    };
    std::thread clientReader(reader, std::ref(client)), serverReader(reader, std::ref(server));
    std::thread echo([&] {
        char msg[36] = {};
        while (server.got.WaitSemaphore(WAIT_INFINITE) == 0 && !stop)
            send(sfd, msg, sizeof msg, MSG_NOSIGNAL);
    });
    char msg[36] = {};
    uint64_t count = 0;
    const CpuMeter cpu;
    const auto start = Clock::now();
    for (auto _ : state) {
        send(cfd, msg, sizeof msg, MSG_NOSIGNAL);
        client.got.WaitSemaphore(WAIT_INFINITE);
        ++count;
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    g_Last[mode + "handoff/rtt"] = secs / static_cast<double>(count);
    g_Last[mode + "handoff/rtt/cpu"] = cpu.Seconds() / static_cast<double>(count);
    stop = true;
    server.got.ReleaseSemaphore(1);
    shutdown(cfd, SHUT_RDWR);
    shutdown(sfd, SHUT_RDWR);
    echo.join();
    clientReader.join();
    serverReader.join();
    close(cfd);
    close(sfd);
    close(lfd);
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The ratio of each round (session over plain, runs paired in order), their median and extremes.
struct Ratios {
    double median = 0, low = 0, high = 0;
    size_t rounds = 0;
};

Ratios RoundRatios(const std::vector<double>& session, const std::vector<double>& plain) {
    std::vector<double> r;
    for (size_t i = 0; i < session.size() && i < plain.size(); ++i)
        if (session[i] > 0 && plain[i] > 0) r.push_back(session[i] / plain[i]);
    Ratios out;
    if (r.empty()) return out;
    out.median = Median(r);
    out.low = *std::min_element(r.begin(), r.end());
    out.high = *std::max_element(r.begin(), r.end());
    out.rounds = r.size();
    return out;
}

// Microseconds of CPU per message (or round trip) in the figures of `key`.
double CpuUs(const std::string& key) {
    return Median(g_Rates[key + "/cpu"]) * 1e6;
}

// The summary of one mode ("" idle, "load/" under the bench's own load).
void PrintSummary(const std::string& mode) {
    const std::string plainKey = mode + "plain/";
    std::printf(
        "\nSessions against plain TCP, runs paired in the same process (CPU time per message of "
        "every process that carries the stream beside each):\n");
    for (const char* kind : {"session", "peer", "warm"}) {
        for (const char* size : {"1024", "8192", "61440"}) {
            const bool warm = std::string(kind) == "warm";
            const bool peerRun = std::string(kind) == "peer";
            const std::string sKey = mode + kind + "/" + size;
            const std::string pKey = mode + (warm ? "plainwarm/" : "plain/") + size;
            const auto& s = g_Rates[sKey];
            const auto& p = g_Rates[pKey];
            const Ratios r = RoundRatios(s, p);
            const Ratios c = RoundRatios(g_Rates[sKey + "/cpu"], g_Rates[pKey + "/cpu"]);
            if (r.rounds)
                std::printf(
                    "throughput %5s B%s: session %.1f MB/s, plain TCP %.1f MB/s (medians), ratio %.2f "
                    "(median of %zu rounds, %.2f to %.2f); CPU per message %.2f us against %.2f us, ratio "
                    "%.2f (%.2f to %.2f)\n",
                    size,
                    warm      ? ", warm session"
                    : peerRun ? ", new session, peer process"
                              : ", new session",
                    Median(s) / 1e6, Median(p) / 1e6, r.median, r.rounds, r.low, r.high, CpuUs(sKey),
                    CpuUs(pKey), c.median, c.low, c.high);
        }
    }
    std::printf("\nPlain TCP carrying a session's acknowledgements and keeping a copy of each message:\n");
    for (const char* size : {"1024", "8192", "61440"}) {
        const std::string aKey = mode + "plainacked/" + size;
        const auto& a = g_Rates[aKey];
        const Ratios toPlain = RoundRatios(a, g_Rates[plainKey + size]);
        const Ratios session = RoundRatios(g_Rates[mode + "session/" + size], a);
        const Ratios peerRun = RoundRatios(g_Rates[mode + "peer/" + size], a);
        if (toPlain.rounds)
            std::printf(
                "throughput %5s B: %.1f MB/s (median), ratio to plain TCP %.2f (%.2f to %.2f), CPU per "
                "message %.2f us; new session to it %.2f (%.2f to %.2f), peer process %.2f (%.2f to %.2f)\n",
                size, Median(a) / 1e6, toPlain.median, toPlain.low, toPlain.high, CpuUs(aKey), session.median,
                session.low, session.high, peerRun.median, peerRun.low, peerRun.high);
    }
    const auto& s = g_Rates[mode + "session/rtt"];
    const auto& p = g_Rates[mode + "plain/rtt"];
    const Ratios r = RoundRatios(s, p);
    const Ratios c = RoundRatios(g_Rates[mode + "session/rtt/cpu"], g_Rates[mode + "plain/rtt/cpu"]);
    if (r.rounds)
        std::printf(
            "round trip: session %.1f us, plain TCP %.1f us (medians), ratio %.2f (median of %zu rounds, "
            "%.2f to %.2f); CPU per round trip %.1f us against %.1f us, ratio %.2f (%.2f to %.2f)\n",
            Median(s) * 1e6, Median(p) * 1e6, r.median, r.rounds, r.low, r.high, CpuUs(mode + "session/rtt"),
            CpuUs(mode + "plain/rtt"), c.median, c.low, c.high);
    const auto& h = g_Rates[mode + "handoff/rtt"];
    const Ratios hr = RoundRatios(h, p);
    const Ratios sh = RoundRatios(s, h);
    if (hr.rounds)
        std::printf(
            "round trip with two hand-offs a direction (the sessions' floor): %.1f us, ratio to plain TCP "
            "%.2f "
            "(%.2f to %.2f), CPU per round trip %.1f us; session to it %.2f (%.2f to %.2f)\n",
            Median(h) * 1e6, hr.median, hr.low, hr.high, CpuUs(mode + "handoff/rtt"), sh.median, sh.low,
            sh.high);
}

}  // namespace

int main(int argc, char** argv) {
    const bool peer = StartPeer();
    if (!peer) std::fprintf(stderr, "The peer process did not start: no peer runs.\n");
    const bool loader = qvbench::BackgroundLoad::Start();
    if (!loader) std::fprintf(stderr, "The loading process did not start: no runs under load.\n");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* roundsText = std::getenv("QV_BENCH_ROUNDS");
    const int rounds = roundsText && std::atoi(roundsText) > 0 ? std::atoi(roundsText) : 5;
    std::vector<int> loads{0};
    if (loader) loads.push_back(1);
    const std::string loadBefore = qvbench::LoadAverage();
    for (int round = 0; round < rounds; ++round) {
        for (const int load : loads) {
            for (const int size : {1024, 8192, 61440}) {
                benchmark::RegisterBenchmark("BM_PlainTcpThroughput", BM_PlainTcpThroughput)
                    ->Args({size, load})
                    ->UseRealTime();
                benchmark::RegisterBenchmark("BM_PlainTcpAckedThroughput", BM_PlainTcpAckedThroughput)
                    ->Args({size, load})
                    ->UseRealTime();
                benchmark::RegisterBenchmark("BM_SessionThroughput", BM_SessionThroughput)
                    ->Args({size, load})
                    ->UseRealTime();
                if (peer)
                    benchmark::RegisterBenchmark("BM_PeerSessionThroughput", BM_PeerSessionThroughput)
                        ->Args({size, load})
                        ->UseRealTime();
            }
            benchmark::RegisterBenchmark("BM_PlainTcpRoundTrip", BM_PlainTcpRoundTrip)
                ->Arg(load)
                ->UseRealTime();
            benchmark::RegisterBenchmark("BM_SessionRoundTrip", BM_SessionRoundTrip)
                ->Arg(load)
                ->UseRealTime();
            benchmark::RegisterBenchmark("BM_HandOffRoundTrip", BM_HandOffRoundTrip)
                ->Arg(load)
                ->UseRealTime();
        }
    }
    // After every other pair: the warm one lives from its first run to the end.
    for (int round = 0; round < rounds; ++round)
        for (const int load : loads)
            for (const int size : {1024, 8192, 61440}) {
                benchmark::RegisterBenchmark("BM_PlainTcpThroughput", BM_PlainTcpThroughputBeforeWarm)
                    ->Args({size, load})
                    ->UseRealTime();
                benchmark::RegisterBenchmark("BM_WarmSessionThroughput", BM_WarmSessionThroughput)
                    ->Args({size, load})
                    ->UseRealTime();
            }
    RoundReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    qvbench::BackgroundLoad::Set(false);
    g_WarmPair.reset();
    StopPeer();
    qvbench::BackgroundLoad::Stop();
    std::printf("\nLoad average (1, 5, 15 min) at the start: %s; at the end: %s\n", loadBefore.c_str(),
                qvbench::LoadAverage().c_str());
    std::printf("\n=== Idle (the machine as it is) ===\n");
    PrintSummary("");
    if (loader) {
        std::printf("\n=== Under the bench's own load: %d busy threads ===\n",
                    qvbench::BackgroundLoad::Threads());
        PrintSummary("load/");
    }
    return 0;
}
