// The application registry, raw prefixes, the local address link and the record of new
// connections.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framecore/sessionmanager/AddrLinkText.h"
#include "framecore/sessionmanager/AppManager.h"
#include "framecore/sessionmanager/NewConnections.h"
#include "framecore/sessionmanager/ServerSelector.h"

using namespace WSESSION;

namespace {
// A text that does not parse is reported without ending the test, and the caller goes on with
// whatever ip holds.
uint32_t IP(char const* text) {
    uint32_t ip = 0;
    EXPECT_TRUE(ParseDottedIP(text, ip)) << text;
    return ip;
}

// The zeroed struct carries only its type and msg, so msg is the mark by which a test tells whose
// notification came back.
WBASE_NOTIFY Notify(uint32_t msg) {
    WBASE_NOTIFY n{};
    n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    n.dwNotifyMsg = msg;
    return n;
}

// Copies len bytes unchecked, so len must fit abPrefix as well as the text behind prefix. Unused
// prefix bytes stay zero.
SESSIONRAWAPP Raw(char const* prefix, uint32_t len, uint8_t compare) {
    SESSIONRAWAPP app{};
    std::memcpy(app.abPrefix, prefix, len);
    app.dwPrefixLen = len;
    app.bCompare = compare;
    return app;
}
}  // namespace

TEST(AppManagerTest, RegistrationRules) {
    CAppManager apps;
    ASSERT_TRUE(apps.Init());
    WBASE_NOTIFY n = Notify(7);
    EXPECT_EQ(apps.RegisterApplication(20, nullptr, 0), E_POINTER);
    // Application 20 is still free here, so it is type 2 that is refused, and the next line shows
    // that the refusal left no entry behind.
    EXPECT_EQ(apps.RegisterApplication(20, &n, 2), E_FAIL);
    EXPECT_EQ(apps.RegisterApplication(20, &n, 1), S_OK);
    // One registration per application: a second is refused even with another valid type, until
    // the first is removed.
    EXPECT_EQ(apps.RegisterApplication(20, &n, 0), E_FAIL);
    EXPECT_EQ(apps.UnRegisterApplication(20), S_OK);
    EXPECT_EQ(apps.RegisterApplication(20, &n, 0), S_OK);
    EXPECT_EQ(apps.UnRegisterApplication(99), S_OK);
}

TEST(AppManagerTest, VerifyChoosesTheRegisteredTypeWhenOffered) {
    CAppManager apps;
    WBASE_NOTIFY n = Notify(41);
    ASSERT_EQ(apps.RegisterApplication(20, &n, 1), S_OK);
    const uint8_t both[] = {0, 1}, none[] = {0};
    uint8_t type = 9;
    WBASE_NOTIFY out = Notify(0);
    EXPECT_FALSE(apps.VerifySessionReq(21, 2, both, type, out));
    EXPECT_EQ(type, 9);
    EXPECT_EQ(out.dwNotifyMsg, 0u);
    // The offer lists 0 first, yet 1 is chosen because application 20 registered it: the
    // registration decides, not the order of the offer.
    EXPECT_TRUE(apps.VerifySessionReq(20, 2, both, type, out));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(out.dwNotifyMsg, 41u);
    // Both outputs go back to their marks, or the values left by the successful call would satisfy
    // the checks below.
    type = 9;
    out = Notify(0);
    // Not offered: refused, but the outputs are filled.
    EXPECT_FALSE(apps.VerifySessionReq(20, 1, none, type, out));
    EXPECT_EQ(type, 1);
    EXPECT_EQ(out.dwNotifyMsg, 41u);
    EXPECT_FALSE(apps.VerifySessionReq(20, 0, both, type, out));
    // Release drops the registrations: the very call that succeeded above now fails.
    apps.Release();
    EXPECT_FALSE(apps.VerifySessionReq(20, 2, both, type, out));
}

