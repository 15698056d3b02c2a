// Address links and server ranking.
//
// An address link names servers as "TCP:host:port;UDP:host:port;...". The
// selector parses it into entries and ranks them: a preferred address
// first, then servers that answered the last connection attempt, then the
// wanted transport, then the measured round trip. Round trips come from
// session Pings and ICMP echoes, sent by a short-lived thread only for
// addresses that no cache entry knows, and are kept for an hour.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framecore/wnetwork/IWNetwork.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WSemaphore.h"
#include "framecore/zarivuve/WThread.h"

namespace WSESSION {

class CMsgWriter;

// The round trip of a server that never answered.
constexpr uint32_t kNoPingValue = 60000;
// How long a ranked entry stays in the ping cache.
constexpr uint32_t kPingCacheMs = 3600000;
// How long a host-name answer is used before it is looked up again.
constexpr uint32_t kDomainCacheMs = 300000;
// How long the ping thread waits for answers.
constexpr uint32_t kPingWindowMs = 2000;
// The local ports the ping thread tries for its session Pings.
constexpr uint16_t kPingPortFirst = 3000;
constexpr uint16_t kPingPortCount = 50;
// Thread messages of the ping thread.
constexpr uint32_t kSelectorIcmpMsg = 200;
constexpr uint32_t kSelectorUdpMsg = 201;

struct ServerAddrItem {
    uint32_t dwIP = 0;  // network byte order
    uint16_t wPort = 0;
    uint8_t bTransport = 0;  // SESSION_TRANSPORT_*
    uint8_t bReserved = 0;
    uint32_t dwPingCount = 0;
    uint32_t dwPingSum = 0;
    uint32_t dwPingValue = kNoPingValue;  // average round trip in ms
    uint8_t bAbleConnected = 1;           // 0 when the last attempt got no response at all
    uint8_t bPrefer = 0;
    uint8_t bDomain = 0;  // given by host name
    uint8_t bSpare = 0;
    uint32_t dwCacheTick = 0;  // when it entered the ping cache
};

// Host names to IPv4 addresses, each answer kept for five minutes.
class CDomainCache {
public:
    using Resolver = std::function<bool(char const* host, uint32_t& ip)>;

    CDomainCache();
    // The address (network byte order); 0xFFFFFFFF when the name cannot be
    // resolved; 0 for null.
    uint32_t GetDomainIP(char const* host);
    // For tests: replaces the system resolver (getaddrinfo, IPv4).
    void SetResolver(Resolver resolver);
    size_t GetCount();

    static bool SystemResolve(char const* host, uint32_t& ip);

private:
    struct Entry {
        std::string host;
        uint32_t ip;
        uint32_t tick;
    };
    bool Resolve(char const* host, uint32_t& ip);

    ZARIVUVE::WLock m_Lock;
    std::vector<Entry> m_Entries;
    Resolver m_Resolver;
};

// True for dotted IPv4 text (four decimal parts), with the address.
bool ParseDottedIP(char const* text, uint32_t& ip);

// The entries of `link` whose transport is in `transports` (a mask), in link
// order and without repeats. Behind a proxy only the first entry may be a
// host name (the proxy resolves nothing for the later ones). Unusable
// entries are skipped.
void ParseAddrLink(char const* link, uint32_t transports, bool behindProxy, CDomainCache& domains,
                   std::vector<ServerAddrItem>& out);

// Whether a ranks before b. Order 2 puts UDP first, any other value TCP first.
bool CompareServer(ServerAddrItem const& a, ServerAddrItem const& b, uint16_t order);
// Ranks in place. An insertion sort: the lists are short, and the comparer
// is not a strict weak order (a host name's ping counts against twice a
// dotted one's), which some sorts may not be given.
void SortServerList(std::vector<ServerAddrItem>& items, uint16_t order);

class CServerSelector : public ZARIVUVE::WThread {
public:
    CServerSelector();
    ~CServerSelector() override;

    // False when any is null; none is owned.
    bool Init(IWNetwork* network, CMsgWriter* writer, ZARIVUVE::WElementAllocator<WBASE_MSG>* pool);
    void Release();

    // Fills `out` (emptied first); true when it is not empty.
    bool ParseServerAddr(char const* addrLink, std::vector<ServerAddrItem>& out, uint32_t transports);
    // Ranks `items` in place (order 2: UDP first; else TCP first). A set
    // stop flag cuts the pinging short. Holds the selector lock throughout.
    void SortServer(std::vector<ServerAddrItem>& items, uint16_t order, void* context,
                    std::atomic<bool> const* stopFlag);
    // Records in the cache whether the server responded to a connection
    // attempt (the item's able flag).
    void UpdateAbleConnected(ServerAddrItem const& item);
    void SetPreferAddr(uint32_t ip);
    uint32_t GetPreferAddr() const { return m_dwPreferIP.load(); }

    CDomainCache& GetDomainCache() { return m_DomainCache; }
    // A copy of the ping cache, for tests and diagnostics.
    std::vector<ServerAddrItem> GetPingCache();

protected:
    // Measures the round trips of m_NewItems (ping value, count, sum), for
    // at most kPingWindowMs or until the stop flag is set.
    virtual void PingNewItems();
    // The proxy type of the network (WNET_PROXY_NONE when unbound).
    virtual uint32_t GetProxyType();
    // Adds one round trip to every new item of `ip`; true when none still
    // lacks a value.
    bool AddPingResult(uint32_t ip, uint32_t rtt);

    // Read by parsing without the lock (a ranking may hold it for seconds).
    std::atomic<IWNetwork*> m_pNetwork{nullptr};
    CMsgWriter* m_pWriter = nullptr;
    ZARIVUVE::WLock m_Lock;
    std::atomic<uint32_t> m_dwPreferIP{0};
    CDomainCache m_DomainCache;
    std::vector<ServerAddrItem> m_PingCache;
    std::vector<ServerAddrItem> m_NewItems;
    void* m_pContext = nullptr;
    std::atomic<bool> const* m_pStopFlag = nullptr;
    uint32_t m_dwUdpSock = 0;

private:
    uint32_t ThreadProcEx() override;
    // The steps of a ranking, under the selector lock: forget pings older
    // than the cache keeps them, take known values (true when any entry
    // lacks an exact one), ping the addresses nobody answered for yet, and
    // keep what was learnt.
    void DropStalePings(uint32_t now);
    bool FillFromPingCache(std::vector<ServerAddrItem>& items, std::vector<bool>& exact);
    void PingUnknownServers(std::vector<ServerAddrItem>& items, void* context,
                            std::atomic<bool> const* stopFlag);
    void CachePingValues(std::vector<ServerAddrItem> const& items, std::vector<bool> const& exact);
    bool CallerStopped() const { return m_pStopFlag && m_pStopFlag->load(); }
    // Released by the thread body as it ends.
    ZARIVUVE::WSemaphore m_Done{0, 1};
};

}  // namespace WSESSION
