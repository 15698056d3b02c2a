// The handshakes fed a few bytes at a time, as a proxy's replies may arrive.
#include "framecore/proxy/CProxyHandshake.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framecore/proxy/CBase64.h"
#include "framecore/proxy/CNtlmAuth.h"
#include "framecore/proxy/tests/TestHex.h"

using namespace WNET_NETWORK;
using proxytest::Hex;

namespace {

uint32_t ip(char const* text) {
    return inet_addr(text);
}

struct Fed {
    ProxyStatus status;
    size_t consumed;
};

// Feeds `bytes` in pieces of `piece` bytes until the handshake stops asking
// for more; returns the status and the bytes it took.
Fed feed(CProxyHandshake& hs, std::string const& bytes, size_t piece) {
    size_t at = 0;
    ProxyStatus s = ProxyStatus::NeedMore;
    while (at < bytes.size()) {
        size_t n = std::min(piece, bytes.size() - at);
        size_t used = 0;
        s = hs.OnReceived(reinterpret_cast<uint8_t const*>(bytes.data()) + at, n, &used);
        EXPECT_LE(used, n);
        at += used;
        if (s != ProxyStatus::NeedMore) return {s, at};
        EXPECT_EQ(used, n) << "a handshake that needs more takes everything it is given";
    }
    return {s, at};
}

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

// ---------------------------------------------------------------- SOCKS4

TEST(Socks4Handshake, SendsPlainSocks4AndReadsExactlyEightReplyBytes) {
    for (size_t piece : {1, 3, 64}) {
        CSocks4Handshake hs(ip("10.0.0.5"), 1089);
        ASSERT_EQ(hs.OnConnected(), ProxyStatus::NeedMore);
        std::string req = hs.TakeOutput();
        EXPECT_EQ(Hex(reinterpret_cast<uint8_t const*>(req.data()), req.size()), "040104410a00000500");
        std::string reply = bytes({0, 0x5A, 0, 0, 0, 0, 0, 0}) + "tunnel";
        Fed f = feed(hs, reply, piece);
        EXPECT_EQ(f.status, ProxyStatus::Done);
        EXPECT_EQ(f.consumed, 8u) << "bytes after the reply belong to the tunnel";
    }
}

TEST(Socks4Handshake, RefusalAndShortRepliesFail) {
    CSocks4Handshake hs(ip("10.0.0.5"), 1089);
    hs.OnConnected();
    EXPECT_EQ(feed(hs, bytes({0, 0x5B, 0, 0, 0, 0, 0, 0}), 2).status, ProxyStatus::Failed);

    // One byte is not a reply: it waits, and a close then fails.
    CSocks4Handshake shortReply(ip("10.0.0.5"), 1089);
    shortReply.OnConnected();
    EXPECT_EQ(feed(shortReply, bytes({0}), 1).status, ProxyStatus::NeedMore);
    EXPECT_EQ(shortReply.OnClosed(), ProxyStatus::Failed);
}

// ---------------------------------------------------------------- SOCKS5

TEST(Socks5Handshake, ConnectWithoutUserOffersOnlyNoAuthentication) {
    CSocks5Handshake hs = CSocks5Handshake::Connect("", "", ip("10.1.2.3"), 0x1234);
    hs.OnConnected();
    EXPECT_EQ(hs.TakeOutput(), bytes({5, 1, 0}));
    EXPECT_EQ(feed(hs, bytes({5, 0}), 1).status, ProxyStatus::NeedMore);
    EXPECT_EQ(hs.TakeOutput(), bytes({5, 1, 0, 1, 10, 1, 2, 3, 0x12, 0x34}));
    Fed f = feed(hs, bytes({5, 0, 0, 1, 127, 0, 0, 1, 0x1F, 0x90}) + "xyz", 1);
    EXPECT_EQ(f.status, ProxyStatus::Done);
    EXPECT_EQ(f.consumed, 10u);
    EXPECT_EQ(hs.BoundPort(), 8080);
}

TEST(Socks5Handshake, UserNameAuthenticationThenConnect) {
    CSocks5Handshake hs = CSocks5Handshake::Connect("alice", "s3cret", ip("10.1.2.3"), 80);
    hs.OnConnected();
    EXPECT_EQ(hs.TakeOutput(), bytes({5, 2, 0, 2}));
    EXPECT_EQ(feed(hs, bytes({5, 2}), 1).status, ProxyStatus::NeedMore);
    EXPECT_EQ(hs.TakeOutput(), bytes({1, 5}) + "alice" + bytes({6}) + "s3cret");
    EXPECT_EQ(feed(hs, bytes({1, 0}), 1).status, ProxyStatus::NeedMore);
    EXPECT_EQ(hs.TakeOutput(), bytes({5, 1, 0, 1, 10, 1, 2, 3, 0, 80}));
    EXPECT_EQ(feed(hs, bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0}), 3).status, ProxyStatus::Done);
}

