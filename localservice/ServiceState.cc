/*
 * Implements the lookups in the service's state, the connection labels, and the making and
 * comparing of secrets. The lookups return pointers to objects the state's maps own, valid only
 * while the entry exists; a miss gives null.
 */
#include "localservice/ServiceState.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace LOCALSERVICE {

std::string Connection::Who() const {
    char const* prefix = role == ServerRole::kFront        ? "front#"
                         : role == ServerRole::kRoom       ? "room#"
                         : role == ServerRole::kFile       ? "file#"
                         : role == ServerRole::kWhiteboard ? "wb#"
                         : role == ServerRole::kMedia      ? "media#"
                                                           : "transfer#";
    return prefix + std::to_string(id);
}

Connection* ServiceState::FindConnection(uint32_t id) {
    auto it = connections.find(id);
    return it == connections.end() ? nullptr : it->second.get();
}

Room* ServiceState::FindRoom(uint32_t id) {
    auto it = rooms.find(id);
    return it == rooms.end() ? nullptr : &it->second;
}

std::string NewToken() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof(bytes)) {
        // getrandom may return fewer bytes than asked, so each pass requests only the remainder.
        ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0 && errno == EINTR) continue;
        // Without random bytes no token can be trusted; refusing to go on is
        // better than handing out guessable ones.
        if (n <= 0) throw std::runtime_error("no random bytes for an entry token");
        got += static_cast<size_t>(n);
    }
    char text[33];
    // Each call writes two digits and a zero that the next call overwrites: byte 0x0a gives "0a",
    // and the last zero lands in text[32].
    for (size_t i = 0; i < sizeof(bytes); ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return std::string(text, 32);
}

bool SecretEquals(std::string const& a, std::string const& b) {
    // A length mismatch sets a bit that the ORs below never clear, so "a" and "a" plus a zero byte
    // differ despite the zero padding.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    size_t n = a.size() > b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= x ^ y;
    }
    return diff == 0;
}

}  // namespace LOCALSERVICE
