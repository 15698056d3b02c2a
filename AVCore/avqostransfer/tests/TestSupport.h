// Helpers shared by the library's tests: a settable clock, a captured log and a private HOME.
#pragma once

#include <atomic>
#include <cstdint>
#include <ios>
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

// Opens the library's "AVQuality" log in a private data folder while alive and reads back what
// was written to its file. Not for tests that start and stop the library (its Release closes the
// log).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    // The text written since the start or the last Clear, line ends as LF.
    std::string Text() const;
    bool Contains(const std::string& needle) const;
    void Clear();

private:
    TempHome home_;
    std::string path_;
    std::streamoff start_ = 0;
};

// Deterministic bytes for test data.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed);

std::string Hex(const uint8_t* p, size_t n);

}  // namespace qostest
