// Reliable sessions between two session managers of this process against
// plain blocking TCP sockets, on loopback: throughput for 1 KiB, 8 KiB and
// 60 KiB messages, and the round trip of a small message. Each pair runs in
// the same process and run, plain first, right after each other; the pairs
// are repeated in rounds (QV_BENCH_ROUNDS, default 5) and the ratios printed
// at the end are the medians of the rounds' ratios, beside their spread, so
// that a busy machine moves both sides of a ratio alike.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framecore/sessionmanager/StandaloneServices.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/wnetwork/WNetwork.h"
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
// round trip it sends the next message itself when the echo comes back, as a
// component answers on the thread that received.
class Drainer : public ZARIVUVE::WThread {
public:
    static constexpr uint32_t kSessionMsg = 300;

    Drainer(ISessionManager2* m, bool echo) : m_pManager(m), m_bEcho(echo) {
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
    bool WaitFor(const std::function<bool()>& pred) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (!pred()) {
            if (Clock::now() > deadline) return false;
            m_Done.wait_for(lock, std::chrono::milliseconds(5));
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
            } while (PeekMessage(&msg));
            // Nobody waits while a ping-pong is under way: its last echo wakes the waiter. Under
            // the mutex, so that a waiter between its check and its wait is not passed by.
            if (m_PingsLeft.load() > 0) continue;
            { std::lock_guard<std::mutex> lock(m_Mutex); }
            m_Done.notify_all();
        }
    }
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
                ++m_Messages;
            }
            m_pManager->FreeEvent(sid, e);
        }
    }

    ISessionManager2* m_pManager;
    bool m_bEcho;
    WBASE_NOTIFY m_Notify{};
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    std::atomic<uint64_t> m_Bytes{0}, m_Messages{0}, m_Writable{0}, m_PingsLeft{0};
    std::atomic<uint16_t> m_Session{0};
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

// Two managers with one reliable session between them, for the whole run.
struct SessionPair {
    SessionPair(bool echo) {
        char tmpl[] = "/tmp/sessionbench-XXXXXX";
        dir = mkdtemp(tmpl);
        WNET_Init(1, 1, 1000, 1000, dir.c_str());
        framework = std::make_unique<Framework>();
        client = new WSESSION::CWSessionManager(nullptr, framework.get());
        server = new WSESSION::CWSessionManager(nullptr, framework.get());
        client->NonDelegatingAddRef();
        server->NonDelegatingAddRef();
        C()->Start();
        S()->Start();
        clientSide = std::make_unique<Drainer>(C(), false);
        serverSide = std::make_unique<Drainer>(S(), echo);
        S()->RegisterApplication(20, serverSide->Target(), 0);
        const uint16_t port = FreePort();
        S()->AddTcpListen2(htonl(INADDR_LOOPBACK), port, 1);
        const std::string link = "TCP:127.0.0.1:" + std::to_string(port);
        sid = C()->CreateSession(link.c_str(), SESSIONTYPE_RELIABLE, 20, clientSide->Target());
        clientSide->WaitFor([&] { return clientSide->Session() != 0 && serverSide->Session() != 0; });
    }
    ~SessionPair() {
        // The managers stop first: their threads call the drainers' callbacks until then.
        C()->Stop();
        S()->Stop();
        clientSide.reset();
        serverSide.reset();
        client->NonDelegatingRelease();
        server->NonDelegatingRelease();
        framework.reset();
        WNET_Release();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ISessionManager2* C() { return static_cast<ISessionManager2*>(client); }
    ISessionManager2* S() { return static_cast<ISessionManager2*>(server); }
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

    std::string dir;
    std::unique_ptr<Framework> framework;
    WSESSION::CWSessionManager* client = nullptr;
    WSESSION::CWSessionManager* server = nullptr;
    std::unique_ptr<Drainer> clientSide, serverSide;
    uint16_t sid = 0;
};

constexpr int kBatch = 256;

void BM_SessionThroughput(benchmark::State& state) {
    SessionPair pair(false);
    std::string msg(static_cast<size_t>(state.range(0)), 'x');
    uint64_t sent = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            if (!pair.Send(msg)) state.SkipWithError("send failed");
        sent += kBatch * msg.size();
        pair.serverSide->WaitFor([&] { return pair.serverSide->Bytes() >= sent; });
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetBytesProcessed(static_cast<int64_t>(sent));
    g_Last["session/" + std::to_string(state.range(0))] = static_cast<double>(sent) / secs;
}

// Plain blocking sockets with a 4-byte length in front of each message.
void BM_PlainTcpThroughput(benchmark::State& state) {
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
    std::atomic<uint64_t> received{0};
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        std::vector<char> buf(1 << 17);
        while (!stop) {
            const ssize_t n = recv(sfd, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            received += static_cast<uint64_t>(n);
        }
    });
    std::string msg(4 + static_cast<size_t>(state.range(0)), 'x');
    const uint32_t len = htonl(static_cast<uint32_t>(state.range(0)));
    std::memcpy(msg.data(), &len, 4);
    uint64_t sent = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            size_t done = 0;
            while (done < msg.size())
                done += static_cast<size_t>(send(cfd, msg.data() + done, msg.size() - done, 0));
        }
        sent += kBatch * msg.size();
        while (received.load() < sent) std::this_thread::yield();
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetBytesProcessed(static_cast<int64_t>(sent));
    g_Last["plain/" + std::to_string(state.range(0))] = static_cast<double>(sent) / secs;
    stop = true;
    shutdown(cfd, SHUT_RDWR);
    reader.join();
    close(cfd);
    close(sfd);
    close(lfd);
}

