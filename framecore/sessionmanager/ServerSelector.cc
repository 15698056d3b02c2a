/*
 * Turns a text list of server addresses into items and ranks them by how quickly they answer.
 * ParseServerAddr splits the link and resolves names through the domain cache; SortServer then
 * fills in known round trips from the ping cache, pings the remaining addresses on a short-lived
 * thread, stores the results and sorts. SortServer holds m_Lock for the whole ranking, the ping
 * window included, so the thread works on m_NewItems without locking while its caller waits.
 * Parsing and SetPreferAddr do not take that lock and so are not held up by a ranking.
 */
#include "framecore/sessionmanager/ServerSelector.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/SessionLog.h"
#include "framecore/sessionmanager/SessionPacket.h"
#include "framecore/zarivuve/WTime.h"

namespace WSESSION {

namespace {
constexpr uint32_t kProxyTypeNone = WNET_PROXY_NONE;

std::string Upper(std::string s) {
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char first.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The decimal port that starts `text`; false for none, 0 or above 65535.
bool ParsePort(std::string const& text, uint16_t& port) {
    uint32_t value = 0;
    size_t i = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        value = value * 10 + static_cast<uint32_t>(text[i] - '0');
        // Checked after each digit, so the value cannot overflow however long the text is: "70000"
        // fails at its fifth digit. Parsing stops at the first character that is no digit, so
        // "8000/x" gives 8000.
        if (value > 0xFFFF) return false;
        ++i;
    }
    if (i == 0 || value == 0) return false;
    port = static_cast<uint16_t>(value);
    return true;
}
}  // namespace

// ---- CDomainCache -----------------------------------------------------------

CDomainCache::CDomainCache() : m_Resolver(&CDomainCache::SystemResolve) {}

// Takes the first IPv4 address of the answer, in network byte order, the same form ParseDottedIP
// yields, so the two can be compared directly.
bool CDomainCache::SystemResolve(char const* host, uint32_t& ip) {
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return false;
    bool found = false;
    for (struct addrinfo* a = result; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            ip = reinterpret_cast<struct sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            found = true;
            break;
        }
    }
    // The address was copied out above, so the list can be freed on both outcomes.
    freeaddrinfo(result);
    return found;
}

void CDomainCache::SetResolver(Resolver resolver) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    // An empty function brings the system resolver back, so m_Resolver can be called without a
    // check.
    m_Resolver = resolver ? std::move(resolver) : Resolver(&CDomainCache::SystemResolve);
}

size_t CDomainCache::GetCount() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_Entries.size();
}

bool CDomainCache::Resolve(char const* host, uint32_t& ip) {
    // 0 and 0xFFFFFFFF count as failures even when the resolver reports success, because
    // GetDomainIP uses these two values to say that it has no address.
    return m_Resolver(host, ip) && ip != 0xFFFFFFFFu && ip != 0;
}

// Answers from the cache while the entry is younger than kDomainCacheMs and resolves otherwise. A
// null host gives 0 and a failed lookup 0xFFFFFFFF, so callers have to test for both. The lock is
// held during the lookup, so a slow name server also delays callers asking for other hosts.
uint32_t CDomainCache::GetDomainIP(char const* host) {
    if (!host) return 0;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    const uint32_t now = ZARIVUVE::GetTickCount();
    for (size_t i = 0; i < m_Entries.size(); ++i) {
        Entry& e = m_Entries[i];
        if (e.host != host) continue;
        // Unsigned subtraction gives the right age across a wrap of the tick counter: a tick of
        // 0xFFFFFFF0 and a now of 0x10 make 32 ms.
        if (now - e.tick < kDomainCacheMs) return e.ip;
        uint32_t ip = 0;
        if (Resolve(host, ip)) {
            e.ip = ip;
            e.tick = now;
            SessionLog("Resolve Domain: %s,IP: %u.\n", host, ip);
            return ip;
        }
        SessionLog("Resolve Domain Failed: %u.\n", 0xFFFFFFFFu);
        // Erasing invalidates `e`, so the loop has to end here. Control goes on to the lookup
        // below, which adds a fresh entry if it succeeds.
        m_Entries.erase(m_Entries.begin() + static_cast<long>(i));
        break;
    }
    uint32_t ip = 0;
    if (!Resolve(host, ip)) return 0xFFFFFFFFu;
    m_Entries.push_back(Entry{host, ip, now});
    SessionLog("Resolve Domain: %s,IP: %u.\n", host, ip);
    return ip;
}

