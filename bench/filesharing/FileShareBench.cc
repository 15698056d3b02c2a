// File sharing on loopback, each against its baseline measured in the same
// run: an upload and a download of one file through the local service
// (two qv-driver clients in one room, the file server and its transfer
// service) beside a plain TCP copy of the same file from disk to disk, and
// the CPU cost per MB of the compression path (gzip level 1 of a document)
// beside a plain file copy. The transfers and the copy run twice in each
// round, on the machine as it is and under a load the bench makes itself
// (busy threads on every processor but two, in a process of their own), with
// the CPU time per MB of every process that carries the bytes beside each.
// The ratios are printed at the end, with the load average.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FileMP/FileTaskThread.h"
#include "bench/load/BenchLoad.h"
#include "tests/e2e/E2EHarness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t kFileBytes = 64u << 20;
constexpr size_t kDocBytes = 16u << 20;

std::map<std::string, double> g_Results;

// The rate over every iteration of a benchmark: bytes and seconds summed.
struct Rate {
    double bytes = 0, seconds = 0;
    void Add(double b, double s) {
        bytes += b;
        seconds += s;
    }
    double MBps() const { return seconds > 0 ? bytes / (1 << 20) / seconds : 0; }
};
std::map<std::string, Rate> g_Rates;
// CPU seconds per run of each figure, summed like the rates.
std::map<std::string, Rate> g_Cpu;

