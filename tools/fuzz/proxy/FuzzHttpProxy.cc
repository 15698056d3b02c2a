// The HTTP proxy handshake (CONNECT, Basic and NTLM authentication, the GET
// fallback) fed fuzzed replies in fuzzed pieces (layout in FuzzFeed.h).
// Options: bits 0-2 the credentials. Every request sent must stay
// well-formed whatever the proxy said, since its challenge is echoed in one.
#include "framecore/proxy/CProxyHandshake.h"
#include "tools/fuzz/proxy/FuzzFeed.h"

using namespace proxyfuzz;
using WNET_NETWORK::CHttpProxyHandshake;

namespace {

struct Credentials {
    std::string user, password, workstation;
};

Credentials const kCredentials[8] = {
    {"alice", "wonder:land", "WS01"},
    {"", "", "WS01"},
    {"J\xc3\xbcrgen", "p\xc3\xa4sswort\xe2\x82\xac", "WORKSTATION-WITH-A-NAME-OF-FIFTY-BYTES-0123456789"},
    {"bob", "\xff\xfe-not-utf8", "WS"},
    {std::string(300, 'u'), "long-user-pw", "WS"},
    {"u", "p", ""},
    {"carol", "", "WS02"},
    {"\xc0\xaf", "bad-user-pw", "WS"},
};

// Requests are CONNECT or GET heads of printable lines, each ended by CRLF.
void checkRequests(std::string const& sent) {
    size_t at = 0;
    while ((at = sent.find("|NEW|", at)) != std::string::npos) {
        at += 5;
        size_t end = sent.find("|NEW|", at);
        std::string r = sent.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (r.empty()) continue;
        Check(r.rfind("CONNECT ", 0) == 0 || r.rfind("GET ", 0) == 0);
        Check(r.size() >= 4 && r.compare(r.size() - 4, 4, "\r\n\r\n") == 0);
        for (size_t i = 0; i < r.size(); ++i) {
            unsigned char ch = static_cast<unsigned char>(r[i]);
            if (ch == '\r') {
                Check(i + 1 < r.size() && r[i + 1] == '\n');
            } else if (ch == '\n') {
                Check(i > 0 && r[i - 1] == '\r');
            } else {
                Check(ch >= 0x20 && ch < 0x7F);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    Input in;
    if (!Split(data, size, &in)) return 0;
    if (in.streamSize > 64 * 1024) return 0;
    Credentials const& c = kCredentials[in.options & 7];
    std::string secret = c.password.size() > 3 ? c.password : "";
    CHttpProxyHandshake pieces("10.0.0.5", 1089, c.user, c.password, c.workstation);
    CHttpProxyHandshake whole("10.0.0.5", 1089, c.user, c.password, c.workstation);
    Outcome a = Run(pieces, in, false, 3, secret);
    Outcome b = Run(whole, in, true, 3, secret);
    Check(Same(a, b));
    Check(pieces.CurrentStep() == whole.CurrentStep());
    Check(a.connections <= 3 && pieces.Connections() == a.connections);
    checkRequests(a.sent);
    return 0;
}