// ---- parsing and ranking ----------------------------------------------------

bool ParseDottedIP(char const* text, uint32_t& ip) {
    if (!text) return false;
    struct in_addr addr;
    // inet_pton accepts only the full four-part decimal form, so a host name or a shortened
    // address fails here and ParseAddrLink treats it as a name.
    if (inet_pton(AF_INET, text, &addr) != 1) return false;
    ip = addr.s_addr;
    return true;
}

// Reads entries of the form kind:host:port separated by semicolons. A malformed or unwanted entry
// is skipped and the rest still count: "tcp:alpha:8000;udp:beta" gives at most the first, as the
// second has no port. Items keep the order of the link, which matters later because the sort
// leaves equals in place.
void ParseAddrLink(char const* link, uint32_t transports, bool behindProxy, CDomainCache& domains,
                   std::vector<ServerAddrItem>& out) {
    out.clear();
    if (!link) return;
    const std::string text(link);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(pos, end - pos);
        // For the last entry this lands beyond the end of the text, which ends the loop.
        pos = end + 1;
        const size_t c1 = entry.find(':');
        if (c1 == std::string::npos) continue;
        const std::string kind = Upper(entry.substr(0, c1));
        uint8_t transport = 0;
        if (kind == "TCP")
            transport = SESSION_TRANSPORT_TCP;
        else if (kind == "UDP")
            transport = SESSION_TRANSPORT_UDP;
        else if (kind == "HTTP")
            transport = SESSION_TRANSPORT_HTTP;
        // `transports` is a bit mask of what the caller accepts. Testing it before the host is
        // looked at saves a name lookup for an entry that would be dropped anyway.
        if (!transport || !(transports & transport)) continue;
        const size_t c2 = entry.find(':', c1 + 1);
        if (c2 == std::string::npos) continue;
        const std::string host = entry.substr(c1 + 1, c2 - c1 - 1);
        if (host.empty()) continue;
        uint16_t port = 0;
        if (!ParsePort(entry.substr(c2 + 1), port)) continue;
        uint32_t ip = 0;
        uint8_t domain = 0;
        if (!ParseDottedIP(host.c_str(), ip)) {
            // Behind a proxy the client cannot resolve further names usefully:
            // only a link that starts with a name keeps it.
            if (behindProxy && !out.empty()) continue;
            ip = domains.GetDomainIP(host.c_str());
            if (ip == 0xFFFFFFFFu || ip == 0) continue;
            domain = 1;
        }
        bool known = false;
        // A name may resolve to an address that is already listed. The two become one item, which
        // counts as a domain entry if either was written as a name.
        for (ServerAddrItem& item : out) {
            if (item.dwIP == ip && item.wPort == port && item.bTransport == transport) {
                item.bDomain = static_cast<uint8_t>(item.bDomain | domain);
                known = true;
                break;
            }
        }
        if (known) continue;
        ServerAddrItem item;
        item.dwIP = ip;
        item.wPort = port;
        item.bTransport = transport;
        item.bDomain = domain;
        out.push_back(item);
    }
}

