// Whether a thread of this process is asleep in the kernel: a test that must
// act while another thread waits (or blocks) knows it from the thread's
// state instead of guessing with a pause.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace qvtest {

// Waits, at most 30 s, until the thread, once it has stored its id in `tid`,
// is asleep ('S'). The caller makes sure the wait under test is the only
// thing the thread blocks in.
inline bool Asleep(const std::atomic<pid_t>& tid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (const pid_t t = tid.load()) {
            std::ifstream stat("/proc/self/task/" + std::to_string(t) + "/stat");
            std::string line;
            std::getline(stat, line);
            // The state follows the name in brackets, which may hold spaces.
            const size_t close = line.rfind(')');
            if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S') return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace qvtest
