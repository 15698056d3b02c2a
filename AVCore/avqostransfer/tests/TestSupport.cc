#include "TestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <random>

#include "QosClock.h"
#include "QosLog.h"

namespace qostest {

std::atomic<uint32_t> FakeClock::now_{0};

FakeClock::FakeClock(uint32_t start) {
    now_.store(start);
    AVQOS_TRANSFER::QosSetTickSource(&FakeClock::Tick);
}

FakeClock::~FakeClock() {
    AVQOS_TRANSFER::QosSetTickSource(nullptr);
}

uint32_t FakeClock::Tick() {
    return now_.load();
}

LogCapture::LogCapture() {
    AVQOS_TRANSFER::QosSetLogSink([this](const std::string& line) {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(line);
    });
}

LogCapture::~LogCapture() {
    AVQOS_TRANSFER::QosSetLogSink(nullptr);
}

std::vector<std::string> LogCapture::Lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

bool LogCapture::Contains(const std::string& needle) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& l : lines_)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
}

TempHome::TempHome() {
    char tmpl[] = "/tmp/qvqosXXXXXX";
    if (mkdtemp(tmpl)) dir_ = tmpl;
    const char* h = getenv("HOME");
    hadHome_ = h != nullptr;
    if (h) oldHome_ = h;
    setenv("HOME", dir_.c_str(), 1);
}

TempHome::~TempHome() {
    if (hadHome_)
        setenv("HOME", oldHome_.c_str(), 1);
    else
        unsetenv("HOME");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

std::string Hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; i++) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

}  // namespace qostest
