// The blocking channels against a scripted proxy on loopback: replies split
// across reads, bodies, bytes behind the handshake, the GET path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "framecore/proxy/WProxyConnect.h"
#include "framecore/proxy/tests/ProxyTestSupport.h"

using namespace WNET_NETWORK;
using namespace proxytest;

namespace {

// Appending value by value keeps zero bytes, which a plain string literal would end at; the SOCKS
// messages below are full of them.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

// The first bytes of the tunnel come in the same read as the end of the
// proxy's reply: they must reach the caller, in order, before the echo.
void expectTunnel(int fd, std::string const& early) {
    // A fatal assertion in a helper leaves only the helper, so the calling test still goes on to
    // check the requests the proxy saw.
    ASSERT_GE(fd, 0) << GetProxyChannelError();
    std::string got;
    // The early bytes are taken off by exact count first; left in the socket, they would be read
    // as the start of the echo and fail the round trip.
    if (!early.empty()) {
        ASSERT_TRUE(ReadExactly(fd, early.size(), &got));
        EXPECT_EQ(got, early);
    }
    std::string why;
    EXPECT_TRUE(RoundTrip(fd, 65536, &why)) << why;
    // The helper takes over the descriptor, so callers must not use or close it afterwards.
    close(fd);
}

// The 407 body is exactly its declared 32 bytes (28 of text and two line ends) and holds both a
// fake 200 status line and a blank line. Searching for either one, instead of reading the status
// line and counting the body, would take the refusal for success. The second reply is cut inside
// the status code and inside the closing blank line, so the client has to join reads before it
// parses.
TEST(ScriptedProxy, HttpBasicAfterA407WithBodyAndSplitReplies) {
    ScriptedProxy proxy({
        {{{0,
           {"HTTP/1.1 407 Proxy Authentication Required\r\nDate: Mon, 02 Feb 2026 12:00:00 GMT\r\n",
            "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 32\r\n\r\n",
            "<html>HTTP/1.1 200 OK</html>\r\n\r\n"}}},
         false},
        {{{0, {"HTTP/1.1 20", "0 Connection established\r", "\n\r\nEARLY"}}}, true},
    });
    int fd = HttpCreateProxyChannel("127.0.0.1", proxy.Port(), "alice", "wonder", "10.0.0.5", 1089);
    expectTunnel(fd, "EARLY");
    auto req = proxy.Requests();
    // The first request goes out without credentials; they are sent only after the 407 asks for
    // Basic, and on a new connection.
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0], "CONNECT 10.0.0.5:1089 HTTP/1.1\r\nHost: 10.0.0.5:1089\r\n\r\n");
    EXPECT_EQ(req[1],
              "CONNECT 10.0.0.5:1089 HTTP/1.1\r\nHost: 10.0.0.5:1089\r\n"
              "Proxy-Authorization: Basic YWxpY2U6d29uZGVy\r\n\r\n");
}

// Only the code in the status line counts: 200 stands in a reason header, a length and an info
// header here, and all are refusals. The first refusal leads to exactly one further connection,
// and its 404 ends the attempt with -1.
TEST(ScriptedProxy, TwoHundredInAHeaderValueIsARefusal) {
    ScriptedProxy proxy({
        {{{0,
           {"HTTP/1.1 403 Forbidden\r\nX-Reason: code 200 is not for you\r\nContent-Length: 200\r\n\r\n"}}},
         false},
        {{{0, {"HTTP/1.1 404 Not Found\r\nX-Info: 200\r\n\r\n"}}}, false},
    });
    int fd = HttpCreateProxyChannel("127.0.0.1", proxy.Port(), "alice", "wonder", "10.0.0.5", 1089);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(proxy.Connections(), 2);
    // The error text must explain the failure without giving away the password.
    EXPECT_EQ(std::string(GetProxyChannelError()).find("wonder"), std::string::npos);
}

