// The network library's proxy setting, as the user settings carry it.
//
// Stand-in: the network library will own this record. Until its header is in
// the tree the definition lives here; when it lands, include that header
// instead and delete this one (layout and names are the same).
#pragma once

#include <cstdint>

#ifndef QV_WNET_PROXY_DEFINED
#define QV_WNET_PROXY_DEFINED

constexpr uint32_t WNET_PROXY_NONE = 0x4000;
constexpr uint32_t WNET_PROXY_HTTP = 0x4001;
constexpr uint32_t WNET_PROXY_SOCKS4 = 0x4002;
constexpr uint32_t WNET_PROXY_SOCKS5 = 0x4003;

// Copied whole, never kept by pointer. Texts are NUL-terminated.
struct WNET_PROXY {
    uint32_t nProxyType = WNET_PROXY_NONE;
    char strProxyIP[32] = {};  // dotted IPv4
    uint16_t wProxyPort = 0;
    char strUserName[64] = {};
    char strPassword[64] = {};
};

#endif
