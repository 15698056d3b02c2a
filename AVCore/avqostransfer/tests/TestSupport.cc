/*
 * Test fixtures redirect process-wide state in their constructors and undo it in their
 * destructors, so their scopes should nest. LogCapture holds a TempHome member, which is built
 * before its constructor body and destroyed after its destructor body: HOME is already redirected
 * when the log opens, and the log is closed before the folder goes.
 */
#include "AVCore/avqostransfer/tests/TestSupport.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "AVCore/avqostransfer/QosClock.h"
#include "AVCore/avqostransfer/QosLog.h"

namespace qostest {

// Static because Tick has no object to read from; a second FakeClock would overwrite the first
// one's time.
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
    AVQOS_TRANSFER::QosOpenLog();
    path_ = AVQOS_TRANSFER::QosLogFilePath();
}

LogCapture::~LogCapture() {
    AVQOS_TRANSFER::QosCloseLog();
}

std::string LogCapture::Text() const {
    std::ifstream in(path_, std::ios::binary);
    in.seekg(start_);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string out;
    out.reserve(text.size());
    // Drops a CR only when an LF follows, so "a\r\nb\r" becomes "a\nb\r".
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
    return out;
}

bool LogCapture::Contains(const std::string& needle) const {
    return Text().find(needle) != std::string::npos;
}

void LogCapture::Clear() {
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    // Moves the read offset to the current end; the file itself keeps its earlier text.
    start_ = in ? static_cast<std::streamoff>(in.tellg()) : 0;
}

TempHome::TempHome() {
    char tmpl[] = "/tmp/qvqosXXXXXX";
    if (mkdtemp(tmpl)) dir_ = tmpl;
    const char* h = getenv("HOME");
    // Remembers unset apart from empty, so the destructor can restore either.
    hadHome_ = h != nullptr;
    if (h) oldHome_ = h;
    setenv("HOME", dir_.c_str(), 1);
}

TempHome::~TempHome() {
    if (hadHome_)
        setenv("HOME", oldHome_.c_str(), 1);
    else
        unsetenv("HOME");
    // The error_code overload reports a failed removal without throwing out of the destructor.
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
        // High nibble first: 0x3a gives "3a".
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

}  // namespace qostest
