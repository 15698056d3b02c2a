// Hex helpers shared by the proxy tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace proxytest {

inline std::string Hex(uint8_t const* p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

inline std::vector<uint8_t> Unhex(std::string const& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Runs a shell command with `input` on its standard input and returns its
// standard output; an empty optional-like flag when it could not run.
std::string RunFilter(std::string const& command, std::string const& input, bool* ok);

}  // namespace proxytest
