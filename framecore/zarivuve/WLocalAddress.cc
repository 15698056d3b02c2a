/*
 * Lists the machine's IPv4 addresses, filters them for callers with a fixed array, and offers two
 * small helpers for sockets and address ranges. GetPhysicalIPList builds on ReadInterfaceAddresses
 * and keeps its order. Addresses stay in network byte order throughout, so octets are taken from
 * the lowest byte up.
 */
#include "framecore/zarivuve/WLocalAddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>

namespace ZARIVUVE {

namespace {
constexpr uint32_t kBroadcast = 0xFFFFFFFFu;
// 127.0.0.1 with its first octet in the lowest byte.
constexpr uint32_t kLoopback = 0x0100007Fu;
}  // namespace

bool ReadInterfaceAddresses(std::vector<uint32_t>& out, int* error) {
    out.clear();
    struct ifaddrs* list = nullptr;
    // getifaddrs sizes every record itself, so no fixed-size buffer can cut
    // the list, and it also reports secondary addresses of an interface.
    if (getifaddrs(&list) != 0) {
        if (error) *error = errno;
        return false;
    }
    for (struct ifaddrs* it = list; it; it = it->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before its family is
        // read.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
        out.push_back(reinterpret_cast<struct sockaddr_in const*>(it->ifa_addr)->sin_addr.s_addr);
    }
    freeifaddrs(list);
    std::reverse(out.begin(), out.end());
    if (error) *error = 0;
    return true;
}

bool GetPhysicalIPList(uint32_t* list, uint32_t& count, int8_t withLoopback) {
    if (!list || count == 0) return false;
    std::vector<uint32_t> all;
    if (!ReadInterfaceAddresses(all)) return false;
    uint32_t n = 0;
    for (uint32_t ip : all) {
        // Tested before each write, so surplus addresses are dropped without an error.
        if (n >= count) break;
        if (ip == kBroadcast || (ip == kLoopback && !withLoopback)) continue;
        list[n++] = ip;
    }
    // May be 0 with a true result, when every address was filtered out.
    count = n;
    return true;
}

bool SetSockNonBlocking(unsigned int sock, int8_t on) {
    if (sock == 0xFFFFFFFFu) return false;
    const int fd = static_cast<int>(sock);
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    // Changes just the one bit, so the descriptor's other status flags survive.
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, wanted) == 0;
}

bool IsLanIP(uint32_t ip) {
    const uint32_t a = ip & 0xFFu;
    const uint32_t b = (ip >> 8) & 0xFFu;
    return a == 0 || a == 10 || (a == 192 && b == 168) || (a == 169 && b == 254) ||
           (a == 172 && b >= 16 && b <= 31);
}

}  // namespace ZARIVUVE
