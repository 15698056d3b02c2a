/*
 * Puts a component face on the WNET_* functions: a caller finds the service by interface id, and a
 * socket, proxy or ping call on it becomes one library call with the same arguments and the
 * library's own answer. InitNetwork differs, since it narrows the library's result to a bool.
 * Sockets, listens and events are named by ids and pointers that the library gives out, so an id
 * obtained through one instance means the same through another. InitNetwork has to come before the
 * socket calls.
 */
#include "framecore/wnetwork/CFWNetwork.h"

#include "framecore/wnetwork/WNetwork.h"

// Construction hands the component name, the outer object and the factory to the base and does no
// more. The library stays as it was until InitNetwork is called.
CFWNetwork::CFWNetwork(IUnknown* outer, IComponentFactory* factory)
    : FRAMEWORKSDK::CFrameUnknown("WNetwork", outer, factory) {}

// Does not touch the library: WNET_Release runs when ReleaseNetwork is called, not when the object
// goes away.
CFWNetwork::~CFWNetwork() = default;

HRESULT CFWNetwork::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    // The cast picks the IWNetwork part of an object with two bases. Without it the pointer stored
    // in out could be the address of the other base, and calls through it would use the wrong
    // method table.
    if (iid == IID_IWNetwork) return GetComponentInterface(static_cast<IWNetwork*>(this), out);
    return FRAMEWORKSDK::CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CFWNetwork::InitNetwork(signed char tcp, signed char udp, uint32_t maxTcp, uint32_t maxUdp,
                             char const* logPath) {
    // The failure code is not passed on: -1 and 5 both become false, so the caller learns that the
    // start failed but not why.
    return WNET_Init(tcp, udp, maxTcp, maxUdp, logPath) == 0;
}

int CFWNetwork::ReleaseNetwork() {
    return WNET_Release();
}

int CFWNetwork::SetProxy(WNET_PROXY* proxy) {
    return WNET_SetProxy(proxy);
}
int CFWNetwork::TestProxy(WNET_PROXY* proxy, char* host, uint16_t port) {
    return WNET_TestProxy(proxy, host, port);
}
uint32_t CFWNetwork::TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) {
    return WNET_TCP_AddListen(ip, port, notify);
}
int CFWNetwork::TCP_RemoveListen(uint32_t listenId) {
    return WNET_TCP_RemoveListen(listenId);
}
uint32_t CFWNetwork::TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                                 uint64_t user) {
    return WNET_TCP_Connect(ip, port, timeoutMs, notify, user);
}
int CFWNetwork::TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    return WNET_TCP_SetNotify(id, notify);
}
int CFWNetwork::TCP_PauseRead(uint32_t id, signed char pause) {
    return WNET_TCP_PauseRead(id, pause);
}
int CFWNetwork::TCP_SetUserData(uint32_t id, uint64_t user) {
    return WNET_TCP_SetUserData(id, user);
}
int CFWNetwork::TCP_Send(uint32_t id, char* data, int length) {
    return WNET_TCP_Send(id, data, length);
}
// Passes the event out by pointer without copying or freeing it. Whoever pulls it gives it back
// through TCP_FreeMsg.
WNET_EVENT* CFWNetwork::TCP_PopupMsg(uint32_t id, uint32_t wait) {
    return WNET_TCP_PopupMsg(id, wait);
}
int CFWNetwork::TCP_FreeMsg(uint32_t id, WNET_EVENT* event) {
    return WNET_TCP_FreeMsg(id, event);
}
int CFWNetwork::TCP_SetParam(uint32_t id, int code, void* value, int* size) {
    return WNET_TCP_SetParam(id, code, value, size);
}
int CFWNetwork::TCP_GetParam(uint32_t id, int code, void* value, int* size) {
    return WNET_TCP_GetParam(id, code, value, size);
}
int CFWNetwork::TCP_Close(uint32_t id) {
    return WNET_TCP_Close(id);
}
uint32_t CFWNetwork::UDP_Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) {
    return WNET_UDP_Create(ip, port, notify, user);
}
int CFWNetwork::UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) {
    return WNET_UDP_SetNotify(id, notify);
}
int CFWNetwork::UDP_SetUserData(uint32_t id, uint64_t user) {
    return WNET_UDP_SetUserData(id, user);
}
int CFWNetwork::UDP_JoinGroup(uint32_t id, uint32_t group) {
    return WNET_UDP_JoinGroup(id, group);
}
int CFWNetwork::UDP_LeaveGroup(uint32_t id, uint32_t group) {
    return WNET_UDP_LeaveGroup(id, group);
}
int CFWNetwork::UDP_Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) {
    return WNET_UDP_Send(id, data, length, ip, port);
}
WNET_EVENT* CFWNetwork::UDP_PopupMsg(uint32_t id, uint32_t wait) {
    return WNET_UDP_PopupMsg(id, wait);
}
int CFWNetwork::UDP_FreeMsg(uint32_t id, WNET_EVENT* event) {
    return WNET_UDP_FreeMsg(id, event);
}
int CFWNetwork::UDP_SetParam(uint32_t id, int code, void* value, int* size) {
    return WNET_UDP_SetParam(id, code, value, size);
}
int CFWNetwork::UDP_GetParam(uint32_t id, int code, void* value, int* size) {
    return WNET_UDP_GetParam(id, code, value, size);
}
int CFWNetwork::UDP_Close(uint32_t id) {
    return WNET_UDP_Close(id);
}
int CFWNetwork::Ping(uint32_t ip, WBASE_NOTIFY* notify) {
    return WNET_Ping(ip, notify);
}
// The int is the library's status. The three times come back through the pointers, which go to the
// library as they are.
int CFWNetwork::GetPingResult(uint32_t ip, uint32_t* minMs, uint32_t* maxMs, uint32_t* avgMs) {
    return WNET_GetPingResult(ip, minMs, maxMs, avgMs);
}
int CFWNetwork::RemovePing(uint32_t ip, WBASE_NOTIFY* notify) {
    return WNET_RemovePing(ip, notify);
}
WNET_EVENT* CFWNetwork::TCP_AllocMsg() {
    return WNET_TCP_AllocMsg();
}
WNET_EVENT* CFWNetwork::UDP_AllocMsg() {
    return WNET_UDP_AllocMsg();
}
int CFWNetwork::GetProxy(WNET_PROXY* out) {
    return WNET_GetProxy(out);
}