// Replies may carry a host name or an IPv6 address: read by address type,
// so nothing of them is left in front of the tunnelled stream.
TEST(Socks5Handshake, ConnectReplyIsReadByItsAddressType) {
    struct Case {
        char const* what;
        std::string tail;
    } const cases[] = {
        {"host name", bytes({3, 15}) + "proxy.example.n" + bytes({0x01, 0xBB})},
        {"empty host name", bytes({3, 0, 0x01, 0xBB})},
        {"IPv6", bytes({4}) + std::string(16, '\x01') + bytes({0x01, 0xBB})},
    };
    for (auto const& c : cases) {
        for (size_t piece : {1, 4, 100}) {
            CSocks5Handshake hs = CSocks5Handshake::Connect("", "", ip("10.1.2.3"), 80);
            hs.OnConnected();
            feed(hs, bytes({5, 0}), piece);
            hs.TakeOutput();
            std::string reply = bytes({5, 0, 0}) + c.tail;
            Fed f = feed(hs, reply + "DATA", piece);
            EXPECT_EQ(f.status, ProxyStatus::Done) << c.what;
            EXPECT_EQ(f.consumed, reply.size()) << c.what;
            EXPECT_EQ(hs.BoundPort(), 443) << c.what;
        }
    }
}

TEST(Socks5Handshake, FailuresEndTheHandshake) {
    struct Case {
        char const* what;
        std::string user;
        std::string replies;
    } const cases[] = {
        {"no acceptable method", "", bytes({5, 0xFF})},
        {"method not offered", "", bytes({5, 2})},
        {"wrong version", "", bytes({4, 0})},
        {"authentication rejected", "bob", bytes({5, 2, 1, 1})},
        {"connect refused", "", bytes({5, 0, 5, 5, 0, 1, 0, 0, 0, 0, 0, 0})},
        {"unknown address type", "", bytes({5, 0, 5, 0, 0, 9})},
    };
    for (auto const& c : cases) {
        CSocks5Handshake hs = CSocks5Handshake::Connect(c.user, "pw", ip("10.1.2.3"), 80);
        hs.OnConnected();
        EXPECT_EQ(feed(hs, c.replies, 1).status, ProxyStatus::Failed) << c.what;
        EXPECT_FALSE(hs.Error().empty());
        EXPECT_EQ(hs.Error().find("pw"), std::string::npos);
    }
}

