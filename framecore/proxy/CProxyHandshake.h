// Proxy handshakes as byte-fed state machines, independent of any socket:
// the caller connects to the proxy, calls OnConnected, sends what
// TakeOutput() hands back, and feeds every received byte to OnReceived,
// which says how many of them belonged to the handshake. Bytes left over
// when it reports Done belong to the tunnel.
//
//   NeedMore   wait for more bytes from the proxy (after sending the output)
//   Reconnect  close this connection, open a new one, call OnConnected
//   Done       the connection now carries the caller's data
//   Failed     give up; Error() says why (never with credentials)
//
// Supported: HTTP CONNECT with Basic or NTLM proxy authentication and the
// GET "/httpproxy.ack" fallback for proxies that refuse CONNECT; SOCKS4
// CONNECT to IPv4 destinations; SOCKS5 CONNECT and UDP ASSOCIATE (RFC 1928)
// with user name authentication (RFC 1929).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace WNET_NETWORK {

enum class ProxyStatus { NeedMore, Reconnect, Done, Failed };

char const* ProxyStatusName(ProxyStatus status);

class CProxyHandshake {
public:
    virtual ~CProxyHandshake() = default;

    // A (new) connection to the proxy is open: queues the first request.
    virtual ProxyStatus OnConnected() = 0;
    // Bytes from the proxy. *consumed receives how many of them were part of
    // the handshake: all of them unless the status is Done or Reconnect.
    virtual ProxyStatus OnReceived(uint8_t const* data, size_t length, size_t* consumed) = 0;
    // The proxy closed the connection (or the wait for it timed out).
    virtual ProxyStatus OnClosed();

    // What to send to the proxy now; empties the queue.
    std::string TakeOutput();
    bool HasOutput() const { return !m_output.empty(); }
    std::string const& Error() const { return m_error; }

protected:
    ProxyStatus Fail(std::string why);

    std::string m_output;
    std::string m_error;
};

// Collects exactly `need` bytes across calls.
class CExactReader {
public:
    void Expect(size_t need) {
        m_need = need;
        m_bytes.clear();
    }
    // Takes what it still needs from data; true once complete.
    bool Take(uint8_t const* data, size_t length, size_t* used);
    std::vector<uint8_t> const& Bytes() const { return m_bytes; }

private:
    size_t m_need = 0;
    std::vector<uint8_t> m_bytes;
};

// SOCKS4 CONNECT to an IPv4 destination: a plain SOCKS4 request (empty
// user id, no host name) and a reply of exactly 8 bytes.
class CSocks4Handshake : public CProxyHandshake {
public:
    // destIp in network byte order, destPort in host order.
    CSocks4Handshake(uint32_t destIp, uint16_t destPort);
    ProxyStatus OnConnected() override;
    ProxyStatus OnReceived(uint8_t const* data, size_t length, size_t* consumed) override;

private:
    uint32_t m_destIp;
    uint16_t m_destPort;
    bool m_sent = false;
    CExactReader m_reply;
};

// SOCKS5: method choice, user name authentication when the proxy picks it,
// then CONNECT or UDP ASSOCIATE; every reply is read exactly, the final one
// by its address type.
class CSocks5Handshake : public CProxyHandshake {
public:
    // CONNECT to destIp (network order):destPort.
    static CSocks5Handshake Connect(std::string user, std::string password, uint32_t destIp,
                                    uint16_t destPort);
    // UDP ASSOCIATE for the local UDP port; the relay address 0.0.0.0 means
    // the proxy's own address, proxyIp (network order).
    static CSocks5Handshake UdpAssociate(std::string user, std::string password, uint16_t localUdpPort,
                                         uint32_t proxyIp);

    ProxyStatus OnConnected() override;
    ProxyStatus OnReceived(uint8_t const* data, size_t length, size_t* consumed) override;

    // The address the proxy bound (for UDP ASSOCIATE: the relay), network
    // order, and its port in host order. Valid once Done.
    uint32_t BoundIp() const { return m_boundIp; }
    uint16_t BoundPort() const { return m_boundPort; }
    // Address type of the final reply (1 IPv4, 3 name, 4 IPv6).
    uint8_t BoundAddressType() const { return m_boundType; }

private:
    enum class Phase { Start, Method, Auth, ReplyHead, ReplyName, ReplyAddress, Finished };

    CSocks5Handshake(bool udp, std::string user, std::string password, uint32_t ip, uint16_t port,
                     uint32_t proxyIp);
    ProxyStatus step(std::vector<uint8_t> const& bytes);
    void sendRequest();

