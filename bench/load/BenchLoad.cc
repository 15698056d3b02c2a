#include "bench/load/BenchLoad.h"

#include <linux/futex.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <new>
#include <thread>
#include <vector>

namespace qvbench {

namespace {

struct Shared {
    // 1 while the threads are to be busy; the futex they sleep on otherwise.
    std::atomic<uint32_t> on{0};
    // Busy threads running now.
    std::atomic<int32_t> running{0};
    // Set once the loading process should end.
    std::atomic<uint32_t> quit{0};
};

Shared* g_Shared = nullptr;
pid_t g_Pid = -1;
int g_Threads = 0;

void Futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
    timespec wait{0, 100'000'000};
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, op == FUTEX_WAIT ? &wait : nullptr,
            nullptr, 0);
}

// Work of the kind video coding does (arithmetic over a block that stays in
// the processor's cache), looking at the switch every few microseconds.
void Busy(Shared* s) {
    std::vector<uint32_t> block(16384, 1);
    uint32_t x = 2463534242u;
    while (!s->quit.load()) {
        if (!s->on.load()) {
            Futex(&s->on, FUTEX_WAIT, 0);
            continue;
        }
        s->running.fetch_add(1);
        while (s->on.load() && !s->quit.load()) {
            for (int i = 0; i < 4096; ++i) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                block[x & (block.size() - 1)] += x;
            }
        }
        s->running.fetch_sub(1);
    }
    if (block[0] == 0) std::fputc(' ', stderr);  // keeps the work from being optimised away
}

}  // namespace

int BackgroundLoad::Threads() {
    if (g_Threads) return g_Threads;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    g_Threads = n > 2 ? n - 2 : 1;
    return g_Threads;
}

bool BackgroundLoad::Start() {
    if (g_Shared) return true;
    void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return false;
    g_Shared = new (mem) Shared;
    const int threads = Threads();
    const pid_t parent = getpid();
    g_Pid = fork();
    if (g_Pid < 0) return false;
    if (g_Pid == 0) {
        // Never outlives the bench, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        // Holds nothing of the bench's: a pipe end kept open here would keep its reader waiting.
        close_range(3, ~0u, 0);
        std::vector<std::thread> busy;
        for (int i = 0; i < threads; ++i) busy.emplace_back(Busy, g_Shared);
        for (std::thread& t : busy) t.join();
        _exit(0);
    }
    return true;
}

void BackgroundLoad::Set(bool on) {
    if (!g_Shared || g_Pid <= 0) return;
    if (g_Shared->on.exchange(on ? 1 : 0) == (on ? 1u : 0u)) return;
    if (!on) return;
    Futex(&g_Shared->on, FUTEX_WAKE, INT32_MAX);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (g_Shared->running.load() < Threads() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Let the scheduler spread them before anything is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void BackgroundLoad::Stop() {
    if (!g_Shared || g_Pid <= 0) return;
    g_Shared->on.store(0);
    g_Shared->quit.store(1);
    Futex(&g_Shared->on, FUTEX_WAKE, INT32_MAX);
    waitpid(g_Pid, nullptr, 0);
    g_Pid = -1;
}

double ProcessCpuSeconds(pid_t pid) {
    clockid_t clock = CLOCK_PROCESS_CPUTIME_ID;
    if (pid > 0 && clock_getcpuclockid(pid, &clock) != 0) return 0;
    timespec t{};
    if (clock_gettime(clock, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string LoadAverage() {
    FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return "?";
    double a = 0, b = 0, c = 0;
    const int n = std::fscanf(f, "%lf %lf %lf", &a, &b, &c);
    std::fclose(f);
    if (n != 3) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", a, b, c);
    return text;
}

}  // namespace qvbench