// A prefix matches only data that is longer than itself: "GET " has 4 bytes, so the 6 of "GET /x"
// match and the 4 of "GET " do not. bCompare 1 compares the bytes exactly, 0 ignores case.
TEST(RawPrefixTest, MatchRules) {
    struct Case {
        const char* name;
        SESSIONRAWAPP app;
        const char* data;
        bool match;
    };
    const char p32[] = "0123456789abcdef0123456789ABCDEF";
    const Case cases[] = {
        {"exact", Raw("GET ", 4, 1), "GET /x", true},
        {"exact is case-sensitive", Raw("GET ", 4, 1), "get /x", false},
        {"text compare ignores case", Raw("GET ", 4, 0), "gEt /x", true},
        {"as long as the prefix: no match", Raw("GET ", 4, 0), "GET ", false},
        {"32-byte prefix", Raw(p32, 32, 1), "0123456789abcdef0123456789ABCDEF!", true},
        {"other bytes", Raw("RTSP", 4, 1), "GET /", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RawPrefixMatches(c.app, reinterpret_cast<const uint8_t*>(c.data),
                                   static_cast<uint32_t>(std::strlen(c.data))),
                  c.match)
            << c.name;
    SESSIONRAWAPP bad = Raw(p32, 32, 1);
    // Set after Raw has copied its 32 bytes, so the oversized length is never used for the copy.
    bad.dwPrefixLen = 33;
    EXPECT_FALSE(RawPrefixMatches(bad, reinterpret_cast<const uint8_t*>(p32), 32));
}

TEST(AddrLinkTextTest, LinksOfTheLocalListens) {
    struct Case {
        const char* name;
        std::vector<ListenLinkItem> listens;
        std::vector<std::string> local;
        std::vector<uint32_t> interfaces;
        bool tcp, udp;
        uint32_t size;
        const char* expected;
    };
    const uint32_t a = IP("10.0.0.1");
    const std::string ta = "10.0.0.1", tb = "10.0.0.7", tc = "192.168.1.4";
    const Case cases[] = {
        {"fixed TCP listen plus local addresses that are no interface any more",
         {{a, 5000, 1}},
         {ta, tb},
         {a},
         true,
         true,
         256,
         "TCP:10.0.0.1:5000;TCP:10.0.0.7:5000;UDP:10.0.0.7:5000;"},
        {"UDP listen on every address",
         {{0, 6000, 2}},
         {ta, tc},
         {a, IP("192.168.1.4")},
         true,
         true,
         256,
         "UDP:10.0.0.1:6000;UDP:192.168.1.4:6000;"},
        {"UDP items skipped",
         {{0, 6000, 2}, {a, 5000, 1}},
         {ta},
         {a},
         true,
         false,
         256,
         "TCP:10.0.0.1:5000;"},
        {"first entry does not fit", {{a, 5000, 1}}, {ta}, {a}, true, true, 10, ""},
        // 18 characters per entry: two need 37 bytes with the terminator.
        {"only what fits", {{0, 5000, 1}}, {ta, tb, tc}, {}, true, true, 36, "TCP:10.0.0.1:5000;"},
        {"a named local address", {{0, 7000, 1}}, {"host.lan"}, {}, true, true, 256, "TCP:host.lan:7000;"},
        {"exactly two",
         {{0, 5000, 1}},
         {ta, tb, tc},
         {},
         true,
         true,
         37,
         "TCP:10.0.0.1:5000;TCP:10.0.0.7:5000;"},
        {"nothing listening: local addresses with port 0", {}, {tb}, {}, false, true, 256, "UDP:10.0.0.7:0;"},
    };
    for (const Case& t : cases) {
        char buffer[256];
        // Filled with x so that an empty result is proved by a terminator the call wrote, not by a
        // buffer that was zero already.
        std::memset(buffer, 'x', sizeof buffer);
        // Goes in as the buffer's capacity and comes back as the text length without the
        // terminator, so each case works on a copy.
        uint32_t size = t.size;
        // Text cut short for lack of room is still S_OK, and the cut falls between entries: 36
        // bytes hold one entry of 18, not two.
        ASSERT_EQ(BuildAddrLink(t.listens, t.local, t.interfaces, t.tcp, t.udp, buffer, &size), S_OK)
            << t.name;
        EXPECT_STREQ(buffer, t.expected) << t.name;
        EXPECT_EQ(size, std::strlen(t.expected)) << t.name;
    }
    uint32_t size = 10;
    EXPECT_EQ(BuildAddrLink({}, {}, {}, true, true, nullptr, &size), E_POINTER);
}

// A connection's announcement and its first handled event can come in either order, from two
// threads; what a stop closes is what was announced and not settled, whichever came first.
TEST(NewConnectionsTest, WhatAStopClosesWhateverTheOrder) {
    struct Step {
        char what;  // 'a' announced, 's' settled, 'e' expiry at this tick (max age 15,000)
        uint32_t sock;
        uint32_t tick;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<uint32_t> unsettled;
    };
    const Case cases[] = {
        {"announced only", {{'a', 256, 0}}, {256}},
        {"announced, then settled", {{'a', 256, 0}, {'s', 256, 1}}, {}},
        {"settled before its announcement", {{'s', 256, 0}, {'a', 256, 1}}, {}},
        {"a second settlement after both", {{'a', 256, 0}, {'s', 256, 1}, {'s', 256, 2}}, {}},
        {"two connections, one settled", {{'a', 256, 0}, {'a', 257, 0}, {'s', 257, 1}}, {256}},
        {"expiry forgets an old settlement only",
         {{'s', 300, 0}, {'a', 256, 0}, {'e', 0, 15000}, {'a', 300, 15001}},
         {256, 300}},
        {"a young settlement outlives the expiry", {{'s', 300, 1}, {'e', 0, 15000}, {'a', 300, 15001}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNewConnections conns;
        for (const Step& s : c.steps) {
            if (s.what == 'a') conns.Accepted(s.sock, s.tick);
            if (s.what == 's') conns.Settled(s.sock, s.tick);
            // A settlement made at tick 0 is 15,000 old at tick 15,000 and forgotten, so the later
            // announcement of 300 stays unsettled; one made at tick 1 is 14,999 old and still
            // cancels it. The announcement of 256 at tick 0 is just as old and remains.
            if (s.what == 'e') conns.Expire(s.tick, 15000);
        }
        EXPECT_EQ(conns.UnsettledCount(), c.unsettled.size());
        EXPECT_EQ(conns.TakeUnsettled(), c.unsettled);
        EXPECT_EQ(conns.UnsettledCount(), 0u) << "a stop takes them all";
    }
}
