// The public functions of the network library. Every socket is known by a
// small id; everything that happens on a socket is queued as an event that
// its owner pulls after a notification. Addresses are IPv4 values in network
// byte order, ports are in host byte order, addresses given as text must be
// dotted IPv4 text (no name resolution).
//
// Notification callbacks (kind-5 targets) run on the library's threads,
// often with a manager's or a worker's lock held: a callback may only hand
// the event on (post it, set a flag) and must not call back into the
// library.
#pragma once

#include <cstdint>

#include "framecore/wnetwork/WNetDefs.h"
#include "framecore/zarivuve/WNotify.h"

// Start and stop. A part that exists already is left as it is, so a second
// call only adds what is missing. Init and Release must not run while other
// calls are in progress.
int WNET_Init(signed char tcp, signed char udp, uint32_t maxTcp, uint32_t maxUdp, char const* logPath);
int WNET_Release();
int WNET_SetLogLevel(int level);

// Proxy setting, read by every later TCP connect and UDP creation.
int WNET_SetProxy(WNET_PROXY* proxy);
int WNET_GetProxy(WNET_PROXY* out);
int WNET_TestProxy(WNET_PROXY* proxy, char* host, uint16_t port);

// TCP. Listen ids are 1-63, socket ids 256 and up.
uint32_t WNET_TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify);
int WNET_TCP_RemoveListen(uint32_t listenId);
// timeoutMs 0: asynchronous (WNET_EVENT_CONNECTED or WNET_EVENT_CONNECT_FAILED
// follows); 0xFFFFFFFF: blocking; otherwise synchronous within that limit.
uint32_t WNET_TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                          uint64_t user);
int WNET_TCP_SetUserData(uint32_t id, uint64_t user);
int WNET_TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify);
int WNET_TCP_PauseRead(uint32_t id, signed char pause);
int WNET_TCP_Send(uint32_t id, char* data, int length);
// Never blocks: null when nothing is queued or the id is unknown.
WNET_EVENT* WNET_TCP_PopupMsg(uint32_t id, uint32_t wait);
int WNET_TCP_FreeMsg(uint32_t id, WNET_EVENT* event);
WNET_EVENT* WNET_TCP_AllocMsg();
int WNET_TCP_SetParam(uint32_t id, int code, void* value, int* size);
int WNET_TCP_GetParam(uint32_t id, int code, void* value, int* size);
int WNET_TCP_Close(uint32_t id);

// UDP. Ids 1 up to the maximum UDP count.
uint32_t WNET_UDP_Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user);
int WNET_UDP_SetUserData(uint32_t id, uint64_t user);
int WNET_UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify);
int WNET_UDP_JoinGroup(uint32_t id, uint32_t group);
int WNET_UDP_LeaveGroup(uint32_t id, uint32_t group);
int WNET_UDP_Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port);
WNET_EVENT* WNET_UDP_PopupMsg(uint32_t id, uint32_t wait);
int WNET_UDP_FreeMsg(uint32_t id, WNET_EVENT* event);
WNET_EVENT* WNET_UDP_AllocMsg();
int WNET_UDP_SetParam(uint32_t id, int code, void* value, int* size);
int WNET_UDP_GetParam(uint32_t id, int code, void* value, int* size);
int WNET_UDP_Close(uint32_t id);

// ICMP echo ping; 17 when the service has no socket.
int WNET_Ping(uint32_t ip, WBASE_NOTIFY* notify);
int WNET_GetPingResult(uint32_t ip, uint32_t* minMs, uint32_t* maxMs, uint32_t* avgMs);
int WNET_RemovePing(uint32_t ip, WBASE_NOTIFY* notify);