// True when `a` ranks strictly before `b`. The criteria apply in turn, and a later one counts only
// when the earlier ones tie: preferred address, ability to connect, transport, round trip. TCP and
// HTTP form one group in the transport step; `order` 2 puts UDP first, and any other value puts it
// last.
bool CompareServer(ServerAddrItem const& a, ServerAddrItem const& b, uint16_t order) {
    if (a.bPrefer != b.bPrefer) return a.bPrefer > b.bPrefer;
    if (a.bAbleConnected != b.bAbleConnected) return a.bAbleConnected > b.bAbleConnected;
    const bool aUdp = a.bTransport == SESSION_TRANSPORT_UDP;
    const bool bUdp = b.bTransport == SESSION_TRANSPORT_UDP;
    if (aUdp != bUdp) return order == 2 ? aUdp : bUdp;
    if ((a.bDomain != 0) == (b.bDomain != 0)) return a.dwPingValue < b.dwPingValue;
    // A dotted address's round trip counts double against a host name's.
    if (a.bDomain) return static_cast<uint64_t>(a.dwPingValue) < 2ull * b.dwPingValue;
    return 2ull * a.dwPingValue < static_cast<uint64_t>(b.dwPingValue);
}

// An insertion sort, which is enough for short lists. An item moves forward only past one it
// strictly beats, so equals keep the order of the link.
void SortServerList(std::vector<ServerAddrItem>& items, uint16_t order) {
    for (size_t i = 1; i < items.size(); ++i) {
        ServerAddrItem item = items[i];
        size_t j = i;
        while (j > 0 && CompareServer(item, items[j - 1], order)) {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = item;
    }
}

// ---- CServerSelector --------------------------------------------------------

CServerSelector::CServerSelector() = default;

CServerSelector::~CServerSelector() {
    StopThread();
}

bool CServerSelector::Init(IWNetwork* network, CMsgWriter* writer,
                           ZARIVUVE::WElementAllocator<WBASE_MSG>* pool) {
    if (!network || !writer || !pool) return false;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    m_pNetwork = network;
    m_pWriter = writer;
    m_pMsgAllocator = pool;
    return true;
}

// Taking the lock waits for a running SortServer, so the pointers do not vanish under its ping
// thread. The ping cache is kept, and a later Init can rank from it.
void CServerSelector::Release() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    ClearMsgQueue();
    m_NewItems.clear();
    m_pNetwork = nullptr;
    m_pWriter = nullptr;
}

uint32_t CServerSelector::GetProxyType() {
    // Read once into a local, so that the test and the call use the same pointer although no lock
    // is held. A failed proxy query counts as no proxy.
    IWNetwork* net = m_pNetwork.load();
    if (!net) return kProxyTypeNone;
    WNET_PROXY proxy{};
    if (net->GetProxy(&proxy) != 0) return kProxyTypeNone;
    return proxy.dwType;
}

// Runs the ping thread once and waits for its end, with m_Lock held by SortServer. If the thread
// cannot start, the new items simply keep kNoPingValue.
void CServerSelector::PingNewItems() {
    if (!m_pNetwork.load() || !m_pWriter) return;
    // Takes away any count left in the semaphore, since a leftover would let the wait below return
    // before the new thread is done.
    while (m_Done.WaitSemaphore(0) == 0) {
    }
    if (!StartThread()) {
        SessionLog("CServerSelector thread start failed. err:%d\n", errno);
        return;
    }
    // The body ends on its own (answers, the window, or the caller's stop
    // flag); only then is it joined.
    m_Done.WaitSemaphore(WAIT_INFINITE);
    StopThread();
}