TEST(Socks5Handshake, UdpAssociateUsesTheProxyAddressForAnUnspecifiedRelay) {
    CSocks5Handshake hs = CSocks5Handshake::UdpAssociate("", "", 40000, ip("192.168.7.1"));
    hs.OnConnected();
    hs.TakeOutput();
    feed(hs, bytes({5, 0}), 1);
    EXPECT_EQ(hs.TakeOutput(), bytes({5, 3, 0, 1, 0, 0, 0, 0, 0x9C, 0x40}));
    EXPECT_EQ(feed(hs, bytes({5, 0, 0, 1, 0, 0, 0, 0, 0x13, 0x88}), 2).status, ProxyStatus::Done);
    EXPECT_EQ(hs.BoundIp(), ip("192.168.7.1"));
    EXPECT_EQ(hs.BoundPort(), 5000);

    CSocks5Handshake given = CSocks5Handshake::UdpAssociate("", "", 40000, ip("192.168.7.1"));
    given.OnConnected();
    feed(given, bytes({5, 0}), 1);
    EXPECT_EQ(feed(given, bytes({5, 0, 0, 1, 10, 9, 8, 7, 0x13, 0x88}), 20).status, ProxyStatus::Done);
    EXPECT_EQ(given.BoundIp(), ip("10.9.8.7"));
}

TEST(Socks5Handshake, UdpAssociateNeedsAnIpv4RelayWithAPort) {
    for (std::string reply :
         {bytes({5, 0, 0, 3, 4}) + "host" + bytes({0x13, 0x88}), bytes({5, 0, 0, 1, 10, 0, 0, 1, 0, 0})}) {
        CSocks5Handshake hs = CSocks5Handshake::UdpAssociate("", "", 40000, ip("192.168.7.1"));
        hs.OnConnected();
        feed(hs, bytes({5, 0}), 1);
        EXPECT_EQ(feed(hs, reply, 3).status, ProxyStatus::Failed);
    }
}

// ---------------------------------------------------------------- HTTP

class HttpHandshakeTest : public ::testing::TestWithParam<size_t> {
protected:
    CHttpProxyHandshake hs{"10.0.0.5", 1089, "alice", "wonder:land", "WS01"};

    // The request the handshake sends on connecting (or after a reply).
    std::string connect() {
        EXPECT_EQ(hs.OnConnected(), ProxyStatus::NeedMore);
        return hs.TakeOutput();
    }
    Fed reply(std::string const& text) { return feed(hs, text, GetParam()); }
};

TEST_P(HttpHandshakeTest, FirstConnectSucceedsWithoutCredentials) {
    std::string req = connect();
    EXPECT_EQ(req, "CONNECT 10.0.0.5:1089 HTTP/1.1\r\nHost: 10.0.0.5:1089\r\n\r\n");
    std::string head = "HTTP/1.1 200 Connection established\r\nProxy-Agent: test\r\n\r\n";
    Fed f = reply(head + "session bytes");
    EXPECT_EQ(f.status, ProxyStatus::Done);
    EXPECT_EQ(f.consumed, head.size()) << "bytes behind the head belong to the tunnel";
    EXPECT_EQ(hs.Connections(), 1);
}

TEST_P(HttpHandshakeTest, TwoHundredInsideHeadersIsNotSuccess) {
    connect();
    Fed f = reply(
        "HTTP/1.1 407 Proxy Authentication Required\r\nDate: Tue, 01 Jan 2030 12:00:00 GMT\r\n"
        "X-Note: HTTP/1.1 200 OK\r\nProxy-Authenticate: Basic realm=\"200\"\r\nContent-Length: 200\r\n\r\n");
    EXPECT_EQ(f.status, ProxyStatus::Reconnect);
    std::string req = connect();
    EXPECT_EQ(hs.CurrentStep(), CHttpProxyHandshake::Step::BasicConnect);
    EXPECT_NE(req.find("\r\nProxy-Authorization: Basic YWxpY2U6d29uZGVyOmxhbmQ=\r\n"), std::string::npos)
        << req;
    EXPECT_EQ(reply("HTTP/1.1 200 OK\r\n\r\n").status, ProxyStatus::Done);
}

TEST_P(HttpHandshakeTest, BasicRefusedFailsWithoutShowingCredentials) {
    connect();
    reply("HTTP/1.1 407 Auth\r\nProxy-Authenticate: BASIC realm=x\r\n\r\n");
    connect();
    EXPECT_EQ(reply("HTTP/1.1 407 Auth\r\nProxy-Authenticate: BASIC realm=x\r\nContent-Length: 3\r\n\r\nabc")
                  .status,
              ProxyStatus::Failed);
    EXPECT_EQ(hs.Error().find("wonder"), std::string::npos);
    EXPECT_EQ(hs.Error().find("YWxp"), std::string::npos);
}