    bool m_udp;
    std::string m_user;
    std::string m_password;
    uint32_t m_ip;
    uint16_t m_port;
    uint32_t m_proxyIp;
    Phase m_phase = Phase::Start;
    CExactReader m_reader;
    uint8_t m_boundType = 0;
    uint32_t m_boundIp = 0;
    uint16_t m_boundPort = 0;
};

// One HTTP response head (RFC 7230): status line and header fields, read up
// to the empty line, then the body skipped by its framing when asked.
class CHttpReply {
public:
    static constexpr size_t kMaxHeadBytes = 16384;
    static constexpr uint64_t kMaxBodyBytes = 1 << 20;

    enum class Result { NeedMore, Complete, Failed };

    void Reset();
    // Reads the head; stops right after its empty line.
    Result FeedHead(uint8_t const* data, size_t length, size_t* consumed);
    // After the head: skips the body (Content-Length or chunked); Failed
    // when the body is only delimited by the connection's close.
    Result FeedBody(uint8_t const* data, size_t length, size_t* consumed);
    // Prepares FeedBody for this reply; false when its body cannot be
    // delimited without closing the connection.
    bool StartBody(bool forConnect);

    int Status() const { return m_status; }
    std::string const& Error() const { return m_error; }
    // Values of every field with this name (case-insensitive), in order.
    std::vector<std::string> Values(char const* name) const;
    // The authentication schemes offered in Proxy-Authenticate, upper-cased,
    // each with its token when one follows the scheme.
    std::vector<std::pair<std::string, std::string>> ProxyChallenges() const;

private:
    enum class BodyMode { None, Length, ChunkSize, ChunkData, ChunkDataEnd, Trailer };

    Result parseHead();
    Result fail(std::string why);
    // One line of the chunked coding from data[i...]: Complete once it is
    // read and taken, NeedMore while it goes on past the data.
    Result feedBodyLine(uint8_t const* data, size_t length, size_t& i);
    Result takeChunkSize(std::string const& line);

    std::string m_head;
    int m_status = 0;
    std::vector<std::pair<std::string, std::string>> m_fields;
    std::string m_error;
    BodyMode m_body = BodyMode::None;
    uint64_t m_left = 0;
    uint64_t m_total = 0;
    std::string m_line;
};

// HTTP proxy: CONNECT, then on refusal a second connection with NTLM or
// Basic credentials (as the proxy's Proxy-Authenticate fields ask), or the
// GET "/httpproxy.ack" path, with a third connection for its credentials.
class CHttpProxyHandshake : public CProxyHandshake {
public:
    // destHost is dotted IPv4 text; workstation the upper-case host name
    // NTLM sends (at most 50 bytes).
    CHttpProxyHandshake(std::string destHost, uint16_t destPort, std::string user, std::string password,
                        std::string workstation);

    ProxyStatus OnConnected() override;
    ProxyStatus OnReceived(uint8_t const* data, size_t length, size_t* consumed) override;

    // Which request is in flight, for tests and logs.
    enum class Step {
        PlainConnect,
        NtlmConnectNegotiate,
        NtlmConnectAuthenticate,
        BasicConnect,
        AckGet,
        NtlmGetNegotiate,
        NtlmGetAuthenticate,
        BasicAckGet,
    };
    Step CurrentStep() const { return m_step; }
    int Connections() const { return m_connections; }

private:
    enum class Scheme { None, Ntlm, Basic };

    std::string connectRequest(std::string const& authorization) const;
    std::string getRequest(char const* path, std::string const& authorization) const;
    std::string basicCredentials() const;
    bool ntlmNegotiate(std::string* token);
    bool ntlmAuthenticate(std::string* token);
    Scheme schemeOf(CHttpReply const& reply) const;
    ProxyStatus onHead();
    ProxyStatus onBodyDone();

    std::string m_destHost;
    uint16_t m_destPort;
    std::string m_user;
    std::string m_password;
    std::string m_workstation;

    Step m_step = Step::PlainConnect;
    int m_connections = 0;
    Scheme m_connectScheme = Scheme::None;
    Scheme m_getScheme = Scheme::None;
    CHttpReply m_reply;
    bool m_inBody = false;
    // Set when the body being skipped is that of a successful GET.
    bool m_bodyEndsHandshake = false;
    std::string m_challenge;
};

}  // namespace WNET_NETWORK