uint32_t CServerSelector::ThreadProcEx() {
    IWNetwork* const net = m_pNetwork.load();
    const uint32_t start = ZARIVUVE::GetTickCount();
    WBASE_NOTIFY udpNotify{};
    GetThreadMsgNotify(udpNotify, kSelectorUdpMsg);
    WBASE_NOTIFY icmpNotify{};
    GetThreadMsgNotify(icmpNotify, kSelectorIcmpMsg);
    m_dwUdpSock = 0;
    // Tries the kPingPortCount ports from kPingPortFirst on until one can be opened. If none can,
    // the socket stays 0 and only the ICMP answers are measured.
    for (uint16_t i = 0; i < kPingPortCount && !m_dwUdpSock; ++i)
        m_dwUdpSock = net->UDP_Create(0, static_cast<uint16_t>(kPingPortFirst + i), &udpNotify, 0);
    for (ServerAddrItem const& n : m_NewItems) net->Ping(n.dwIP, &icmpNotify);
    if (m_dwUdpSock) {
        for (ServerAddrItem const& n : m_NewItems)
            for (int k = 0; k < 3; ++k) m_pWriter->WriteSessionPing(m_dwUdpSock, n.dwIP, n.wPort);
    }
    bool done = false;
    while (!done && !CallerStopped()) {
        const uint32_t elapsed = ZARIVUVE::GetTickCount() - start;
        if (elapsed >= kPingWindowMs) break;
        // Short steps, so that the caller's stop flag is seen quickly.
        const uint32_t step = kPingWindowMs - elapsed < 100 ? kPingWindowMs - elapsed : 100;
        WBASE_MSG msg{};
        const uint32_t r = WaitForThreadMsg(step, &msg);
        if (r == 0) break;
        if (r != 1) continue;
        // Handles what is already queued before waiting again, and leaves as soon as each new item
        // has a value.
        do {
            if (msg.message == WBASE_MSG_QUIT) {
                done = true;
            } else if (msg.message == kSelectorIcmpMsg) {
                const uint32_t ip = static_cast<uint32_t>(msg.lParam);
                uint32_t minMs = 0, maxMs = 0, avgMs = 0;
                // A record that never saw a reply carries no round trip: an
                // "answer" as slow as the whole window is none.
                if (net->GetPingResult(ip, &minMs, &maxMs, &avgMs) == 0 && avgMs < kPingWindowMs &&
                    AddPingResult(ip, avgMs))
                    done = true;
            } else if (msg.message == kSelectorUdpMsg && m_dwUdpSock &&
                       static_cast<uint32_t>(msg.lParam) == m_dwUdpSock) {
                // Empties the socket on one message. Each event has to be freed, including those
                // that are no ping reply.
                while (WNET_EVENT* e = net->UDP_PopupMsg(m_dwUdpSock, 0)) {
                    SessionPingPacket rep;
                    if (e->type == WNET_EVENT_UDP_DATA &&
                        SessionPingPacket::Read(e->pData, e->dwLength, rep) &&
                        rep.bPacketType == SESSION_PACKET_PINGREP) {
                        // dwTick is the time this side put into the ping, echoed by the server. A
                        // tick later than now wraps to a huge difference and fails the bound
                        // below.
                        const uint32_t rtt = ZARIVUVE::GetTickCount() - rep.dwTick;
                        SessionLog("Session Ping IP %s,Rep IP %s,Value = %d.\n", IPText(rep.dwValue).c_str(),
                                   IPText(e->dwRemoteIP).c_str(), rtt);
                        // Only a reply to what this thread sent counts.
                        if (rtt < kPingWindowMs + 1000 && AddPingResult(rep.dwValue, rtt)) done = true;
                    }
                    net->UDP_FreeMsg(m_dwUdpSock, e);
                }
            }
        } while (!done && PeekMessage(&msg));
    }
    if (m_dwUdpSock) {
        net->UDP_Close(m_dwUdpSock);
        m_dwUdpSock = 0;
    }
    // The ping service would otherwise call this thread's target for
    // answers that come after it ended.
    for (ServerAddrItem const& n : m_NewItems) net->RemovePing(n.dwIP, &icmpNotify);
    // Comes last because the caller goes on from here to join the thread and read m_NewItems.
    // Nothing after this may touch shared state.
    m_Done.ReleaseSemaphore(1);
    return 0;
}

bool CServerSelector::ParseServerAddr(char const* addrLink, std::vector<ServerAddrItem>& out,
                                      uint32_t transports) {
    const uint32_t proxy = GetProxyType();
    ParseAddrLink(addrLink, transports, proxy != kProxyTypeNone, m_DomainCache, out);
    return !out.empty();
}

std::vector<ServerAddrItem> CServerSelector::GetPingCache() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_PingCache;
}

void CServerSelector::SetPreferAddr(uint32_t ip) {
    SessionLog("SetPreferAddr : %s.\n", IPText(ip).c_str());
    // Takes effect at the next ranking: FillFromPingCache reads the value once, so all items of
    // one list are compared with the same address. 0 means no preference.
    m_dwPreferIP.store(ip);
}

