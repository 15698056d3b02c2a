/*
 * Reduces a list of ';'-terminated address entries to those whose prefix names a wanted transport,
 * ignoring case and keeping their order and text. FilterAddrLink splits the list, and FilterAddr
 * appends the matches to the result.
 */
#include "AVCore/wmultiavmp/AddrLinkFilter.h"

#include <strings.h>

#include <cstring>

namespace WMultiAVMP {

namespace {
constexpr size_t kMinEntry = 6;
}

std::string CAddrLinkFilter::FilterAddrLink(char const* link, bool keepTcp, bool keepUdp) {
    if (!link) return {};
    // Asking for neither transport means no filtering, not an empty result.
    if (!keepTcp && !keepUdp) return link;
    std::string out;
    char const* p = link;
    while (char const* semi = std::strchr(p, ';')) {
        char const* end = semi + 1;
        // The length includes the ';', which is copied too, so the kept entries stay separated.
        if (static_cast<size_t>(end - p) >= kMinEntry) FilterAddr(p, end, keepTcp, keepUdp, out);
        p = end;
    }
    if (std::strlen(p) >= kMinEntry) FilterAddr(p, nullptr, keepTcp, keepUdp, out);
    return out;
}

void CAddrLinkFilter::FilterAddr(char const* entry, char const* end, bool keepTcp, bool keepUdp,
                                 std::string& out) {
    if (!entry) return;
    size_t len = end ? static_cast<size_t>(end - entry) : std::strlen(entry);
    if (len < 3) return;
    bool tcp = keepTcp && strncasecmp(entry, "TCP", 3) == 0;
    bool udp = keepUdp && strncasecmp(entry, "UDP", 3) == 0;
    if (tcp || udp) out.append(entry, len);
}

}  // namespace WMultiAVMP
