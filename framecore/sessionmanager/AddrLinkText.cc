#include "framecore/sessionmanager/AddrLinkText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framecore/zarivuve/WIPText.h"

namespace WSESSION {

namespace {
std::string Entry(char const* kind, std::string const& host, uint16_t port) {
    return std::string(kind) + ":" + host + ":" + std::to_string(port) + ";";
}
std::string Dotted(uint32_t ip) {
    char text[ZARIVUVE::kIPTextSize];
    ZARIVUVE::IPToString(ip, text);
    return text;
}
}  // namespace

HRESULT BuildAddrLink(std::vector<ListenLinkItem> const& listens, std::vector<std::string> localList,
                      std::vector<uint32_t> const& interfaces, bool tcp, bool udp, char* buffer,
                      uint32_t* size) {
    if (!buffer || !size) return E_POINTER;
    const uint32_t capacity = *size;
    std::string link;
    auto fits = [&](std::string const& e) {
        // Strictly greater keeps a byte for the closing zero: an 18-character entry needs a
        // capacity of 19. The first comparison prevents the unsigned subtraction from wrapping.
        return capacity > link.size() && capacity - link.size() > e.size();
    };
    bool anyAddressSeen = false;
    uint16_t lastPort = 0;
    bool full = false;
    for (ListenLinkItem const& item : listens) {
        if (full) break;
        if (item.wKind == 1 && !tcp) continue;
        if (item.wKind != 1 && !udp) continue;
        char const* kind = item.wKind == 1 ? "TCP" : "UDP";
        if (item.dwIP != 0) {
            const std::string e = Entry(kind, Dotted(item.dwIP), item.wPort);
            if (!fits(e)) {
                full = true;
                break;
            }
            link += e;
            // Remembered for the extra addresses below; it stays 0 if no explicit listener was
            // written.
            lastPort = item.wPort;
            continue;
        }
        anyAddressSeen = true;
        for (std::string const& ip : localList) {
            const std::string e = Entry(kind, ip, item.wPort);
            if (!fits(e)) {
                full = true;
                break;
            }
            link += e;
        }
    }
    if (!anyAddressSeen) {
        // The list was passed by value, so erasing here leaves the caller's copy alone. Each
        // interface removes at most one match.
        for (uint32_t ip : interfaces) {
            auto it = std::find(localList.begin(), localList.end(), Dotted(ip));
            if (it != localList.end()) localList.erase(it);
        }
        bool stop = false;
        for (std::string const& ip : localList) {
            if (stop) break;
            for (int k = 0; k < 2; ++k) {
                if ((k == 0 && !tcp) || (k == 1 && !udp)) continue;
                const std::string e = Entry(k == 0 ? "TCP" : "UDP", ip, lastPort);
                if (!fits(e)) {
                    stop = true;
                    break;
                }
                link += e;
            }
        }
    }
    // The text always fits with its zero because of the check above. With capacity 0 the buffer is
    // not touched and the size comes back as 0.
    if (capacity > 0) {
        std::memcpy(buffer, link.c_str(), link.size() + 1);
    }
    *size = static_cast<uint32_t>(link.size());
    return S_OK;
}

}  // namespace WSESSION
