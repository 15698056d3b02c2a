// Address links, the host-name cache and server ranking.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/ServerSelector.h"
#include "framecore/sessionmanager/tests/TestSupport.h"
#include "framecore/zarivuve/WIPText.h"
#include "framecore/zarivuve/WTime.h"

using namespace WSESSION;

namespace {

uint32_t IP(char const* text) {
    uint32_t ip = 0;
    EXPECT_TRUE(ParseDottedIP(text, ip)) << text;
    return ip;
}

std::string Describe(std::vector<ServerAddrItem> const& items) {
    std::ostringstream s;
    for (ServerAddrItem const& i : items) {
        char ip[16];
        ZARIVUVE::IPToString(i.dwIP, ip);
        s << (i.bTransport == SESSION_TRANSPORT_TCP   ? "T"
              : i.bTransport == SESSION_TRANSPORT_UDP ? "U"
                                                      : "H")
          << ip << ":" << i.wPort << (i.bDomain ? "d" : "") << " ";
    }
    return s.str();
}

// Names resolve from a table; counts look-ups.
struct FakeResolver {
    std::map<std::string, std::string> names{{"srv.example", "10.0.0.9"}, {"other.example", "10.0.0.8"}};
    int calls = 0;
    CDomainCache::Resolver Get() {
        return [this](char const* host, uint32_t& ip) {
            ++calls;
            auto it = names.find(host);
            if (it == names.end()) return false;
            return ParseDottedIP(it->second.c_str(), ip);
        };
    }
};

// A selector whose pings come from a table instead of the network.
class TableSelector : public CServerSelector {
public:
    TableSelector() {
        static ZARIVUVE::WElementAllocator<WBASE_MSG> pool(10);
        Init(reinterpret_cast<IWNetwork*>(&m_Dummy), reinterpret_cast<CMsgWriter*>(&m_Dummy), &pool);
    }
    std::map<uint32_t, uint32_t> rtt;  // address -> round trip; absent = no answer
    std::vector<uint32_t> pinged;
    uint32_t proxy = 0x4000;

protected:
    void PingNewItems() override {
        for (ServerAddrItem const& n : m_NewItems) {
            pinged.push_back(n.dwIP);
            auto it = rtt.find(n.dwIP);
            if (it != rtt.end()) AddPingResult(n.dwIP, it->second);
        }
    }
    uint32_t GetProxyType() override { return proxy; }

private:
    int m_Dummy = 0;
};

ServerAddrItem Item(char const* ip, uint8_t transport, uint32_t ping, uint8_t domain = 0, uint8_t able = 1,
                    uint8_t prefer = 0) {
    ServerAddrItem i;
    i.dwIP = IP(ip);
    i.wPort = 80;
    i.bTransport = transport;
    i.dwPingValue = ping;
    i.bDomain = domain;
    i.bAbleConnected = able;
    i.bPrefer = prefer;
    return i;
}

}  // namespace