// Adds one measurement to each new item with this address, since the same server may be listed
// with several ports or transports. The value is the running average: 30 ms and then 50 ms give 80
// / 2 = 40. Returns true once no new item is without a value, so the thread stops after the first
// answer from each server and does not wait for further pings.
bool CServerSelector::AddPingResult(uint32_t ip, uint32_t rtt) {
    bool allKnown = true;
    for (ServerAddrItem& item : m_NewItems) {
        if (item.dwIP == ip) {
            ++item.dwPingCount;
            item.dwPingSum += rtt;
            item.dwPingValue = item.dwPingSum / item.dwPingCount;
        }
        if (item.dwPingValue == kNoPingValue) allKnown = false;
    }
    return allKnown;
}

// Without items or a network the list stays as it is, unsorted.
void CServerSelector::SortServer(std::vector<ServerAddrItem>& items, uint16_t order, void* context,
                                 std::atomic<bool> const* stopFlag) {
    if (items.empty()) return;
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (!m_pNetwork.load()) return;
    DropStalePings(ZARIVUVE::GetTickCount());
    // Per list entry: whether the cache holds an answered entry of the same
    // transport, address and port. A server that never answered is not
    // known: its address is pinged again at the next ranking.
    std::vector<bool> exact(items.size(), false);
    const bool anyNotExact = FillFromPingCache(items, exact);
    if (!m_NewItems.empty()) PingUnknownServers(items, context, stopFlag);
    // Has to come before the sort: `exact` is indexed by the list's order, which sorting changes.
    if (anyNotExact) CachePingValues(items, exact);
    SortServerList(items, order);
}