// The run's load (the benchmark's first argument) and the prefix of its figures.
std::string Mode(benchmark::State& state) {
    const bool load = state.range(0) != 0;
    qvbench::BackgroundLoad::Set(load);
    return load ? "load/" : "";
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A folder of its own, the service, alice and bob in room 1001, a file that
// does not compress and a document that does.
struct World {
    fs::path dir;
    std::unique_ptr<qve2e::Harness> h;
    int alice = -1, bob = -1;
    fs::path file, doc;
    int downloads = 0;
    std::string error;

    World() {
        char tmpl[] = "/tmp/qv-filebench-XXXXXX";
        dir = mkdtemp(tmpl);
        file = dir / "payload.bin";
        {
            std::ofstream out(file, std::ios::binary);
            std::vector<uint64_t> block(1 << 16);
            uint64_t x = 88172645463325252ull;
            for (size_t done = 0; done < kFileBytes; done += block.size() * 8) {
                for (uint64_t& v : block) {
                    x ^= x << 13;
                    x ^= x >> 7;
                    x ^= x << 17;
                    v = x;
                }
                out.write(reinterpret_cast<char const*>(block.data()),
                          static_cast<std::streamsize>(block.size() * 8));
            }
        }
        doc = dir / "minutes.txt";
        {
            std::ofstream out(doc, std::ios::binary);
            size_t written = 0;
            for (int i = 0; written < kDocBytes; ++i) {
                const std::string line =
                    "Item " + std::to_string(i) + ": the minutes of the meeting, as agreed.\n";
                out << line;
                written += line.size();
            }
        }
        h = std::make_unique<qve2e::Harness>(dir);
        if (!h->StartService({}, error)) return;
        alice = h->StartAccount("alice", "alice-1089", 1001);
        bob = h->StartAccount("bob", "bob-1089", 1001);
        if (alice < 0 || bob < 0 || !h->WaitEntered(alice, 1001) || !h->WaitEntered(bob, 1001))
            error = "the clients did not enter the room";
    }
    ~World() {
        if (h) {
            h->KillClients();
            h->StopService();
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static World& Get() {
        static World world;
        return world;
    }
};

// CPU seconds of the service and the given clients so far.
double TransferCpu(World& w, int client) {
    return qvbench::ProcessCpuSeconds(w.h->ServicePid()) + qvbench::ProcessCpuSeconds(w.h->Pid(client));
}

void BM_PlainTcpCopy(benchmark::State& state) {
    const std::string mode = Mode(state);
    World& w = World::Get();
    for (auto _ : state) {
        const double cpu = CpuSeconds();
        const int lfd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
        listen(lfd, 1);
        const auto start = Clock::now();
        std::thread receiver([&] {
            const int sfd = accept(lfd, nullptr, nullptr);
            std::ofstream out(w.dir / "tcp-copy.bin", std::ios::binary);
            std::vector<char> buf(1 << 17);
            for (ssize_t n; (n = recv(sfd, buf.data(), buf.size(), 0)) > 0;) out.write(buf.data(), n);
            close(sfd);
        });
        const int cfd = socket(AF_INET, SOCK_STREAM, 0);
        connect(cfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        std::ifstream in(w.file, std::ios::binary);
        std::vector<char> buf(1 << 17);
        while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
            const char* p = buf.data();
            for (ssize_t left = in.gcount(); left > 0;) {
                const ssize_t n = send(cfd, p, static_cast<size_t>(left), 0);
                if (n <= 0) break;
                p += n;
                left -= n;
            }
        }
        shutdown(cfd, SHUT_WR);
        receiver.join();
        close(cfd);
        close(lfd);
        state.SetIterationTime(Seconds(start));
        g_Rates[mode + "tcp"].Add(kFileBytes, Seconds(start));
        g_Cpu[mode + "tcp"].Add(kFileBytes, CpuSeconds() - cpu);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_Upload(benchmark::State& state) {
    const std::string mode = Mode(state);
    World& w = World::Get();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    for (auto _ : state) {
        const double cpu = TransferCpu(w, w.alice);
        const auto start = Clock::now();
        w.h->Send(w.alice, "upload " + w.file.string());
        if (w.h->WaitFor(w.alice, "driver: uploaded ", 300s).empty())
            return state.SkipWithError("the upload did not end");
        const double secs = Seconds(start);
        state.SetIterationTime(secs);
        g_Rates[mode + "upload"].Add(kFileBytes, secs);
        g_Cpu[mode + "upload"].Add(kFileBytes, TransferCpu(w, w.alice) - cpu);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_Download(benchmark::State& state) {
    const std::string mode = Mode(state);
    World& w = World::Get();
    if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
    if (w.h->WaitSeen(w.bob, ",payload.bin,", 30s) < 0) return state.SkipWithError("bob never saw the file");
    for (auto _ : state) {
        const fs::path into = w.dir / ("down-" + std::to_string(++w.downloads));
        const double cpu = TransferCpu(w, w.bob);
        const auto start = Clock::now();
        w.h->Send(w.bob, "download payload.bin|" + into.string());
        if (w.h->WaitFor(w.bob, "driver: downloaded ", 300s).empty())
            return state.SkipWithError("the download did not end");
        const double secs = Seconds(start);
        state.SetIterationTime(secs);
        g_Rates[mode + "download"].Add(kFileBytes, secs);
        g_Cpu[mode + "download"].Add(kFileBytes, TransferCpu(w, w.bob) - cpu);
        std::error_code ec;
        fs::remove_all(into, ec);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// The compression task as an upload of a document runs it.
void BM_CompressCpu(benchmark::State& state) {
    World& w = World::Get();
    std::atomic<int8_t> stop{0};
    const std::wstring target = (w.dir / "doc.gz").wstring();
    for (auto _ : state) {
        const double cpu = CpuSeconds();
        if (CFileEncryptThread::EncryptFile(w.doc.wstring().c_str(), target.c_str(), 1, stop) < 0)
            return state.SkipWithError("compression failed");
        g_Rates["compress cpu"].Add(kDocBytes, CpuSeconds() - cpu);
    }
    g_Results["compressed ratio"] = static_cast<double>(fs::file_size(w.dir / "doc.gz")) / kDocBytes;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDocBytes));
}

// The baseline: the same document copied as it is, in the same blocks.
void BM_CopyCpu(benchmark::State& state) {
    World& w = World::Get();
    std::vector<char> block(32768);
    for (auto _ : state) {
        const double cpu = CpuSeconds();
        FILE* in = std::fopen(w.doc.c_str(), "rb");
        FILE* out = std::fopen((w.dir / "doc.copy").c_str(), "wb");
        if (!in || !out) return state.SkipWithError("cannot copy");
        for (size_t n; (n = std::fread(block.data(), 1, block.size(), in)) > 0;)
            std::fwrite(block.data(), 1, n, out);
        std::fclose(in);
        std::fclose(out);
        g_Rates["copy cpu"].Add(kDocBytes, CpuSeconds() - cpu);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDocBytes));
}

// CPU milliseconds per MB.
double MsPerMB(Rate const& r) {
    return r.bytes > 0 ? r.seconds * 1000.0 / (r.bytes / (1 << 20)) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool loader = qvbench::BackgroundLoad::Start();
    if (!loader) std::fprintf(stderr, "The loading process did not start: no runs under load.\n");
    benchmark::Initialize(&argc, argv);
    const char* roundsText = std::getenv("QV_BENCH_ROUNDS");
    const int rounds = roundsText && std::atoi(roundsText) > 0 ? std::atoi(roundsText) : 1;
    std::vector<int> loads{0};
    if (loader) loads.push_back(1);
    // Each round takes the copy and both transfers in turn, idle and then under load, so that the
    // ratios pair runs taken close together.
    for (int round = 0; round < rounds; ++round)
        for (const int load : loads) {
            benchmark::RegisterBenchmark("BM_PlainTcpCopy", BM_PlainTcpCopy)
                ->Arg(load)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_Upload", BM_Upload)
                ->Arg(load)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("BM_Download", BM_Download)
                ->Arg(load)
                ->Iterations(3)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::RegisterBenchmark("BM_CopyCpu", BM_CopyCpu)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_CompressCpu", BM_CompressCpu)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    const std::string loadBefore = qvbench::LoadAverage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qvbench::BackgroundLoad::Stop();
    std::printf("load average (1, 5, 15 min) at the start: %s; at the end: %s\n", loadBefore.c_str(),
                qvbench::LoadAverage().c_str());
    for (const int load : loads) {
        const std::string mode = load ? "load/" : "";
        const double tcp = g_Rates[mode + "tcp"].MBps(), up = g_Rates[mode + "upload"].MBps(),
                     down = g_Rates[mode + "download"].MBps();
        if (tcp > 0)
            std::printf(
                "%s: plain TCP copy %.0f MB/s (CPU %.2f ms per MB); upload %.0f MB/s (ratio %.2f, CPU %.2f "
                "ms "
                "per MB); download %.0f MB/s (ratio %.2f, CPU %.2f ms per MB)\n",
                load ? "under the bench's own load" : "idle", tcp, MsPerMB(g_Cpu[mode + "tcp"]), up, up / tcp,
                MsPerMB(g_Cpu[mode + "upload"]), down, down / tcp, MsPerMB(g_Cpu[mode + "download"]));
    }
    auto msPerMB = MsPerMB;
    const double copy = msPerMB(g_Rates["copy cpu"]), gz = msPerMB(g_Rates["compress cpu"]);
    if (copy > 0)
        std::printf(
            "CPU per MB: plain copy %.2f ms, gzip level 1 %.2f ms (ratio %.1f); output %.1f%% of the input\n",
            copy, gz, gz / copy, g_Results["compressed ratio"] * 100.0);
    return 0;
}
