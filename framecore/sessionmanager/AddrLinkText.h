// The address link that tells peers where this process's session listens
// are reachable: "TCP:a.b.c.d:port;UDP:...;".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framecore/zarivuve/WBaseDefs.h"

namespace WSESSION {

struct ListenLinkItem {
    uint32_t dwIP;  // network byte order; 0 = every address
    uint16_t wPort;
    uint16_t wKind;  // 1 TCP, 2 UDP
};

// Writes the link of `listens` (in order; TCP items only when `tcp`, UDP
// items only when `udp`) into `buffer` of *size bytes and sets *size to its
// length. An item on address 0 stands for every address of `localList`.
// When no such item is met, the local addresses that are not current
// interface addresses are added too, with the last port written. An entry
// is written only while it fits with its terminator. E_POINTER for null.
// The local list holds the framework's address texts (dotted addresses, or
// names with a "."); the interfaces are the machine's current addresses.
HRESULT BuildAddrLink(std::vector<ListenLinkItem> const& listens, std::vector<std::string> localList,
                      std::vector<uint32_t> const& interfaces, bool tcp, bool udp, char* buffer,
                      uint32_t* size);

}  // namespace WSESSION