void CServerSelector::DropStalePings(uint32_t now) {
    // The index moves on only when nothing was erased, because an erase brings the next entry to
    // the same place.
    for (size_t i = 0; i < m_PingCache.size();) {
        ServerAddrItem const& c = m_PingCache[i];
        if (now - c.dwCacheTick >= kPingCacheMs) {
            SessionLog(
                "Ping cache value timeout,IP %s,Port = %d,AddrType = %d,Value = %d,CurTime = %u,LastPingTme "
                "= "
                "%u.\n",
                IPText(c.dwIP).c_str(), c.wPort, c.bTransport, c.dwPingValue, now, c.dwCacheTick);
            m_PingCache.erase(m_PingCache.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

// Resets each item and fills it from the cache, with two kinds of match. An answered entry of the
// same transport, address and port is exact and needs nothing more. An answer from the same
// address on another port lends its value, so no ping is sent, but the item still goes into the
// cache as an entry of its own. Example: with TCP port 80 cached at 40 ms, UDP port 90 on that
// address gets 40 and is not exact. Returns whether any item was not exact.
bool CServerSelector::FillFromPingCache(std::vector<ServerAddrItem>& items, std::vector<bool>& exact) {
    const uint32_t prefer = m_dwPreferIP.load();
    m_NewItems.clear();
    bool anyNotExact = false;
    for (size_t i = 0; i < items.size(); ++i) {
        ServerAddrItem& item = items[i];
        item.dwPingValue = kNoPingValue;
        item.bAbleConnected = 1;
        item.dwPingCount = 0;
        item.dwPingSum = 0;
        item.bPrefer = (prefer != 0 && item.dwIP == prefer) ? 1 : 0;
        ServerAddrItem const* same = nullptr;
        bool addressAnswered = false;
        for (ServerAddrItem const& c : m_PingCache) {
            if (c.dwIP != item.dwIP) continue;
            if (c.dwPingValue != kNoPingValue) addressAnswered = true;
            // The pointer into the cache stays valid because this method does not change
            // m_PingCache.
            if (c.bTransport == item.bTransport && c.wPort == item.wPort) same = &c;
        }
        if (same) {
            item.bAbleConnected = same->bAbleConnected;
            item.bDomain = static_cast<uint8_t>(item.bDomain | same->bDomain);
            exact[i] = same->dwPingValue != kNoPingValue;
        }
        if (exact[i]) {
            item.dwPingValue = same->dwPingValue;
        } else {
            for (ServerAddrItem const& c : m_PingCache) {
                if (c.dwIP != item.dwIP) continue;
                // With several answered entries for the address, the last one in the cache sets
                // the value.
                if (c.dwPingValue != kNoPingValue) item.dwPingValue = c.dwPingValue;
                if (!same) item.bDomain = static_cast<uint8_t>(item.bDomain | c.bDomain);
            }
        }
        if (!exact[i]) anyNotExact = true;
        // Copied only after the fields are reset, because AddPingResult relies on a count and sum
        // of 0 and on kNoPingValue for an unanswered item.
        if (!addressAnswered) m_NewItems.push_back(item);
    }
    return anyNotExact;
}

void CServerSelector::PingUnknownServers(std::vector<ServerAddrItem>& items, void* context,
                                         std::atomic<bool> const* stopFlag) {
    m_pContext = context;
    m_pStopFlag = stopFlag;
    PingNewItems();
    // The flag belongs to the caller and is used only for this ranking. The thread has been joined
    // by now, so nothing reads the pointer any more.
    m_pStopFlag = nullptr;
    for (ServerAddrItem const& n : m_NewItems) {
        SessionLog("Ping IP %s,Value = %d.\n", IPText(n.dwIP).c_str(), n.dwPingValue);
        for (ServerAddrItem& item : items)
            if (item.dwIP == n.dwIP) item.dwPingValue = n.dwPingValue;
    }
}

void CServerSelector::CachePingValues(std::vector<ServerAddrItem> const& items,
                                      std::vector<bool> const& exact) {
    const uint32_t tick = ZARIVUVE::GetTickCount();
    for (size_t i = 0; i < items.size(); ++i) {
        // Exact items came from the cache with an answer. Storing them again would renew their
        // tick, and a busy client would never measure them anew.
        if (exact[i]) continue;
        ServerAddrItem entry = items[i];
        entry.dwCacheTick = tick;
        bool replaced = false;
        for (ServerAddrItem& c : m_PingCache) {
            if (c.dwIP == entry.dwIP && c.wPort == entry.wPort && c.bTransport == entry.bTransport) {
                // An entry that had not answered yet takes the new value;
                // it ages from now only once it has one.
                c.dwPingValue = entry.dwPingValue;
                c.bDomain = static_cast<uint8_t>(c.bDomain | entry.bDomain);
                if (entry.dwPingValue != kNoPingValue) c.dwCacheTick = tick;
                replaced = true;
                break;
            }
        }
        // Servers that did not answer are stored too, with kNoPingValue. FillFromPingCache does
        // not treat such an entry as exact, but its connect and domain flags still carry over.
        if (!replaced) m_PingCache.push_back(entry);
        SessionLog(
            "Add Server AddrItem IP %s,Port = %d,AddrType= %d,Ping Value = %d,Prefer = %d,Domain = %d.\n",
            IPText(entry.dwIP).c_str(), entry.wPort, entry.bTransport, entry.dwPingValue, entry.bPrefer,
            entry.bDomain);
    }
}

// Notes in the cache whether a server could be connected, for later rankings: CompareServer puts
// those with a lower flag behind the others of equal preference. A server not in the cache is
// ignored, and the note is lost when DropStalePings removes the entry.
void CServerSelector::UpdateAbleConnected(ServerAddrItem const& item) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    for (ServerAddrItem& c : m_PingCache) {
        if (c.bTransport == item.bTransport && c.dwIP == item.dwIP && c.wPort == item.wPort &&
            c.bAbleConnected != item.bAbleConnected) {
            c.bAbleConnected = item.bAbleConnected;
            SessionLog("UpdateAbleConnected IP %s,bAbleConnected = %d,Ping Value = %d.\n",
                       IPText(c.dwIP).c_str(), c.bAbleConnected, c.dwPingValue);
            // CachePingValues keeps one entry per transport, address and port, so there is no
            // second match to look for.
            break;
        }
    }
}

}  // namespace WSESSION