// The client's thread sends each next message when the echo of the last one
// arrives, kRoundTrips times per iteration; the bench thread only waits for
// the last. The plain TCP client below likewise sends on the thread that
// receives.
constexpr uint64_t kRoundTrips = 100;

void BM_SessionRoundTrip(benchmark::State& state) {
    SessionPair pair(true);
    std::string msg(32, 'r');
    uint64_t count = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        pair.clientSide->PingPong(kRoundTrips - 1);
        pair.Send(msg);
        count += kRoundTrips;
        pair.clientSide->WaitFor([&] { return pair.clientSide->Messages() >= count; });
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    g_Last["session/rtt"] = secs / static_cast<double>(count);
}

void BM_PlainTcpRoundTrip(benchmark::State& state) {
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
    const auto start = Clock::now();
    for (auto _ : state) {
        send(cfd, msg, sizeof msg, 0);
        size_t got = 0;
        while (got < sizeof msg) got += static_cast<size_t>(recv(cfd, msg + got, sizeof msg - got, 0));
        ++count;
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    g_Last["plain/rtt"] = secs / static_cast<double>(count);
    shutdown(cfd, SHUT_RDWR);
    shutdown(sfd, SHUT_RDWR);
    echo.join();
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

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char* roundsText = std::getenv("QV_BENCH_ROUNDS");
    const int rounds = roundsText && std::atoi(roundsText) > 0 ? std::atoi(roundsText) : 5;
    for (int round = 0; round < rounds; ++round) {
        for (const int size : {1024, 8192, 61440}) {
            benchmark::RegisterBenchmark("BM_PlainTcpThroughput", BM_PlainTcpThroughput)
                ->Arg(size)
                ->UseRealTime();
            benchmark::RegisterBenchmark("BM_SessionThroughput", BM_SessionThroughput)
                ->Arg(size)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark("BM_PlainTcpRoundTrip", BM_PlainTcpRoundTrip)->UseRealTime();
        benchmark::RegisterBenchmark("BM_SessionRoundTrip", BM_SessionRoundTrip)->UseRealTime();
    }
    RoundReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nSessions against plain TCP, runs paired in the same process:\n");
    for (const char* size : {"1024", "8192", "61440"}) {
        const auto& s = g_Rates["session/" + std::string(size)];
        const auto& p = g_Rates["plain/" + std::string(size)];
        const Ratios r = RoundRatios(s, p);
        if (r.rounds)
            std::printf(
                "throughput %5s B: session %.1f MB/s, plain TCP %.1f MB/s (medians), ratio %.2f "
                "(median of %zu rounds, %.2f to %.2f)\n",
                size, Median(s) / 1e6, Median(p) / 1e6, r.median, r.rounds, r.low, r.high);
    }
    const auto& s = g_Rates["session/rtt"];
    const auto& p = g_Rates["plain/rtt"];
    const Ratios r = RoundRatios(s, p);
    if (r.rounds)
        std::printf(
            "round trip: session %.1f us, plain TCP %.1f us (medians), ratio %.2f (median of %zu rounds, "
            "%.2f to %.2f)\n",
            Median(s) * 1e6, Median(p) * 1e6, r.median, r.rounds, r.low, r.high);
    return 0;
}
