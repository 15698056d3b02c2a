// The network library's proxy paths with the real channels: TCP sockets
// through dante and tinyproxy, UDP sockets through dante's relay, and
// WNET_TestProxy, each checked with a byte-exact round trip or against a
// proxy's real answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "framecore/proxy/tests/ProxyTestSupport.h"
#include "framecore/wnetwork/tests/NetTestSupport.h"

using namespace nettest;

namespace {

constexpr char kUser[] = "carol";
constexpr char kPassword[] = "Tunnel7Pass";

// Starts from a zeroed record, and snprintf cuts long values to the field and ends them with a
// zero. Without a user and password both fields stay empty.
WNET_PROXY proxyRecord(uint32_t type, uint16_t port, char const* user = "", char const* password = "") {
    WNET_PROXY p{};
    p.dwType = type;
    std::snprintf(p.szProxyHost, sizeof p.szProxyHost, "127.0.0.1");
    p.wProxyPort = port;
    std::snprintf(p.szUserName, sizeof p.szUserName, "%s", user);
    std::snprintf(p.szPassword, sizeof p.szPassword, "%s", password);
    return p;
}

// The echo servers and the two proxy processes are started once and shared by all tests of the
// suite, while the sink belongs to a single test. A test picks its route by setting the library's
// proxy before it opens a socket.
class WNetProxy : public NetLibrary {
protected:
    static void SetUpTestSuite() {
        s_echo = new proxytest::EchoServer;
        s_udpEcho = new proxytest::UdpEchoServer;
        std::string why;
        s_dante = proxytest::StartDante("none", &why);
        // A proxy that does not start leaves a null pointer and its reason in s_error. Tests that
        // need it assert on the pointer and print the reason; the others still run.
        if (!s_dante) s_error += why + "\n";
        s_tiny = proxytest::StartTinyproxy(kUser, kPassword, &why);
        if (!s_tiny) s_error += why + "\n";
    }
    static void TearDownTestSuite() {
        delete s_dante;
        delete s_tiny;
        delete s_echo;
        delete s_udpEcho;
        s_dante = s_tiny = nullptr;
        s_echo = nullptr;
        s_udpEcho = nullptr;
    }
    void TearDown() override {
        // The setting applies to sockets opened later, so it is taken back after each test, even a
        // failed one, to keep the next from inheriting it.
        WNET_SetProxy(nullptr);
        NetLibrary::TearDown();
    }

