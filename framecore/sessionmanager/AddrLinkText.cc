#include "AddrLinkText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framecore/zarivuve/WIPText.h"

namespace WSESSION {

namespace {
std::string Entry(char const* kind, uint32_t ip, uint16_t port) {
    char ipText[ZARIVUVE::kIPTextSize];
    ZARIVUVE::IPToString(ip, ipText);
    char text[64];
    std::snprintf(text, sizeof text, "%s:%s:%d;", kind, ipText, port);
    return text;
}
}  // namespace

HRESULT BuildAddrLink(std::vector<ListenLinkItem> const& listens, std::vector<uint32_t> localList,
                      std::vector<uint32_t> const& interfaces, bool tcp, bool udp, char* buffer,
                      uint32_t* size) {
    if (!buffer || !size) return E_POINTER;
    const uint32_t capacity = *size;
    std::string link;
    auto fits = [&](std::string const& e) {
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
            const std::string e = Entry(kind, item.dwIP, item.wPort);
            if (!fits(e)) {
                full = true;
                break;
            }
            link += e;
            lastPort = item.wPort;
            continue;
        }
        anyAddressSeen = true;
        for (uint32_t ip : localList) {
            const std::string e = Entry(kind, ip, item.wPort);
            if (!fits(e)) {
                full = true;
                break;
            }
            link += e;
        }
    }
    if (!anyAddressSeen) {
        for (uint32_t ip : interfaces) {
            auto it = std::find(localList.begin(), localList.end(), ip);
            if (it != localList.end()) localList.erase(it);
        }
        bool stop = false;
        for (uint32_t ip : localList) {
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
    if (capacity > 0) {
        std::memcpy(buffer, link.c_str(), link.size() + 1);
    }
    *size = static_cast<uint32_t>(link.size());
    return S_OK;
}

}  // namespace WSESSION
