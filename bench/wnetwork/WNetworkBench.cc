// TCP echo over loopback: messages of one size go out and come back whole
// before the next one leaves. The plain variant uses blocking sockets and an
// echo thread; the library variant has the library on both ends (a
// connected socket and a socket accepted on a listen), with an echo thread
// that pulls after each notification. Plain and library runs of one size
// follow each other, in rounds (QV_BENCH_ROUNDS, default 5); the ratios
// printed at the end are the medians of the rounds' ratios, with their
// spread, so that a busy machine moves both sides of a ratio alike.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framecore/wnetwork/WNetwork.h"
#include "framecore/zarivuve/WMutex.h"

namespace {

// In network byte order, which sin_addr needs; the library's listen and connect calls are given
// the same value.
uint32_t Loopback() {
    return htonl(INADDR_LOOPBACK);
}

// send may take only part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a write to a closed connection into an error return instead of a SIGPIPE that would end
// the process.
bool SendAll(int fd, const char* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = send(fd, data + done, n - done, MSG_NOSIGNAL);
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// TCP keeps no message boundaries: 16384 bytes may arrive as 10000 and then 6384. A return of 0
// means that the peer has closed, so the message can no longer become whole and the result is
// false.
bool RecvAll(int fd, char* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = recv(fd, data + done, n - done, 0);
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

void NoDelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void PlainEcho(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    // The port in `a` is still 0, so the kernel picks a free one. getsockname below writes it back
    // into `a`, which connect then uses.
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 4);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread echo([&] {
        const int s = accept(listener, nullptr, nullptr);
        (void)NoDelay;
        // Echoes whatever has arrived without waiting for the whole message, so a 262144 byte
        // message comes back in several pieces while the rest is still on its way.
        std::vector<char> buf(65536);
        for (;;) {
            const ssize_t n = recv(s, buf.data(), buf.size(), 0);
            if (n <= 0 || !SendAll(s, buf.data(), static_cast<size_t>(n))) break;
        }
        close(s);
    });
    const int c = socket(AF_INET, SOCK_STREAM, 0);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);

    std::string out(size, 'p');
    std::string in(size, '\0');
    for (auto _ : state) {
        if (!SendAll(c, out.data(), size) || !RecvAll(c, in.data(), size)) {
            state.SkipWithError("plain echo failed");
            break;
        }
    }
    // Ending the connection makes the echo thread's recv return, which ends its loop; joining
    // before this would wait forever.
    shutdown(c, SHUT_RDWR);
    close(c);
    echo.join();
    close(listener);
    // Counts each message once, although it crosses the loopback twice.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// Counts notifications; waiters sleep until the count changes.
class Wakeup {
public:
    // The notification carries the address of this object, so the object must stay in place and
    // outlive the sockets that were given the target.
    WBASE_NOTIFY* Target() {
        m_Notify = WBASE_NOTIFY{};
        m_Notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
        m_Notify.pNotifyProc = &Wakeup::Callback;
        m_Notify.dwUserData = reinterpret_cast<uint64_t>(this);
        return &m_Notify;
    }
    // Read this before polling for events and hand the value to WaitPast afterwards. If the count
    // is 7, the poll finds nothing and a notification then makes it 8, WaitPast(7) returns at once
    // instead of missing the event.
    uint64_t Seen() {
        ZARIVUVE::WMutexLock lock(m_Mutex);
        return m_Count;
    }
    // Returns on a new notification, on Stop, or after 50 ms at the latest. Returning therefore
    // does not prove that anything happened, and callers have to poll again.
    void WaitPast(uint64_t seen) {
        ZARIVUVE::WMutexLock lock(m_Mutex);
        const auto deadline = ZARIVUVE::WCondition::Clock::now() + std::chrono::milliseconds(50);
        while (m_Count == seen && !m_bStop && m_Cond.WaitUntil(lock, deadline)) {
        }
    }
    // The flag stays set, so later calls of WaitPast no longer sleep.
    void Stop() {
        ZARIVUVE::WMutexLock lock(m_Mutex);
        m_bStop = true;
        m_Cond.NotifyAll();
    }
    bool Stopped() {
        ZARIVUVE::WMutexLock lock(m_Mutex);
        return m_bStop;
    }

private:
    static int8_t Callback(uint32_t, uint64_t, int64_t, uint32_t, uint64_t user) {
        Wakeup* self = reinterpret_cast<Wakeup*>(user);
        {
            ZARIVUVE::WMutexLock lock(self->m_Mutex);
            ++self->m_Count;
        }
        // Notifies after the lock is released, so that a woken waiter does not run straight into a
        // mutex that is still held.
        self->m_Cond.NotifyAll();
        return 1;
    }

    WBASE_NOTIFY m_Notify{};
    ZARIVUVE::WMutex m_Mutex;
    ZARIVUVE::WCondition m_Cond;
    uint64_t m_Count QV_GUARDED_BY(m_Mutex) = 0;
    bool m_bStop QV_GUARDED_BY(m_Mutex) = false;
};

// Sends everything, waiting for the send-complete notification whenever the
// queue is full.
bool LibrarySendAll(uint32_t id, const char* data, size_t n, Wakeup& wake) {
    size_t done = 0;
    while (done < n) {
        // Sends at most 65535 bytes per call: 262144 bytes go out as four full chunks and a last
        // one of 4 bytes.
        const int chunk = static_cast<int>(std::min<size_t>(n - done, 65535));
        // Taken before the send, so that a completion arriving between the refusal and the wait
        // still counts as new.
        const uint64_t seen = wake.Seen();
        const int r = WNET_TCP_Send(id, const_cast<char*>(data + done), chunk);
        if (r == 0) {
            done += static_cast<size_t>(chunk);
        } else if (r == WNET_ERR_WOULD_BLOCK) {
            // After Stop, WaitPast no longer sleeps, so without this check a full queue would turn
            // the loop into a busy one with no end.
            if (wake.Stopped()) return false;
            wake.WaitPast(seen);
        } else {
            return false;
        }
    }
    return true;
}

void LibraryEcho(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    char tmpl[] = "/tmp/bench-wnet-XXXXXX";
    const std::string logDir = mkdtemp(tmpl);
    if (WNET_Init(1, 0, 100, 10, logDir.c_str()) != 0) {
        state.SkipWithError("WNET_Init failed");
        return;
    }
    Wakeup serverWake, clientWake;
    uint16_t port = 0;
    uint32_t listenId = 0;
    // Tries ports until a listen succeeds. The id is tested before `port` is assigned again, so
    // `port` keeps the one that worked: if 41000 and 41001 are taken, the loop ends with 41002.
    for (uint16_t p = 41000; p < 41100 && !listenId; ++p) {
        listenId = WNET_TCP_AddListen(Loopback(), p, serverWake.Target());
        port = p;
    }
    std::atomic<bool> running{true};
    std::thread echo([&] {
        uint32_t sock = 0;
        std::string pending;
        while (running.load()) {
            // Read before both polls below, as WaitPast at the end of the pass relies on it.
            const uint64_t seen = serverWake.Seen();
            if (!sock) {
                // Until a connection is accepted only the listen is polled. Each event is freed
                // with the id it was popped from, whatever its type.
                if (WNET_EVENT* e = WNET_TCP_PopupMsg(listenId, 0)) {
                    if (e->type == WNET_EVENT_ACCEPTED) sock = e->sockId;
                    WNET_TCP_FreeMsg(listenId, e);
                    continue;
                }
            }
            bool any = false;
            // Empties the socket's queue before answering, so data from several events goes back
            // in one send. Events of other types are only freed, but they still count as activity.
            while (sock) {
                WNET_EVENT* e = WNET_TCP_PopupMsg(sock, 0);
                if (!e) break;
                any = true;
                if (e->type == WNET_EVENT_DATA)
                    pending.append(reinterpret_cast<char*>(e->pData), e->dwLength);
                WNET_TCP_FreeMsg(sock, e);
            }
            if (!pending.empty()) {
                LibrarySendAll(sock, pending.data(), pending.size(), serverWake);
                pending.clear();
                // Polls again without waiting, because more events may have come in during the
                // send.
                continue;
            }
            if (!any) serverWake.WaitPast(seen);
        }
        if (sock) WNET_TCP_Close(sock);
    });
    const uint32_t client = WNET_TCP_Connect(Loopback(), port, WNET_TIMEOUT_INFINITE, clientWake.Target(), 0);
    std::string out(size, 'l');
    std::string in;
    // Reserved up front so that appending does not allocate inside the timed loop.
    in.reserve(size);
    if (!client) state.SkipWithError("connect failed");
    for (auto _ : state) {
        if (!client) break;
        if (!LibrarySendAll(client, out.data(), size, clientWake)) {
            state.SkipWithError("library send failed");
            break;
        }
        in.clear();
        // One reply may be spread over several events, so the loop collects data until the full
        // size is back, and sleeps only when a pass found no event.
        while (in.size() < size) {
            const uint64_t seen = clientWake.Seen();
            bool any = false;
            while (WNET_EVENT* e = WNET_TCP_PopupMsg(client, 0)) {
                any = true;
                if (e->type == WNET_EVENT_DATA) in.append(reinterpret_cast<char*>(e->pData), e->dwLength);
                WNET_TCP_FreeMsg(client, e);
            }
            if (!any) clientWake.WaitPast(seen);
        }
    }
    // The flag is cleared before Stop wakes the echo thread, so the woken thread leaves its loop.
    // Stop also frees a send that is waiting on a full queue.
    running.store(false);
    serverWake.Stop();
    clientWake.Stop();
    echo.join();
    if (client) WNET_TCP_Close(client);
    // Comes after the join, since the echo thread calls the library until it has closed its
    // socket, and before the Wakeup objects go out of scope, since notifications point to them.
    // The log directory is removed last.
    WNET_Release();
    std::error_code ec;
    std::filesystem::remove_all(logDir, ec);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_PlainEcho(benchmark::State& state) {
    PlainEcho(state);
}

void BM_LibraryEcho(benchmark::State& state) {
    LibraryEcho(state);
}

// Prints the runs as usual and keeps their times, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            const std::string name = r.benchmark_name();
            const double perIteration = r.GetAdjustedRealTime();
            const size_t slash = name.find('/');
            if (slash == std::string::npos) continue;
            // The key is all that follows the first slash, which is the same for both variants:
            // BM_PlainEcho/64/real_time gives 64/real_time.
            const std::string arg = name.substr(slash + 1);
            if (name.rfind("BM_PlainEcho", 0) == 0) m_Plain[arg].push_back(perIteration);
            if (name.rfind("BM_LibraryEcho", 0) == 0) m_Library[arg].push_back(perIteration);
        }
    }
    void PrintRatios() {
        std::printf("\nLibrary against plain blocking sockets (runs paired in the same process):\n");
        for (auto& [arg, lib] : m_Library) {
            auto plain = m_Plain.find(arg);
            if (plain == m_Plain.end()) continue;
            std::vector<double> r;
            // The times are stored in run order, so equal indexes belong to the same round.
            for (size_t i = 0; i < lib.size() && i < plain->second.size(); ++i)
                if (lib[i] > 0 && plain->second[i] > 0) r.push_back(lib[i] / plain->second[i]);
            if (r.empty()) continue;
            std::sort(r.begin(), r.end());
            // With an even number of rounds the two middle ratios are averaged: 1.2, 1.3, 1.5 and
            // 1.6 give 1.4. Throughput is the inverse, as both variants move the same bytes per
            // iteration; 1.25x the time is 0.80 of the throughput.
            const double median =
                r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
            std::printf(
                "  %8s bytes per message: round trip %.2fx the plain time, throughput %.2f of plain "
                "(median of %zu rounds; round trip %.2fx to %.2fx)\n",
                arg.c_str(), median, 1 / median, r.size(), r.front(), r.back());
        }
    }

private:
    std::map<std::string, std::vector<double>> m_Plain;
    std::map<std::string, std::vector<double>> m_Library;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* roundsText = std::getenv("QV_BENCH_ROUNDS");
    // Text that is not a positive number, such as "abc" or "0", falls back to 5 rounds.
    const int rounds = roundsText && std::atoi(roundsText) > 0 ? std::atoi(roundsText) : 5;
    // Registers the same names again for each round instead of using the library's repetitions,
    // because benchmarks run in the order of registration and this puts each plain run right
    // before its library run. Five rounds of three sizes make 30 runs.
    for (int round = 0; round < rounds; ++round)
        for (const int size : {64, 16384, 262144}) {
            benchmark::RegisterBenchmark("BM_PlainEcho", BM_PlainEcho)->Arg(size)->UseRealTime();
            benchmark::RegisterBenchmark("BM_LibraryEcho", BM_LibraryEcho)->Arg(size)->UseRealTime();
        }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
