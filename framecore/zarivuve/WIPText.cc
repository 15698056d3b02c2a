/*
 * Turns IPv4 addresses into dotted text, either from a packed integer or from a host name, which
 * may block while the resolver works.
 */
#include "framecore/zarivuve/WIPText.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace ZARIVUVE {

char* IPToString(unsigned int ip, char* out) {
    if (!out) return nullptr;
    std::snprintf(out, kIPTextSize, "%u.%u.%u.%u", ip & 0xFFu, (ip >> 8) & 0xFFu, (ip >> 16) & 0xFFu,
                  (ip >> 24) & 0xFFu);
    return out;
}

wchar_t* IPToWString(unsigned int ip, wchar_t* out) {
    if (!out) return nullptr;
    char narrow[kIPTextSize];
    IPToString(ip, narrow);
    for (int i = 0; i < kIPTextSize; ++i) {
        out[i] = static_cast<wchar_t>(narrow[i]);
        // Stops after the terminator is copied, since the rest of `narrow` is not initialised.
        if (!narrow[i]) break;
    }
    return out;
}

bool DNSToIPString(char const* host, char* out) {
    if (!host || !out) return false;
    struct in_addr addr;
    // Text that is already a dotted address skips the resolver.
    if (inet_pton(AF_INET, host, &addr) == 1) {
        // At most 15 characters, or it would not have parsed.
        std::snprintf(out, kIPTextSize, "%s", host);
        return true;
    }
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the resolver from repeating each address for every type.
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = false;
    for (struct addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr) continue;
        auto const* sin = reinterpret_cast<struct sockaddr_in const*>(a->ai_addr);
        ok = inet_ntop(AF_INET, &sin->sin_addr, out, kIPTextSize) != nullptr;
        // Only the first IPv4 entry is tried, even if writing it fails.
        break;
    }
    freeaddrinfo(found);
    return ok;
}

}  // namespace ZARIVUVE
