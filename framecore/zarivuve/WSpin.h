// How long a wait stays awake before it sleeps, learnt from the waits before it.
#pragma once

#include <atomic>
#include <cstdint>

namespace ZARIVUVE {

// One round of a spin: tells the processor this thread only waits.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Sleeping costs the waiting thread a switch and its waker a wake-up call, on
// a virtual machine some 30 us each way: a wait whose cause comes within
// microseconds (the next message of a stream, the answer to a request just
// sent) is cheaper awake. A wait that slept and was over within kCapUs would
// have been caught by a spin of about its length, so the next wait spins that
// long; a wait that slept for longer halves the spin, so an idle thread soon
// spins for nothing at all and a busy one spins at most kCapUs (or the cap it
// was given) per wait. On a single processor nothing spins: the spin would
// keep the thread it waits for from running.
class WSpinBudget {
public:
    static constexpr uint32_t kCapUs = 250;

    // `capUs`: the longest spin, in place of kCapUs.
    explicit WSpinBudget(uint32_t capUs = kCapUs) : m_nCapUs(capUs) {}

    // Microseconds the next wait may spin.
    uint32_t Us() const { return m_nUs.load(std::memory_order_relaxed); }
    // The wait slept, and lasted `waitedUs` from its start.
    void Slept(uint64_t waitedUs) {
        if (!ManyProcessors()) return;
        uint64_t next = Us() / 2;
        if (waitedUs <= m_nCapUs) {
            next = waitedUs + waitedUs / 4 + 1;
            if (next > m_nCapUs) next = m_nCapUs;
        }
        m_nUs.store(static_cast<uint32_t>(next), std::memory_order_relaxed);
    }

    static bool ManyProcessors();

private:
    const uint32_t m_nCapUs;
    // Only waits touch it; a lost update between two waiters only costs a guess.
    std::atomic<uint32_t> m_nUs{0};
};

}  // namespace ZARIVUVE
