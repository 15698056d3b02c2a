// Records, codes and identifiers of the network library.
//
// Addresses cross the interface as IPv4 values in network byte order (as
// inet_addr yields them); ports as 16-bit values in host byte order.
#pragma once

#include <cstdint>

#include "framecore/zarivuve/WBuffer.h"

// The event record the owner pulls and hands back with the matching free
// function.
struct WNET_EVENT {
    uint32_t type;      // one of the WNET_EVENT_* codes
    uint32_t sockId;    // the socket the event concerns (accept: the new socket)
    uint8_t* pData;     // received bytes, inside the event's own buffer
    uint32_t dwLength;  // number of data bytes
    uint32_t dwRemoteIP;
    uint32_t dwLocalIP;
    uint16_t wRemotePort;
    uint16_t wLocalPort;
    uint64_t qwUserData;  // the socket's user value at the time of pulling
};

// Event codes.
constexpr uint32_t WNET_EVENT_CONNECTED = 0x1000;
constexpr uint32_t WNET_EVENT_CONNECT_FAILED = 0x1001;
constexpr uint32_t WNET_EVENT_TCP_SEND_COMPLETE = 0x1002;
constexpr uint32_t WNET_EVENT_DATA = 0x1003;
constexpr uint32_t WNET_EVENT_CLOSED = 0x1005;
constexpr uint32_t WNET_EVENT_ACCEPTED = 0x1006;
constexpr uint32_t WNET_EVENT_LISTEN_ERROR = 0x1007;
constexpr uint32_t WNET_EVENT_UDP_CLOSED = 0x1100;
constexpr uint32_t WNET_EVENT_UDP_DATA = 0x1101;
// Announced only, never queued: lParam carries the address.
constexpr uint32_t WNET_EVENT_PING_RESULT = 0x1200;

// Result codes.
constexpr int WNET_ERR_SUCCESS = 0;
constexpr int WNET_ERR_FAILED = 1;
constexpr int WNET_ERR_INVALID_SOCK = 3;
constexpr int WNET_ERR_NOT_READY = 4;
constexpr int WNET_ERR_INVALID_ARG = 5;
constexpr int WNET_ERR_NO_MEMORY = 6;
constexpr int WNET_ERR_INVALID_PARAM = 7;
constexpr int WNET_ERR_WOULD_BLOCK = 8;
constexpr int WNET_ERR_SOCKET = 9;
constexpr int WNET_ERR_NOT_CONNECTED = 16;
constexpr int WNET_ERR_NOT_INITIALIZED = 17;

// Parameter codes.
constexpr int WNET_PARAM_SEND_BUFFER = 0x2000;
constexpr int WNET_PARAM_RECV_BUFFER = 0x2001;
constexpr int WNET_PARAM_TIMEOUT = 0x2002;
constexpr int WNET_PARAM_MULTICAST_TTL = 0x2003;
constexpr int WNET_PARAM_MULTICAST_LOOP = 0x2004;
constexpr int WNET_PARAM_BROADCAST = 0x2005;
constexpr int WNET_PARAM_ACCEPT_TIMEOUT = 0x2006;
constexpr int WNET_PARAM_SNDBUF = 0x2007;
constexpr int WNET_PARAM_RCVBUF = 0x2008;

// A connect or inactivity timeout without limit.
constexpr uint32_t WNET_TIMEOUT_INFINITE = 0xFFFFFFFFu;

// Proxy types.
constexpr uint32_t WNET_PROXY_NONE = 0x4000;
constexpr uint32_t WNET_PROXY_HTTP = 0x4001;
constexpr uint32_t WNET_PROXY_SOCKS4 = 0x4002;
constexpr uint32_t WNET_PROXY_SOCKS5 = 0x4003;

// The proxy setting; always copied whole. The password is a secret: it
// never reaches a log line.
struct WNET_PROXY {
    uint32_t dwType;
    char szProxyHost[32];  // dotted IPv4
    uint16_t wProxyPort;
    char szUserName[64];
    char szPassword[64];
};

// Socket id ranges.
constexpr uint32_t WNET_LISTEN_ID_MIN = 1;
constexpr uint32_t WNET_LISTEN_ID_MAX = 63;
// Ids below this one are listen ids (64-255 reserved, never assigned).
constexpr uint32_t WNET_TCP_ID_BASE = 256;
// A TCP socket id is 256 + its slot + a generation times this step. A slot given out again comes
// under its next generation, so that the id of a closed socket never names the connection that took
// its slot: an event pulled before a close and handled after it, or a notification left from it,
// reaches nothing. 2,048 generations keep every id below 2^31.
constexpr uint32_t WNET_TCP_ID_GENERATION = 1u << 20;

namespace WNET_NETWORK {

// The library's own event record: the public record, the buffer that owns
// the data bytes (released when the event is freed) and a link.
struct WNET_EVENT2 : WNET_EVENT {
    ZARIVUVE::WBuffer* pBuffer;
    WNET_EVENT2* pNext;
};

// Readiness bits a socket asks its worker to watch.
constexpr int WSOCK_EVENT_READ = 1;
constexpr int WSOCK_EVENT_WRITE = 2;
constexpr int WSOCK_EVENT_ACCEPT = 8;
constexpr int WSOCK_EVENT_CONNECT = 16;
constexpr int WSOCK_EVENT_CLOSE = 32;

// Sockets per worker thread.
constexpr uint32_t kSocksPerWorker = 63;

// The table slot of a socket id of a manager whose ids start at `baseId`, whatever its generation.
inline uint32_t IdSlot(uint32_t baseId, uint32_t id) {
    return (id - baseId) % WNET_TCP_ID_GENERATION;
}

}  // namespace WNET_NETWORK
