// Proxy channels: blocking functions that open a connection to a destination
// through an HTTP, SOCKS4 or SOCKS5 proxy and hand back a connected TCP
// descriptor (or, for the SOCKS5 UDP relay, the association's control
// connection).
//
// The channels themselves are not part of this build yet: each function
// fails with -1 (errno ENOTSUP) and the callers log the failure, so a proxy
// setting makes TCP connects fail cleanly and UDP sockets go direct. The
// TCP socket and the UDP socket reach them only through the function
// pointers below, which tests may point at their own channels.
#pragma once

#include <cstdint>

namespace WNET_NETWORK {

int Sock4CreateProxyChannel(char const* proxyHost, uint16_t proxyPort, char const* destHost,
                            uint16_t destPort);
int Sock5CreateTcpProxyChannel(char const* proxyHost, uint16_t proxyPort, char const* user,
                               char const* password, char const* destHost, uint16_t destPort);
// On success `relayHost` (at least 16 bytes) receives the relay address as
// dotted text and `relayPort` its port in host order.
int Sock5CreateUdpProxyChannel(uint16_t localUdpPort, char const* proxyHost, uint16_t proxyPort,
                               char const* user, char const* password, char* relayHost, uint16_t& relayPort);
int HttpCreateProxyChannel(char const* proxyHost, uint16_t proxyPort, char const* user, char const* password,
                           char const* destHost, uint16_t destPort);

using PFN_Sock4CreateProxyChannel = int (*)(char const*, uint16_t, char const*, uint16_t);
using PFN_Sock5CreateTcpProxyChannel = int (*)(char const*, uint16_t, char const*, char const*, char const*,
                                               uint16_t);
using PFN_Sock5CreateUdpProxyChannel = int (*)(uint16_t, char const*, uint16_t, char const*, char const*,
                                               char*, uint16_t&);
using PFN_HttpCreateProxyChannel = int (*)(char const*, uint16_t, char const*, char const*, char const*,
                                           uint16_t);

// The channels every connect uses; the functions above by default.
extern PFN_Sock4CreateProxyChannel g_pfnSock4CreateProxyChannel;
extern PFN_Sock5CreateTcpProxyChannel g_pfnSock5CreateTcpProxyChannel;
extern PFN_Sock5CreateUdpProxyChannel g_pfnSock5CreateUdpProxyChannel;
extern PFN_HttpCreateProxyChannel g_pfnHttpCreateProxyChannel;

// True for dotted IPv4 text (a proxy host must be one: the library does no
// name resolution).
bool IsDottedIPv4(char const* text);

}  // namespace WNET_NETWORK
