/*
 * Keeps a list of IPv4 addresses and host names as text and hands it out as one string with a ";"
 * after each entry. InitIPList fills the list from the machine's interfaces, SetIPList edits or
 * replaces it from caller text, and GetIPList copies it into the caller's buffer. These three
 * share m_IPList under m_Lock, and the two writers prepare their entries before taking the lock.
 */
#include "framecore/framework/CIPConfig.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "framecore/framework/FWTrace.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/zarivuve/WIPText.h"
#include "framecore/zarivuve/WLocalAddress.h"

CIPConfig::CIPConfig(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("IPConfig", outer, factory) {}

CIPConfig::~CIPConfig() = default;

HRESULT CIPConfig::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    // The cast picks the IIPConfig base, whose address can differ from that of the CFrameUnknown
    // base.
    if (iid == IID_IIPConfig) return GetComponentInterface(static_cast<IIPConfig*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CIPConfig::InitIPList() {
    std::vector<uint32_t> all;
    int error = 0;
    // A failed read returns before m_IPList is touched, so the previous list stays in use.
    if (!ZARIVUVE::ReadInterfaceAddresses(all, &error)) {
        FWTracePrint(2, "CIPConfig::InitIPList,getifaddrs failed,error = %d.\n", error);
        return false;
    }
    FWTracePrint(2, "CIPConfig::InitIPList,intrface count = %d.\n", static_cast<int>(all.size()));
    std::vector<std::string> list;
    for (uint32_t ip : all) {
        char text[ZARIVUVE::kIPTextSize];
        ZARIVUVE::IPToString(ip, text);
        FWTracePrint(2, "CIPConfig::InitIPList,get ip : %s.\n", text);
        if (std::strcmp(text, "255.255.255.255") == 0 || std::strcmp(text, "127.0.0.1") == 0) continue;
        list.emplace_back(text);
    }
    ZARIVUVE::WAutoLock lock(&m_Lock);
    // The swap lets readers see either the whole old list or the whole new one. The old strings
    // are freed after the lock is released, since `list` outlives `lock`.
    m_IPList.swap(list);
    return true;
}

namespace {

// Entries of a ";"-separated list that count as addresses: dotted IPv4
// text, or any text with a "." (a host name).
std::vector<std::string> ParseEntries(char const* list) {
    std::vector<std::string> entries;
    char const* p = list;
    while (true) {
        char const* end = std::strchr(p, ';');
        std::string entry = end ? std::string(p, end) : std::string(p);
        in_addr addr;
        if (!entry.empty() &&
            (inet_pton(AF_INET, entry.c_str(), &addr) == 1 || entry.find('.') != std::string::npos)) {
            entries.push_back(std::move(entry));
        }
        if (!end) break;
        p = end + 1;
    }
    return entries;
}

}  // namespace

// Mode 1 adds entries not yet listed, 2 removes, 3 replaces the list. Text without a usable entry
// is refused in every mode, so mode 3 cannot empty the list.
HRESULT CIPConfig::SetIPList(char const* list, int mode) {
    if (!list) return E_POINTER;
    if (mode < 1 || mode > 3) return E_INVALIDARG;
    std::vector<std::string> entries = ParseEntries(list);
    if (entries.empty()) return E_INVALIDARG;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    switch (mode) {
        case 3:
            m_IPList = std::move(entries);
            break;
        case 2:
            for (std::string const& e : entries) {
                auto it = std::find(m_IPList.begin(), m_IPList.end(), e);
                // One match goes per entry given, so an address listed twice needs to be named
                // twice.
                if (it != m_IPList.end()) m_IPList.erase(it);
            }
            break;
        case 1:
            for (std::string& e : entries) {
                if (std::find(m_IPList.begin(), m_IPList.end(), e) == m_IPList.end())
                    m_IPList.push_back(std::move(e));
            }
            break;
    }
    return S_OK;
}

// An entry that does not fit is skipped and a shorter later one may still go in; the result is
// S_OK either way. With 12 bytes, an 8-character address takes 9 and leaves 3 for the next. `used`
// stays below `size`, so the subtraction cannot wrap.
HRESULT CIPConfig::GetIPList(char* buffer, unsigned int size) {
    if (!buffer) return E_POINTER;
    if (size == 0) return S_OK;
    buffer[0] = '\0';
    size_t used = 0;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    for (std::string const& ip : m_IPList) {
        // The address, its ";" and the terminator must all fit.
        if (size - used <= ip.size() + 1) continue;
        std::memcpy(buffer + used, ip.data(), ip.size());
        used += ip.size();
        buffer[used++] = ';';
        buffer[used] = '\0';
    }
    return S_OK;
}
