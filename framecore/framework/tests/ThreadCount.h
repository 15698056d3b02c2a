// Counting the process's threads, for tests that check nothing is left running.
#pragma once

#include <dirent.h>

#include <chrono>
#include <thread>

namespace frameworktest {

// Threads of the process. A sanitizer starts a helper thread of its own with
// the first thread the process makes, so a baseline is taken after one.
inline int ThreadCount() {
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmedUp;
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') ++n;
        }
        closedir(d);
    }
    return n;
}

// A joined thread can still be listed in /proc/self/task for a moment while
// the kernel reaps it, so the count is awaited (bounded) rather than read once.
// The baseline may itself have counted such a thread, so "settled" means at
// most `expected`.
inline int ThreadCountSettlingAt(int expected) {
    int n = ThreadCount();
    for (int i = 0; i < 200 && n > expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = ThreadCount();
    }
    return n;
}

}  // namespace frameworktest
