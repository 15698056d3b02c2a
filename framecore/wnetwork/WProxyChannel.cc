/*
 * Holds the replaceable pointers through which proxy channels are called, and the text check for
 * IPv4 hosts.
 */
#include "framecore/wnetwork/WProxyChannel.h"

#include <arpa/inet.h>

namespace WNET_NETWORK {

PFN_Sock4CreateProxyChannel g_pfnSock4CreateProxyChannel = &Sock4CreateProxyChannel;
PFN_Sock5CreateTcpProxyChannel g_pfnSock5CreateTcpProxyChannel = &Sock5CreateTcpProxyChannel;
PFN_Sock5CreateUdpProxyChannel g_pfnSock5CreateUdpProxyChannel = &Sock5CreateUdpProxyChannel;
PFN_HttpCreateProxyChannel g_pfnHttpCreateProxyChannel = &HttpCreateProxyChannel;

// inet_pton wants all four decimal parts, so "10.1" gives false.
bool IsDottedIPv4(char const* text) {
    if (!text) return false;
    in_addr addr;
    return inet_pton(AF_INET, text, &addr) == 1;
}

}  // namespace WNET_NETWORK
