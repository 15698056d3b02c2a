// SOCKS4 CONNECT fed fuzzed replies in fuzzed pieces (layout in
// FuzzFeed.h; the options byte is unused). The reply is exactly 8 bytes
// and only code 0x5A grants the connection.
#include <arpa/inet.h>

#include "framecore/proxy/CProxyHandshake.h"
#include "tools/fuzz/proxy/FuzzFeed.h"

using namespace proxyfuzz;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    Input in;
    if (!Split(data, size, &in)) return 0;
    WNET_NETWORK::CSocks4Handshake pieces(inet_addr("10.0.0.5"), 1089);
    WNET_NETWORK::CSocks4Handshake whole(inet_addr("10.0.0.5"), 1089);
    Outcome a = Run(pieces, in, false, 1, "");
    Outcome b = Run(whole, in, true, 1, "");
    Check(Same(a, b));
    Check(a.connections == 1);
    Check(a.sent == std::string("|NEW|\x04\x01\x04\x41\x0a\x00\x00\x05\x00", 14));
    bool granted = in.streamSize >= 8 && in.stream[1] == 0x5A;
    Check((a.status == ProxyStatus::Done) == granted);
    if (granted) Check(a.consumed == 8);
    return 0;
}