TEST(AddrLinkTest, ParsesUsableEntriesAndSkipsTheRest) {
    struct Case {
        const char* link;
        uint32_t mask;
        bool proxy;
        const char* expected;
    };
    const Case cases[] = {
        {"tcp:10.0.0.1:80", 7, false, "T10.0.0.1:80 "},
        {"TCP:10.0.0.1:80;", 7, false, "T10.0.0.1:80 "},
        {"TCP:10.0.0.1:0", 7, false, ""},
        {"TCP:10.0.0.1", 7, false, ""},
        {"TCP:10.0.0.1:", 7, false, ""},
        {"TCP:10.0.0.1:65535", 7, false, "T10.0.0.1:65535 "},
        // A port that does not fit 16 bits is no port, not a truncated one.
        {"TCP:10.0.0.1:65536;TCP:10.0.0.1:70080", 7, false, ""},
        {"FTP:10.0.0.1:80;10.0.0.1;;", 7, false, ""},
        {"TCP:10.0.0.1:80", SESSION_TRANSPORT_UDP, false, ""},
        {"UDP:10.1.2.3:5000;TCP:10.1.2.3:5000;", 7, false, "U10.1.2.3:5000 T10.1.2.3:5000 "},
        {"UDP:10.1.2.3:5000;TCP:10.1.2.3:5000;", SESSION_TRANSPORT_TCP, false, "T10.1.2.3:5000 "},
        {"Http:10.0.0.1:8080", SESSION_TRANSPORT_HTTP, false, "H10.0.0.1:8080 "},
        {"TCP:10.0.0.1:80;TCP:10.0.0.1:80;UDP:10.0.0.1:80", 7, false, "T10.0.0.1:80 U10.0.0.1:80 "},
        // A name and the address it resolves to are one entry, marked as named.
        {"TCP:10.0.0.9:80;TCP:srv.example:80", 7, false, "T10.0.0.9:80d "},
        {"TCP:bad.example:80;TCP:10.0.0.3:81", 7, false, "T10.0.0.3:81 "},
        {"TCP::80;TCP:1.2.3:80", 7, false, ""},
        // Behind a proxy only a leading host name is kept.
        {"TCP:srv.example:80;TCP:10.0.0.2:80", 7, true, "T10.0.0.9:80d T10.0.0.2:80 "},
        {"TCP:10.0.0.2:80;TCP:srv.example:80", 7, true, "T10.0.0.2:80 "},
    };
    for (const Case& c : cases) {
        FakeResolver names;
        CDomainCache cache;
        cache.SetResolver(names.Get());
        std::vector<ServerAddrItem> out;
        ParseAddrLink(c.link, c.mask, c.proxy, cache, out);
        EXPECT_EQ(Describe(out), c.expected) << c.link;
        for (ServerAddrItem const& i : out) {
            EXPECT_EQ(i.dwPingValue, kNoPingValue);
            EXPECT_EQ(i.bAbleConnected, 1);
        }
    }
}

TEST(AddrLinkTest, SelectorParsesWithTheNetworkProxySetting) {
    TableSelector s;
    s.GetDomainCache().SetResolver(FakeResolver().Get());
    std::vector<ServerAddrItem> out(3);
    EXPECT_FALSE(s.ParseServerAddr("TCP:10.0.0.1:0", out, 7));
    EXPECT_TRUE(out.empty());
    s.proxy = 0x4003;
    EXPECT_TRUE(s.ParseServerAddr("TCP:10.0.0.2:80;UDP:srv.example:80", out, 7));
    EXPECT_EQ(Describe(out), "T10.0.0.2:80 ");
}

TEST(DomainCacheTest, AnswersAreKeptForFiveMinutes) {
    FakeResolver names;
    CDomainCache cache;
    cache.SetResolver(names.Get());
    EXPECT_EQ(cache.GetDomainIP(nullptr), 0u);
    EXPECT_EQ(cache.GetDomainIP("srv.example"), IP("10.0.0.9"));
    EXPECT_EQ(cache.GetDomainIP("srv.example"), IP("10.0.0.9"));
    EXPECT_EQ(names.calls, 1);
    EXPECT_EQ(cache.GetDomainIP("nothing.example"), 0xFFFFFFFFu);
    EXPECT_EQ(cache.GetCount(), 1u);

    const uint32_t offset = ZARIVUVE::GetTickCountOffset();
    ZARIVUVE::SetTickCountOffset(offset + kDomainCacheMs + 1);
    names.names["srv.example"] = "10.0.0.77";
    EXPECT_EQ(cache.GetDomainIP("srv.example"), IP("10.0.0.77"));
    EXPECT_EQ(names.calls, 3);
    // A renewal that fails drops the entry; the name is then unknown.
    ZARIVUVE::SetTickCountOffset(offset + 2 * kDomainCacheMs + 2);
    names.names.erase("srv.example");
    EXPECT_EQ(cache.GetDomainIP("srv.example"), 0xFFFFFFFFu);
    EXPECT_EQ(cache.GetCount(), 0u);
    ZARIVUVE::SetTickCountOffset(offset);
}

