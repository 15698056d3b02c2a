// Small helpers shared by the session layer's tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framecore/framework/CMemoryAllocator.h"

namespace sessiontest {

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(const std::string& hex) {
    Bytes out;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string ToHex(const Bytes& b) {
    return ToHex(b.data(), b.size());
}

inline Bytes BufferBytes(IWBuffer* b) {
    uint8_t* p = nullptr;
    uint32_t n = 0;
    b->GetBuffer(&p);
    b->GetLength(&n);
    return Bytes(p, p + n);
}

// The framework's buffer pool in the framework's configuration.
class TestAllocator {
public:
    TestAllocator() : m_pAlloc(new CMemoryAllocator(nullptr, nullptr)) {
        m_pAlloc->NonDelegatingAddRef();
        m_pAlloc->Init2(128, 0x400000, 10);
    }
    ~TestAllocator() { m_pAlloc->NonDelegatingRelease(); }
    IMemoryAllocator* Get() { return m_pAlloc; }

private:
    CMemoryAllocator* m_pAlloc;
};

// The source tree, for the independent peer and the shared header.
inline std::string SourceDir() {
    const char* dir = std::getenv("QV_SOURCE_DIR");
    return dir ? dir : ".";
}

inline std::string PeerScript() {
    return SourceDir() + "/framecore/sessionmanager/tests/sessionpeer.py";
}

// Runs a command and returns what it printed on standard output; `status`
// receives its exit status.
inline std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (!f) {
        *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    *status = pclose(f);
    return out;
}

}  // namespace sessiontest