// NTLM over CONNECT: the 407 carrying the challenge has a body that must
// be skipped before the authenticate message goes on the same connection.
TEST_P(HttpHandshakeTest, NtlmOverConnectSkipsTheChallengeBody) {
    connect();
    EXPECT_EQ(reply("HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=\"q\"\r\n"
                    "Proxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n")
                  .status,
              ProxyStatus::Reconnect);
    std::string negotiate = connect();
    EXPECT_EQ(hs.CurrentStep(), CHttpProxyHandshake::Step::NtlmConnectNegotiate);
    EXPECT_NE(
        negotiate.find("Proxy-Authorization: NTLM TlRMTVNTUAABAAAAB7IAAAAAAAAAAAAABAAEACAAAABXUzAx\r\n"),
        std::string::npos)
        << negotiate;

    // MS-NLMP's server challenge, so that the NT response is the published one.
    std::vector<uint8_t> m(48, 0);
    std::memcpy(m.data(), "NTLMSSP", 8);
    m[8] = 2;
    m[16] = 48;
    uint8_t const challenge[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    std::memcpy(m.data() + 24, challenge, 8);
    std::string text(100, '\0');
    int n = CBase64::EncodeBase64(m.data(), 48, reinterpret_cast<unsigned char*>(text.data()), 100);
    text.resize(static_cast<size_t>(n));
    std::string body = "HTTP/1.1 200 OK\r\n\r\n";  // body text that must not count as a reply
    Fed f = reply("HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM " + text +
                  "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(f.status, ProxyStatus::NeedMore);
    EXPECT_EQ(hs.CurrentStep(), CHttpProxyHandshake::Step::NtlmConnectAuthenticate);
    std::string authenticate = hs.TakeOutput();
    size_t at = authenticate.find("Proxy-Authorization: NTLM ");
    ASSERT_NE(at, std::string::npos);
    at += 26;
    std::string token = authenticate.substr(at, authenticate.find("\r\n", at) - at);
    std::vector<uint8_t> msg(token.size());
    int len = CBase64::DecodeBase64(reinterpret_cast<unsigned char const*>(token.data()),
                                    static_cast<int>(token.size()), msg.data(), static_cast<int>(msg.size()));
    ASSERT_GT(len, 64);
    EXPECT_EQ(msg[8], 3);
    // User "alice" right at 64 (no target name), NT response last.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(msg.data()) + 64, 10), std::string("a\0l\0i\0c\0e\0", 10));
    uint8_t nt[16], expected[24];
    ASSERT_TRUE(CNtlmAuth::NtOwfV1("wonder:land", nt));
    CNtlmAuth::DesL(nt, challenge, expected);
    EXPECT_EQ(Hex(msg.data() + len - 24, 24), Hex(expected, 24));
    EXPECT_EQ(hs.Connections(), 2);
    EXPECT_EQ(reply("HTTP/1.1 200 Connection established\r\n\r\n").status, ProxyStatus::Done);
}

TEST_P(HttpHandshakeTest, NtlmChallengeBodyMayBeChunked) {
    connect();
    reply("HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\n\r\n");
    connect();
    std::string challenge = "TlRMTVNTUAACAAAAAAAAADAAAAAAAAAAASNFZ4mrze8AAAAAAAAAAAAAAAAAAAAA";
    EXPECT_EQ(reply("HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM " + challenge +
                    "\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n0\r\nTrailer: t\r\n\r\n")
                  .status,
              ProxyStatus::NeedMore);
    EXPECT_EQ(hs.CurrentStep(), CHttpProxyHandshake::Step::NtlmConnectAuthenticate);
    EXPECT_NE(hs.TakeOutput().find("NTLM TlRMTVNTUAADAAAA"), std::string::npos);
}

TEST_P(HttpHandshakeTest, NtlmFailsWhenTheChallengeCannotBeUsed) {
    struct Case {
        char const* what;
        std::string reply;
    } const cases[] = {
        {"no challenge", "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\nContent-Length: 0\r\n\r\n"},
        {"challenge not base64",
         "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM ###\r\nContent-Length: 0\r\n\r\n"},
        {"type 1 as challenge",
         "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM TlRMTVNTUAABAAAAB7IAAAAAAAAAAAAABAAEACAAAABXUzAx\r\n"
         "Content-Length: 0\r\n\r\n"},
        {"body delimited by close",
         "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM "
         "TlRMTVNTUAACAAAAAAAAADAAAAAAAAAAASNFZ4mrze8AAAAAAAAAAAAAAAAAAAAA\r\n\r\n"},
    };
    for (auto const& c : cases) {
        CHttpProxyHandshake h{"10.0.0.5", 1089, "alice", "pw", "WS01"};
        h.OnConnected();
        feed(h, "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\n\r\n", GetParam());
        h.OnConnected();
        EXPECT_EQ(feed(h, c.reply, GetParam()).status, ProxyStatus::Failed) << c.what;
    }
}

TEST_P(HttpHandshakeTest, RefusedConnectFallsBackToTheAckGet) {
    connect();
    EXPECT_EQ(reply("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 5\r\n\r\nnope!").status,
              ProxyStatus::Reconnect);
    std::string get = connect();
    EXPECT_EQ(get,
              "GET http://10.0.0.5:1089/httpproxy.ack HTTP/1.1\r\nHost: 10.0.0.5:1089\r\nAccept: */*\r\n"
              "Content-Type: text/html\r\nProxy-Connection: Keep-Alive\r\nContent-Length: 0\r\n\r\n");
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n";
    Fed f = reply(head + "ack!" + "session");
    EXPECT_EQ(f.status, ProxyStatus::Done);
    EXPECT_EQ(f.consumed, head.size() + 4) << "the reply's body is skipped, what follows is the tunnel's";
}

TEST_P(HttpHandshakeTest, AckGetWithBasicOnAThirdConnection) {
    connect();
    reply("HTTP/1.1 403 Forbidden\r\n\r\n");
    connect();
    EXPECT_EQ(reply("HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=r\r\n\r\n").status,
              ProxyStatus::Reconnect);
    std::string get = connect();
    EXPECT_EQ(hs.CurrentStep(), CHttpProxyHandshake::Step::BasicAckGet);
    EXPECT_EQ(get.rfind("GET http://10.0.0.5:1089/httpproxy.ack HTTP/1.1\r\nHost: 10.0.0.5:1089\r\n"
                        "Proxy-Authorization: Basic YWxpY2U6d29uZGVyOmxhbmQ=\r\nAccept: */*\r\n",
                        0),
              0u)
        << get;
    EXPECT_EQ(reply("HTTP/1.1 200 OK\r\n\r\n").status, ProxyStatus::Done);
    EXPECT_EQ(hs.Connections(), 3);
}

TEST_P(HttpHandshakeTest, AckGetWithNtlmNegotiatesOnSlashFirst) {
    connect();
    reply("HTTP/1.1 403 Forbidden\r\n\r\n");
    connect();
    reply("HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM\r\n\r\n");
    std::string get = connect();
    EXPECT_EQ(
        get.rfind("GET http://10.0.0.5:1089/ HTTP/1.1\r\nHost: 10.0.0.5:1089\r\nProxy-Authorization: NTLM ",
                  0),
        0u)
        << get;
    EXPECT_EQ(
        reply(
            "HTTP/1.1 407 Auth\r\nProxy-Authenticate: NTLM "
            "TlRMTVNTUAACAAAAAAAAADAAAAAAAAAAASNFZ4mrze8AAAAAAAAAAAAAAAAAAAAA\r\nContent-Length: 2\r\n\r\nok")
            .status,
        ProxyStatus::NeedMore);
    get = hs.TakeOutput();
    EXPECT_EQ(get.rfind("GET http://10.0.0.5:1089/httpproxy.ack HTTP/1.1\r\nHost: 10.0.0.5:1089\r\n"
                        "Proxy-Authorization: NTLM TlRMTVNTUAADAAAA",
                        0),
              0u);
    EXPECT_EQ(reply("HTTP/1.1 200 OK\r\n\r\n").status, ProxyStatus::Done);
}

TEST_P(HttpHandshakeTest, AckGetRefusedWithoutAuthenticationFails) {
    connect();
    reply("HTTP/1.1 403 Forbidden\r\n\r\n");
    connect();
    EXPECT_EQ(reply("HTTP/1.1 404 Not Found\r\n\r\n").status, ProxyStatus::Failed);
    EXPECT_EQ(hs.Connections(), 2) << "no third connection without credentials to offer";
}

TEST_P(HttpHandshakeTest, InterimRepliesAreSkipped) {
    connect();
    std::string text = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n";
    Fed f = reply(text + "x");
    EXPECT_EQ(f.status, ProxyStatus::Done);
    EXPECT_EQ(f.consumed, text.size());
}

TEST_P(HttpHandshakeTest, MalformedRepliesFail) {
    for (std::string bad : {std::string("HTTX/1.1 200 OK\r\n\r\n"), std::string("HTTP/1.1 2000 OK\r\n\r\n"),
                            std::string("HTTP/1.1 20 OK\r\n\r\n"), std::string("200 OK\r\n\r\n"),
                            std::string("HTTP/1.1 200 OK\r\nno colon here\r\n\r\n"),
                            "HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'a')}) {
        CHttpProxyHandshake h{"10.0.0.5", 1089, "alice", "pw", "WS01"};
        h.OnConnected();
        EXPECT_EQ(feed(h, bad, GetParam()).status, ProxyStatus::Failed) << bad.substr(0, 40);
    }
}

TEST_P(HttpHandshakeTest, LongestBasicCredentialsOfTheSettingsFit) {
    std::string user(63, 'u'), password(63, 'p');
    CHttpProxyHandshake h{"10.0.0.5", 1089, user, password, "WS01"};
    h.OnConnected();
    feed(h, "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic\r\n\r\n", GetParam());
    h.OnConnected();
    std::string req = h.TakeOutput();
    std::string plain = user + ":" + password;
    std::string expected(172, '\0');
    ASSERT_EQ(CBase64::EncodeBase64(reinterpret_cast<unsigned char const*>(plain.data()), 127,
                                    reinterpret_cast<unsigned char*>(expected.data()), 172),
              172);
    EXPECT_NE(req.find("Proxy-Authorization: Basic " + expected + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Pieces, HttpHandshakeTest, ::testing::Values(1, 7, 4096),
                         [](auto const& info) { return "by" + std::to_string(info.param); });

TEST(HttpReply, ParsesProxyAuthenticateChallenges) {
    CHttpReply r;
    std::string head =
        "HTTP/1.1 407 Auth\r\nproxy-authenticate: Negotiate, NTLM TlRMTVNT==, Basic realm=\"a, b\", "
        "charset=UTF-8\r\n"
        "Proxy-Authenticate: Digest realm=\"x\",\r\n  nonce=\"y\"\r\n\r\n";
    size_t used = 0;
    ASSERT_EQ(r.FeedHead(reinterpret_cast<uint8_t const*>(head.data()), head.size(), &used),
              CHttpReply::Result::Complete);
    EXPECT_EQ(r.Status(), 407);
    auto c = r.ProxyChallenges();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].first, "NEGOTIATE");
    EXPECT_EQ(c[1].first, "NTLM");
    EXPECT_EQ(c[1].second, "TlRMTVNT==");
    EXPECT_EQ(c[2].first, "BASIC");
    EXPECT_EQ(c[3].first, "DIGEST");
}

}  // namespace
