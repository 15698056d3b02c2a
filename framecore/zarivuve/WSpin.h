// What the few short spins of the base library need: a pause for the
// processor, and whether a spin can help at all.
#pragma once

namespace ZARIVUVE {

// One round of a spin: tells the processor this thread only waits.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Whether this process may run on more than one processor. On one, a spin
// only keeps the thread it waits for from running.
bool ManyProcessors();

}  // namespace ZARIVUVE