// Content-Length 3 covers just "ack", though "SESSION" comes in the same piece. The client must
// swallow three bytes and pass on the rest as tunnel data. With an empty user and password the GET
// carries no authorization line.
TEST(ScriptedProxy, HttpGetAckPathWhenConnectIsRefused) {
    ScriptedProxy proxy({
        {{{0, {"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n"}}}, false},
        {{{0, {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n", "ackSESSION"}}}, true},
    });
    int fd = HttpCreateProxyChannel("127.0.0.1", proxy.Port(), "", "", "10.0.0.5", 1089);
    expectTunnel(fd, "SESSION");
    auto req = proxy.Requests();
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[1],
              "GET http://10.0.0.5:1089/httpproxy.ack HTTP/1.1\r\nHost: 10.0.0.5:1089\r\nAccept: */*\r\n"
              "Content-Type: text/html\r\nProxy-Connection: Keep-Alive\r\nContent-Length: 0\r\n\r\n");
}

// The first connection refuses CONNECT, the second answers the GET by offering NTLM, and the third
// has two steps because NTLM authenticates a connection: the challenge and its answer must share
// one. The five body bytes after the challenge have to be consumed, or they would be read as the
// start of the next reply.
TEST(ScriptedProxy, HttpGetAckPathWithNtlmOnAThirdConnection) {
    std::string challenge = "TlRMTVNTUAACAAAAAAAAADAAAAAAAAAAASNFZ4mrze8AAAAAAAAAAAAAAAAAAAAA";
    ScriptedProxy proxy({
        {{{0, {"HTTP/1.1 405 Method Not Allowed\r\n\r\n"}}}, false},
        {{{0, {"HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n"}}}, false},
        {{{0,
           {"HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM " + challenge + "\r\nContent-Length: 5\r\n\r\n",
            "12345"}},
          {0, {"HTTP/1.1 200 OK\r\n\r\n"}}},
         true},
    });
    int fd = HttpCreateProxyChannel("127.0.0.1", proxy.Port(), "alice", "wonder", "10.0.0.5", 1089);
    expectTunnel(fd, "");
    auto req = proxy.Requests();
    // Three connections give four requests, as the last one carries both NTLM messages.
    ASSERT_EQ(req.size(), 4u);
    EXPECT_EQ(req[2].rfind("GET http://10.0.0.5:1089/ HTTP/1.1\r\n", 0), 0u);
    // This prefix marks the opening NTLM message; the one checked in the last request marks the
    // message that answers the challenge.
    EXPECT_NE(req[2].find("Proxy-Authorization: NTLM TlRMTVNTUAABAAAA"), std::string::npos);
    EXPECT_EQ(req[3].rfind("GET http://10.0.0.5:1089/httpproxy.ack HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(req[3].find("Proxy-Authorization: NTLM TlRMTVNTUAADAAAA"), std::string::npos);
}

// The 8-byte reply arrives as 3, 4 and 1 bytes, with tunnel data stuck to the last. Code 0x5A
// means the request was granted.
TEST(ScriptedProxy, Socks4ReplySplitWithTunnelBytesBehindIt) {
    ScriptedProxy proxy(
        {{{{9, {bytes({0, 0x5A, 0x04}), bytes({0x41, 10, 0, 0}), bytes({5}) + "EARLY"}}}, true}});
    int fd = Sock4CreateProxyChannel("127.0.0.1", proxy.Port(), "10.0.0.5", 1089);
    expectTunnel(fd, "EARLY");
    auto req = proxy.Requests();
    ASSERT_EQ(req.size(), 1u);
    // Version 4, command 1 (connect), the port high byte first (1089 = 0x0441), the address, and
    // the zero that ends an empty user id.
    EXPECT_EQ(req[0], bytes({4, 1, 0x04, 0x41, 10, 0, 0, 5, 0}));
}

// The bound address is a host name, so the reply is 5 + 9 + 2 = 16 bytes and its length byte must
// be honoured. Reading the 10 bytes of an IPv4 reply would leave ".lan" and the port in front of
// "EARLY".
TEST(ScriptedProxy, Socks5ConnectReplyWithAHostNameAddress) {
    ScriptedProxy proxy({{{{4, {bytes({5}), bytes({2})}},
                           {1 + 1 + 4 + 1 + 2, {bytes({1}), bytes({0})}},
                           {10, {bytes({5, 0, 0, 3, 9}) + "relay.lan", bytes({0x1F, 0x90}) + "EARLY"}}},
                          true}});
    int fd = Sock5CreateTcpProxyChannel("127.0.0.1", proxy.Port(), "user", "pw", "10.0.0.5", 1089);
    expectTunnel(fd, "EARLY");
    auto req = proxy.Requests();
    ASSERT_EQ(req.size(), 3u);
    // The login message puts a length byte before the name and another before the password, which
    // makes the 9 bytes the script waits for.
    EXPECT_EQ(req[1], bytes({1, 4}) + "user" + bytes({2}) + "pw");
    EXPECT_EQ(req[2], bytes({5, 1, 0, 1, 10, 0, 0, 5, 0x04, 0x41}));
}

TEST(ScriptedProxy, Socks5UdpAssociateWithAnUnspecifiedRelayAddress) {
    ScriptedProxy proxy(
        {{{{3, {bytes({5, 0})}}, {10, {bytes({5, 0, 0, 1, 0, 0}), bytes({0, 0, 0x30, 0x39})}}}, true}});
    char relay[16] = {};
    uint16_t relayPort = 0;
    int fd = Sock5CreateUdpProxyChannel(40000, "127.0.0.1", proxy.Port(), "", "", relay, relayPort);
    ASSERT_GE(fd, 0) << GetProxyChannelError();
    EXPECT_STREQ(relay, "127.0.0.1");
    EXPECT_EQ(relayPort, 12345);
    close(fd);
    auto req = proxy.Requests();
    ASSERT_EQ(req.size(), 2u);
    // Command 3 asks for a UDP relay; it names the local port, 40000 = 0x9C40, and leaves the
    // address zero.
    EXPECT_EQ(req[1], bytes({5, 3, 0, 1, 0, 0, 0, 0, 0x9C, 0x40}));
}

// The proxy sends one byte of the two-byte method reply and closes, so the read must end with an
// error instead of waiting for the rest.
TEST(ScriptedProxy, ProxyClosingMidReplyFails) {
    ScriptedProxy proxy({{{{3, {bytes({5})}}}, false}});
    EXPECT_EQ(Sock5CreateTcpProxyChannel("127.0.0.1", proxy.Port(), "", "", "10.0.0.5", 1089), -1);
    EXPECT_NE(std::string(GetProxyChannelError()).find("closed"), std::string::npos)
        << GetProxyChannelError();
}

// Host names are refused for the proxy and for the destination alike. A null pointer is refused
// too, even for the user name, where an empty string is accepted.
TEST(ProxyChannel, RefusesAddressesThatAreNotDottedIpv4) {
    EXPECT_EQ(HttpCreateProxyChannel("proxy.example", 3128, "u", "p", "10.0.0.5", 1089), -1);
    EXPECT_NE(std::string(GetProxyChannelError()).find("dotted"), std::string::npos);
    EXPECT_EQ(Sock4CreateProxyChannel("127.0.0.1", 1080, "server.example", 1089), -1);
    EXPECT_EQ(Sock4CreateProxyChannel(nullptr, 1080, "10.0.0.5", 1089), -1);
    EXPECT_EQ(HttpCreateProxyChannel("127.0.0.1", 3128, nullptr, "p", "10.0.0.5", 1089), -1);
}

// The error has to name the step that failed, here the TCP connect to the proxy itself.
TEST(ProxyChannel, UnreachableProxyFails) {
    uint16_t port = FreePort();
    EXPECT_EQ(Sock5CreateTcpProxyChannel("127.0.0.1", port, "", "", "10.0.0.5", 1089), -1);
    EXPECT_NE(std::string(GetProxyChannelError()).find("connect"), std::string::npos);
}

}  // namespace
