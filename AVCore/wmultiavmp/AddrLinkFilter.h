// Picks the entries of a server address link that the media channels use:
// "TCP" and "UDP" entries ("TCP:host:port;UDP:host:port;..."), in order, each
// with its ";". Pure; any thread.
#pragma once

#include <string>

namespace WMultiAVMP {

class CAddrLinkFilter {
public:
    virtual ~CAddrLinkFilter() = default;
    // Null: empty. Neither flag: the link unchanged. Entries under 6
    // characters (with their ";") are skipped.
    std::string FilterAddrLink(char const* link, bool keepTcp, bool keepUdp);
    // Appends the entry [entry, end) (end null: to the text's end) when its
    // transport is kept; the name compares without regard to case.
    void FilterAddr(char const* entry, char const* end, bool keepTcp, bool keepUdp, std::string& out);
};

}  // namespace WMultiAVMP
