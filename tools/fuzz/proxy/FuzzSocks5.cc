// SOCKS5 CONNECT and UDP ASSOCIATE (RFC 1928, with RFC 1929 user name
// authentication) fed fuzzed replies in fuzzed pieces (layout in
// FuzzFeed.h). Options: bit 0 UDP ASSOCIATE, bits 1-2 the credentials.
#include <arpa/inet.h>

#include "framecore/proxy/CProxyHandshake.h"
#include "tools/fuzz/proxy/FuzzFeed.h"

using namespace proxyfuzz;
using WNET_NETWORK::CSocks5Handshake;

namespace {

struct Credentials {
    std::string user, password;
};

Credentials const kCredentials[4] = {
    {"", ""},
    {"alice", "s3cret-pw"},
    {std::string(255, 'u'), std::string(255, 'p')},
    {std::string(256, 'u'), "too-long-user"},
};

CSocks5Handshake make(bool udp, Credentials const& c) {
    if (udp) return CSocks5Handshake::UdpAssociate(c.user, c.password, 40000, inet_addr("192.168.7.1"));
    return CSocks5Handshake::Connect(c.user, c.password, inet_addr("10.1.2.3"), 80);
}

// Where the final reply ends when the proxy grants everything, read from
// RFC 1928's tables; 0 when the stream is too short to tell.
size_t grantedEnd(uint8_t const* s, size_t n) {
    size_t at = 2;
    if (n < at) return 0;
    if (s[1] == 2) at += 2;
    if (n < at + 4) return 0;
    uint8_t type = s[at + 3];
    at += 4;
    if (type == 1) return at + 6;
    if (type == 4) return at + 18;
    if (n < at + 1) return 0;
    return at + 1 + s[at] + 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    Input in;
    if (!Split(data, size, &in)) return 0;
    bool udp = in.options & 1;
    Credentials const& c = kCredentials[(in.options >> 1) & 3];
    CSocks5Handshake pieces = make(udp, c);
    CSocks5Handshake whole = make(udp, c);
    Outcome a = Run(pieces, in, false, 1, c.password.size() > 3 ? c.password : "");
    Outcome b = Run(whole, in, true, 1, c.password.size() > 3 ? c.password : "");
    Check(Same(a, b));
    Check(pieces.BoundIp() == whole.BoundIp() && pieces.BoundPort() == whole.BoundPort() &&
          pieces.BoundAddressType() == whole.BoundAddressType());
    if (c.user.size() > 255) Check(a.status == ProxyStatus::Failed && a.consumed == 0);
    if (a.status == ProxyStatus::Done) {
        size_t end = grantedEnd(in.stream, in.streamSize);
        Check(end != 0 && a.consumed == end);
        uint8_t type = pieces.BoundAddressType();
        Check(type == 1 || type == 3 || type == 4);
        Check(pieces.BoundPort() == (in.stream[end - 2] << 8 | in.stream[end - 1]));
        if (udp) Check(type == 1 && pieces.BoundPort() != 0 && pieces.BoundIp() != 0);
    }
    return 0;
}
