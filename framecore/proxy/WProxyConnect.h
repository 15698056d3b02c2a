// Blocking proxy channels: each opens its own TCP connection(s) to the
// proxy, runs a handshake of CProxyHandshake.h over it and hands back the
// connected descriptor (blocking, as connect() would leave it), or -1 after
// closing every connection it opened. Waits use poll(): each connect and
// each reply of the proxy is awaited at most kProxyReplyTimeoutMs.
//
// Nothing is logged here: a failure leaves its reason (never a credential)
// in GetProxyChannelError() for the caller's log line.
//
// Addresses are dotted IPv4 text; there is no name resolution. Ports are in
// host order.
#pragma once

#include <cstdint>
#include <string>

#include "framecore/proxy/CProxyHandshake.h"

namespace WNET_NETWORK {

constexpr int kProxyReplyTimeoutMs = 15000;

int Sock4CreateProxyChannel(char const* proxyHost, uint16_t proxyPort, char const* destHost,
                            uint16_t destPort);
int Sock5CreateTcpProxyChannel(char const* proxyHost, uint16_t proxyPort, char const* user,
                               char const* password, char const* destHost, uint16_t destPort);
// The control connection of a UDP association for the local UDP port; it
// must stay open while the relay is used. On success relayHost (at least 16
// bytes) receives the relay address as dotted text (the proxy's address
// when the proxy answered 0.0.0.0) and relayPort its port.
int Sock5CreateUdpProxyChannel(uint16_t localUdpPort, char const* proxyHost, uint16_t proxyPort,
                               char const* user, char const* password, char* relayHost, uint16_t& relayPort);
int HttpCreateProxyChannel(char const* proxyHost, uint16_t proxyPort, char const* user, char const* password,
                           char const* destHost, uint16_t destPort);

// Why the last channel call on this thread failed ("" after a success).
char const* GetProxyChannelError();

// Runs `handshake` over connections to proxyIp (network order):proxyPort.
// Returns the connected descriptor or -1 (reason in *error).
int RunProxyHandshake(CProxyHandshake& handshake, uint32_t proxyIp, uint16_t proxyPort, int timeoutMs,
                      std::string* error);

// The name NTLM gives the proxy for this machine: the host name in upper
// case, at most 50 bytes.
std::string NtlmWorkstationName();

}  // namespace WNET_NETWORK
