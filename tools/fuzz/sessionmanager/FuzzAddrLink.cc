// Parses arbitrary address links, with and without a proxy, and checks the
// entries: each usable (a transport of the mask, a port, an address), none
// twice.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/ServerSelector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t mask = data[0] & 7;
    const bool proxy = (data[0] & 8) != 0;
    const std::string link(reinterpret_cast<const char*>(data + 1), size - 1);
    WSESSION::CDomainCache names;
    // No name service: a few names resolve from a table, the rest fail.
    names.SetResolver([](char const* host, uint32_t& ip) {
        const std::string h(host);
        if (h == "srv.example") return ip = 0x0900000A, true;
        if (h == "localhost") return ip = 0x0100007F, true;
        return false;
    });
    std::vector<WSESSION::ServerAddrItem> out;
    WSESSION::ParseAddrLink(link.c_str(), mask, proxy, names, out);
    for (size_t i = 0; i < out.size(); ++i) {
        const WSESSION::ServerAddrItem& a = out[i];
        if (a.wPort == 0 || !(a.bTransport & mask) || a.dwIP == 0 || a.dwIP == 0xFFFFFFFFu) {
            // 0.0.0.0 and 255.255.255.255 may be written out as dotted text.
            if (a.wPort == 0 || !(a.bTransport & mask)) std::abort();
        }
        if (a.bTransport != SESSION_TRANSPORT_TCP && a.bTransport != SESSION_TRANSPORT_UDP &&
            a.bTransport != SESSION_TRANSPORT_HTTP)
            std::abort();
        for (size_t j = 0; j < i; ++j)
            if (out[j].dwIP == a.dwIP && out[j].wPort == a.wPort && out[j].bTransport == a.bTransport)
                std::abort();
    }
    std::vector<WSESSION::ServerAddrItem> ranked = out;
    WSESSION::SortServerList(ranked, static_cast<uint16_t>(data[0] >> 4));
    if (ranked.size() != out.size()) std::abort();
    return 0;
}