    // 64 KiB through a library socket to the echo server and back.
    void roundTrip(uint32_t id) {
        // The id seeds the pattern, so data from another socket would not pass for this one's.
        const std::string out = Pattern(64 * 1024, id);
        std::string back;
        size_t sent = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        // Sending and receiving take turns. Pushing out all 64 KiB before reading could fill the
        // buffers on both ways and stall the echo. The deadline turns a stall into a failed size
        // check.
        while (back.size() < out.size() && std::chrono::steady_clock::now() < deadline) {
            if (sent < out.size()) {
                const int n = static_cast<int>(std::min<size_t>(4096, out.size() - sent));
                const int r = WNET_TCP_Send(id, const_cast<char*>(out.data() + sent), n);
                // Zero means the whole piece was accepted. On WNET_ERR_WOULD_BLOCK the offset
                // stays where it is, so the same bytes are offered again on the next pass.
                if (r == 0) {
                    sent += static_cast<size_t>(n);
                } else {
                    ASSERT_EQ(r, WNET_ERR_WOULD_BLOCK);
                }
            }
            bool any = false;
            for (Ev& e : DrainTcp(id)) {
                any = true;
                if (e.type == WNET_EVENT_DATA) back += e.data;
                // The echo server has no reason to hang up during the exchange, so a close event
                // fails the trip at once.
                ASSERT_NE(e.type, WNET_EVENT_CLOSED);
            }
            // Pauses only when nothing arrived, which avoids spinning without slowing a busy
            // stream.
            if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(back.size(), out.size());
        // Compared as a plain truth value so that a mismatch does not print 64 KiB of pattern.
        EXPECT_TRUE(back == out);
    }

    static proxytest::EchoServer* s_echo;
    static proxytest::UdpEchoServer* s_udpEcho;
    static proxytest::ProxyProcess* s_dante;
    static proxytest::ProxyProcess* s_tiny;
    static std::string s_error;
    Sink m_Sink;
};
proxytest::EchoServer* WNetProxy::s_echo = nullptr;
proxytest::UdpEchoServer* WNetProxy::s_udpEcho = nullptr;
proxytest::ProxyProcess* WNetProxy::s_dante = nullptr;
proxytest::ProxyProcess* WNetProxy::s_tiny = nullptr;
std::string WNetProxy::s_error;

TEST_F(WNetProxy, TcpConnectThroughEachProxyType) {
    ASSERT_TRUE(s_dante && s_tiny) << s_error;
    struct Case {
        char const* what;
        WNET_PROXY proxy;
        uint32_t timeout;
    } const cases[] = {
        {"SOCKS5, asynchronous", proxyRecord(WNET_PROXY_SOCKS5, s_dante->Port()), 0},
        {"SOCKS4, with limit", proxyRecord(WNET_PROXY_SOCKS4, s_dante->Port()), 15000},
        {"HTTP with Basic, asynchronous", proxyRecord(WNET_PROXY_HTTP, s_tiny->Port(), kUser, kPassword), 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are const while WNET_SetProxy is given a writable record, hence the copy.
        WNET_PROXY p = c.proxy;
        ASSERT_EQ(WNET_SetProxy(&p), 0);
        m_Sink.Clear();
        // A timeout of 0 selects the asynchronous connect, whose result is reported as an event;
        // the 15000 case relies on the returned id alone.
        const uint32_t id = WNET_TCP_Connect(Loopback(), s_echo->Port(), c.timeout, m_Sink.Target(), 5);
        ASSERT_NE(id, 0u) << LogText();
        if (c.timeout == 0) {
            // The channel is open when the id comes back: the event is queued.
            WNET_EVENT* e = WNET_TCP_PopupMsg(id, 0);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->type, WNET_EVENT_CONNECTED);
            // The event names the destination's port, not the proxy's, so the owner sees the
            // connection as if it were direct.
            EXPECT_EQ(e->wRemotePort, s_echo->Port());
            WNET_TCP_FreeMsg(id, e);
        }
        roundTrip(id);
        EXPECT_EQ(WNET_TCP_Close(id), 0);
    }
    // The password was used in the HTTP case, so it must not show up anywhere in the log.
    EXPECT_EQ(LogText().find(kPassword), std::string::npos);
}

// The proxy is reachable and only the password is wrong, so the logged reason must come from its
// answer. The connect returns id 0, leaving no socket to close.
TEST_F(WNetProxy, RefusedProxyCredentialsFailTheConnectWithAReasonButNoPassword) {
    ASSERT_TRUE(s_tiny) << s_error;
    WNET_PROXY p = proxyRecord(WNET_PROXY_HTTP, s_tiny->Port(), kUser, "Not-The-Password");
    ASSERT_EQ(WNET_SetProxy(&p), 0);
    EXPECT_EQ(WNET_TCP_Connect(Loopback(), s_echo->Port(), 15000, m_Sink.Target(), 0), 0u);
    std::string log = LogText();
    EXPECT_NE(log.find("proxy connect failed"), std::string::npos);
    EXPECT_NE(log.find("reason = HTTP proxy refused CONNECT with credentials"), std::string::npos);
    EXPECT_EQ(log.find("Not-The-Password"), std::string::npos);
}

// Bytes the proxy sends right behind its reply are the first of the stream.
TEST_F(WNetProxy, BytesBehindTheProxyReplyReachTheOwnerFirst) {
    proxytest::ScriptedProxy proxy({{{{0, {"HTTP/1.1 200 Connection established\r\n\r\nHELLO"}}}, true}});
    WNET_PROXY p = proxyRecord(WNET_PROXY_HTTP, proxy.Port());
    ASSERT_EQ(WNET_SetProxy(&p), 0);
    // Nothing has to listen on port 1089: the scripted proxy never connects onward and echoes the
    // stream itself.
    const uint32_t id = WNET_TCP_Connect(Loopback(), 1089, 15000, m_Sink.Target(), 0);
    ASSERT_NE(id, 0u) << LogText();
    TcpCollector c(m_Sink, id);
    ASSERT_TRUE(c.WaitForData(5));
    EXPECT_EQ(c.Data(), "HELLO");
    std::string x = "after the reply";
    ASSERT_EQ(WNET_TCP_Send(id, x.data(), static_cast<int>(x.size())), 0);
    // The collector keeps everything received, so the wait is for 5 + 15 = 20 bytes and the final
    // check also proves that "HELLO" stayed in front.
    ASSERT_TRUE(c.WaitForData(5 + x.size()));
    EXPECT_EQ(c.Data(), "HELLO" + x);
    WNET_TCP_Close(id);
}

// Datagrams go through dante's relay (the echo server sees the relay's
// port, not ours) and come back with the relay header taken off.
TEST_F(WNetProxy, UdpThroughTheSocks5Relay) {
    ASSERT_TRUE(s_dante) << s_error;
    WNET_PROXY p = proxyRecord(WNET_PROXY_SOCKS5, s_dante->Port());
    ASSERT_EQ(WNET_SetProxy(&p), 0);
    // Kept for the comparison at the end: had the datagrams gone out directly, the echo server
    // would have seen this port as the sender.
    const uint16_t localPort = FreePort(SOCK_DGRAM);
    const uint32_t id = WNET_UDP_Create(Loopback(), localPort, m_Sink.Target(), 9);
    ASSERT_NE(id, 0u) << LogText();

    std::string sent, received;
    for (int i = 0; i < 64; ++i) {
        std::string payload = Pattern(1024, static_cast<uint32_t>(i + 1));
        bool answered = false;
        // UDP may lose datagrams even on loopback, so each payload gets up to three tries of two
        // seconds.
        for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
            ASSERT_EQ(WNET_UDP_Send(id, payload.data(), static_cast<int>(payload.size()), Loopback(),
                                    s_udpEcho->Port()),
                      0);
            answered = m_Sink.WaitUntil(
                [&] {
                    for (Ev& e : DrainUdp(id)) {
                        if (e.type != WNET_EVENT_UDP_DATA) continue;
                        // The sender reported to the owner must be the echo server named in the
                        // relay header, not the relay that delivered the datagram.
                        EXPECT_EQ(e.remoteIP, Loopback());
                        EXPECT_EQ(e.remotePort, s_udpEcho->Port());
                        EXPECT_EQ(e.user, 9u);
                        // A late copy of an earlier payload does not match and is passed over.
                        // Returning on the first match adds each payload once, however often it
                        // was sent.
                        if (e.data == payload) {
                            received += e.data;
                            return true;
                        }
                    }
                    return false;
                },
                2000);
        }
        ASSERT_TRUE(answered) << "datagram " << i;
        // Counted once per payload and not per attempt, so that it lines up with what was
        // received.
        sent += payload;
    }
    EXPECT_TRUE(received == sent);
    EXPECT_NE(s_udpEcho->LastSenderPort(), localPort) << "the datagrams went direct, not through the relay";
    EXPECT_EQ(WNET_UDP_Close(id), 0);
}

// These two proxy types carry only TCP here, so creating a UDP socket must fail instead of quietly
// going direct. The create after clearing the proxy shows that the setting was the cause. No proxy
// has to run on port 3128.
TEST_F(WNetProxy, NoUdpWhileAnHttpOrSocks4ProxyIsSet) {
    for (uint32_t type : {WNET_PROXY_HTTP, WNET_PROXY_SOCKS4}) {
        WNET_PROXY p = proxyRecord(type, 3128);
        ASSERT_EQ(WNET_SetProxy(&p), 0);
        EXPECT_EQ(WNET_UDP_Create(Loopback(), FreePort(SOCK_DGRAM), m_Sink.Target(), 0), 0u);
    }
    ASSERT_EQ(WNET_SetProxy(nullptr), 0);
    const uint32_t id = WNET_UDP_Create(Loopback(), FreePort(SOCK_DGRAM), m_Sink.Target(), 0);
    EXPECT_NE(id, 0u);
    WNET_UDP_Close(id);
}

// WNET_TestProxy returns 0 when a channel could be opened and 1 when not; a null record gives
// WNET_ERR_INVALID_ARG instead. An unknown type counts as a failed channel, and a record of type
// none as success.
TEST_F(WNetProxy, TestProxyOpensAndClosesARealChannel) {
    ASSERT_TRUE(s_dante && s_tiny) << s_error;
    char host[] = "127.0.0.1";
    struct Case {
        char const* what;
        WNET_PROXY proxy;
        int expected;
    } const cases[] = {
        {"none", proxyRecord(WNET_PROXY_NONE, 1), 0},
        {"unknown type", proxyRecord(0x4004, s_dante->Port()), 1},
        {"SOCKS4", proxyRecord(WNET_PROXY_SOCKS4, s_dante->Port()), 0},
        {"SOCKS5", proxyRecord(WNET_PROXY_SOCKS5, s_dante->Port()), 0},
        {"HTTP with Basic", proxyRecord(WNET_PROXY_HTTP, s_tiny->Port(), kUser, kPassword), 0},
        {"HTTP with a wrong password", proxyRecord(WNET_PROXY_HTTP, s_tiny->Port(), kUser, "nope-nope"), 1},
        {"SOCKS5 to a closed destination port", proxyRecord(WNET_PROXY_SOCKS5, s_dante->Port()), 1},
    };
    const uint16_t closedPort = FreePort();
    for (auto const& c : cases) {
        WNET_PROXY p = c.proxy;
        // The label decides the destination: a case with "closed" in its text goes to the closed
        // port, the others to the echo server. Rewording a label can therefore change what is
        // tested.
        const bool closed = std::string(c.what).find("closed") != std::string::npos;
        EXPECT_EQ(WNET_TestProxy(&p, host, closed ? closedPort : s_echo->Port()), c.expected) << c.what;
    }
    EXPECT_EQ(WNET_TestProxy(nullptr, host, 1), WNET_ERR_INVALID_ARG);
    // The records were passed as arguments only, so the library's own setting must still be none.
    WNET_PROXY now{};
    ASSERT_EQ(WNET_GetProxy(&now), 0);
    EXPECT_EQ(now.dwType, WNET_PROXY_NONE) << "the test leaves the library's setting alone";
    std::string log = LogText();
    EXPECT_NE(log.find("WNET_TestProxy:no channel"), std::string::npos);
    EXPECT_EQ(log.find("nope-nope"), std::string::npos);
}

}  // namespace
