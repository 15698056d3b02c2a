/*
 * Pairs the two reports that come for a new socket, in either order: the first is stored under the
 * socket's id and the second removes it, so what remains are sockets still waiting for their other
 * half.
 */
#include "framecore/sessionmanager/NewConnections.h"

namespace WSESSION {

void CNewConnections::Accepted(uint32_t sock, uint32_t now) {
    ZARIVUVE::WMutexLock lock(m_Lock);
    auto it = m_Entries.find(sock);
    if (it != m_Entries.end() && !it->second.accepted) {
        m_Entries.erase(it);
        return;
    }
    // A repeated announcement of a waiting socket replaces its entry and restarts its tick.
    m_Entries[sock] = Entry{true, now};
}

void CNewConnections::Settled(uint32_t sock, uint32_t now) {
    ZARIVUVE::WMutexLock lock(m_Lock);
    auto it = m_Entries.find(sock);
    if (it == m_Entries.end())
        m_Entries.emplace(sock, Entry{false, now});
    else if (it->second.accepted)
        m_Entries.erase(it);
}

void CNewConnections::Expire(uint32_t now, uint32_t maxAgeMs) {
    ZARIVUVE::WMutexLock lock(m_Lock);
    for (auto it = m_Entries.begin(); it != m_Entries.end();) {
        // The unsigned difference stays right when the tick counter wraps. Announced entries stay,
        // however old.
        if (!it->second.accepted && now - it->second.tick >= maxAgeMs)
            it = m_Entries.erase(it);
        else
            ++it;
    }
}

std::vector<uint32_t> CNewConnections::TakeUnsettled() {
    ZARIVUVE::WMutexLock lock(m_Lock);
    std::vector<uint32_t> out;
    for (auto const& [sock, e] : m_Entries)
        if (e.accepted) out.push_back(sock);
    m_Entries.clear();
    return out;
}

size_t CNewConnections::UnsettledCount() {
    ZARIVUVE::WMutexLock lock(m_Lock);
    size_t n = 0;
    for (auto const& [sock, e] : m_Entries) n += e.accepted ? 1 : 0;
    return n;
}

}  // namespace WSESSION
