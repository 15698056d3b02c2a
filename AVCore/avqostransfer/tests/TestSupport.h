// Helpers shared by the library's tests: a settable clock, a captured log and a private HOME.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qostest {

// Replaces the library's tick with one the test sets; restores the real clock when destroyed.
class FakeClock {
public:
    explicit FakeClock(uint32_t start = 1000);
    ~FakeClock();
    void Set(uint32_t ms) { now_.store(ms); }
    void Advance(uint32_t ms) { now_.fetch_add(ms); }
    uint32_t Now() const { return now_.load(); }

private:
    static uint32_t Tick();
    static std::atomic<uint32_t> now_;
};

// Collects every log line of the library while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& needle) const;
    void Clear();

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// Points HOME at a fresh temporary folder for the lifetime of the object.
class TempHome {
public:
    TempHome();
    ~TempHome();
    const std::string& Dir() const { return dir_; }
    std::string Documents() const { return dir_ + "/Documents"; }

private:
    std::string dir_;
    std::string oldHome_;
    bool hadHome_ = false;
};

// Deterministic bytes for test data.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed);

std::string Hex(const uint8_t* p, size_t n);

}  // namespace qostest