TEST(DomainCacheTest, SystemResolverFindsLocalhost) {
    uint32_t ip = 0;
    ASSERT_TRUE(CDomainCache::SystemResolve("localhost", ip));
    EXPECT_EQ(ip, IP("127.0.0.1"));
}

TEST(RankingTest, ComparerKeysInOrder) {
    struct Case {
        const char* name;
        ServerAddrItem a, b;
        uint16_t order;
        bool aFirst;
    };
    const Case cases[] = {
        {"preferred first even with a worse ping", Item("10.0.0.1", 1, 500, 0, 1, 1), Item("10.0.0.2", 1, 5),
         1, true},
        {"a server that did not respond ranks last", Item("10.0.0.1", 1, 5, 0, 0), Item("10.0.0.2", 1, 900),
         1, false},
        {"order 1: TCP before a faster UDP", Item("10.0.0.1", 1, 90), Item("10.0.0.2", 2, 10), 1, true},
        {"order 2: UDP before a faster TCP", Item("10.0.0.1", 2, 90), Item("10.0.0.2", 1, 10), 2, true},
        {"TCP and HTTP rank by ping", Item("10.0.0.1", 4, 10), Item("10.0.0.2", 1, 20), 1, true},
        {"named 30 before dotted 20", Item("10.0.0.1", 2, 30, 1), Item("10.0.0.2", 2, 20), 2, true},
        {"dotted 20 before named 50", Item("10.0.0.2", 2, 20), Item("10.0.0.1", 2, 50, 1), 2, true},
        {"named 50 after dotted 20", Item("10.0.0.1", 2, 50, 1), Item("10.0.0.2", 2, 20), 2, false},
        {"equal entries: neither first", Item("10.0.0.1", 1, 20), Item("10.0.0.2", 1, 20), 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CompareServer(c.a, c.b, c.order), c.aFirst) << c.name;
}

TEST(RankingTest, SortPutsTheBestFirst) {
    std::vector<ServerAddrItem> items = {Item("10.0.0.1", 2, 10), Item("10.0.0.2", 1, 300, 0, 0),
                                         Item("10.0.0.3", 1, 40), Item("10.0.0.4", 1, 20),
                                         Item("10.0.0.5", 1, 900, 0, 1, 1)};
    SortServerList(items, 1);
    EXPECT_EQ(Describe(items), "T10.0.0.5:80 T10.0.0.4:80 T10.0.0.3:80 U10.0.0.1:80 T10.0.0.2:80 ");
    SortServerList(items, 2);
    EXPECT_EQ(Describe(items), "T10.0.0.5:80 U10.0.0.1:80 T10.0.0.4:80 T10.0.0.3:80 T10.0.0.2:80 ");
}

TEST(RankingTest, KnownServersAreNotPingedAgainWithinTheHour) {
    TableSelector s;
    s.rtt = {{IP("10.0.0.1"), 80}, {IP("10.0.0.2"), 20}};
    std::vector<ServerAddrItem> items;
    ASSERT_TRUE(s.ParseServerAddr("TCP:10.0.0.1:80;UDP:10.0.0.1:80;TCP:10.0.0.2:81", items, 7));
    s.SortServer(items, 1, nullptr, nullptr);
    EXPECT_EQ(Describe(items), "T10.0.0.2:81 T10.0.0.1:80 U10.0.0.1:80 ");
    EXPECT_EQ(s.pinged.size(), 3u);
    EXPECT_EQ(s.GetPingCache().size(), 3u);
    for (ServerAddrItem const& i : items) EXPECT_EQ(i.dwPingValue, i.dwIP == IP("10.0.0.1") ? 80u : 20u);

    // A second ranking costs no traffic; a new entry of a known address takes
    // that address's value without a ping.
    s.pinged.clear();
    s.rtt.clear();
    std::vector<ServerAddrItem> again;
    ASSERT_TRUE(s.ParseServerAddr("TCP:10.0.0.2:81;TCP:10.0.0.1:80;TCP:10.0.0.1:99", again, 7));
    s.SortServer(again, 1, nullptr, nullptr);
    EXPECT_TRUE(s.pinged.empty());
    EXPECT_EQ(Describe(again), "T10.0.0.2:81 T10.0.0.1:80 T10.0.0.1:99 ");
    EXPECT_EQ(again[2].dwPingValue, 80u);
    EXPECT_EQ(s.GetPingCache().size(), 4u);

    // After an hour the entries age out and are pinged again.
    const uint32_t offset = ZARIVUVE::GetTickCountOffset();
    ZARIVUVE::SetTickCountOffset(offset + kPingCacheMs);
    s.rtt = {{IP("10.0.0.2"), 5}};
    s.SortServer(again, 1, nullptr, nullptr);
    ZARIVUVE::SetTickCountOffset(offset);
    EXPECT_EQ(s.pinged.size(), 3u);
}

TEST(RankingTest, AServerThatNeverAnsweredIsNotFresh) {
    TableSelector s;
    std::vector<ServerAddrItem> items;
    ASSERT_TRUE(s.ParseServerAddr("TCP:10.0.0.1:80", items, 7));
    s.SortServer(items, 1, nullptr, nullptr);
    EXPECT_EQ(items[0].dwPingValue, kNoPingValue);
    EXPECT_EQ(s.pinged.size(), 1u);
    // No answer is no measurement: the next ranking asks again, and an answer
    // then replaces the cached "no reply" instead of adding a second entry.
    s.rtt = {{IP("10.0.0.1"), 33}};
    s.SortServer(items, 1, nullptr, nullptr);
    EXPECT_EQ(s.pinged.size(), 2u);
    EXPECT_EQ(items[0].dwPingValue, 33u);
    ASSERT_EQ(s.GetPingCache().size(), 1u);
    EXPECT_EQ(s.GetPingCache()[0].dwPingValue, 33u);
    s.SortServer(items, 1, nullptr, nullptr);
    EXPECT_EQ(s.pinged.size(), 2u);
}

TEST(RankingTest, UnresponsiveServerRanksLastUntilItRespondsAgain) {
    TableSelector s;
    s.rtt = {{IP("10.0.0.1"), 5}, {IP("10.0.0.2"), 50}};
    std::vector<ServerAddrItem> items;
    ASSERT_TRUE(s.ParseServerAddr("TCP:10.0.0.1:80;TCP:10.0.0.2:80", items, 7));
    s.SortServer(items, 1, nullptr, nullptr);
    EXPECT_EQ(Describe(items), "T10.0.0.1:80 T10.0.0.2:80 ");
    ServerAddrItem dead = items[0];
    dead.bAbleConnected = 0;
    s.UpdateAbleConnected(dead);
    s.SortServer(items, 1, nullptr, nullptr);
    EXPECT_EQ(Describe(items), "T10.0.0.2:80 T10.0.0.1:80 ");
    dead.bAbleConnected = 1;
    s.UpdateAbleConnected(dead);
    s.SortServer(items, 1, nullptr, nullptr);
    EXPECT_EQ(Describe(items), "T10.0.0.1:80 T10.0.0.2:80 ");
}

TEST(RankingTest, PreferredAddressComesFirst) {
    TableSelector s;
    s.rtt = {{IP("10.0.0.1"), 5}, {IP("10.0.0.2"), 500}};
    s.SetPreferAddr(IP("10.0.0.2"));
    EXPECT_EQ(s.GetPreferAddr(), IP("10.0.0.2"));
    std::vector<ServerAddrItem> items;
    ASSERT_TRUE(s.ParseServerAddr("TCP:10.0.0.1:80;TCP:10.0.0.2:80", items, 7));
    s.SortServer(items, 1, nullptr, nullptr);
    EXPECT_EQ(Describe(items), "T10.0.0.2:80 T10.0.0.1:80 ");
    EXPECT_EQ(items[0].bPrefer, 1);
    s.SetPreferAddr(0);
    s.SortServer(items, 1, nullptr, nullptr);
    EXPECT_EQ(Describe(items), "T10.0.0.1:80 T10.0.0.2:80 ");
}
