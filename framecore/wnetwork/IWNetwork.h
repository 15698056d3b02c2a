// The network library as a framework service: every operation forwards to
// the WNET_* function of the same name and answers what it answers.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/wnetwork/WNetDefs.h"
#include "framecore/zarivuve/WNotify.h"

// Pure interface, reached by asking a component for IID_IWNetwork. Callers reach the methods by
// their position in the method table, so inserting or reordering them breaks callers that were not
// rebuilt along with the implementation.
class IWNetwork : public IUnknown {
public:
    virtual int SetProxy(WNET_PROXY* proxy) = 0;
    virtual int TestProxy(WNET_PROXY* proxy, char* host, uint16_t port) = 0;
    virtual uint32_t TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) = 0;
    virtual int TCP_RemoveListen(uint32_t listenId) = 0;
    virtual uint32_t TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                                 uint64_t user) = 0;
    virtual int TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) = 0;
    virtual int TCP_PauseRead(uint32_t id, signed char pause) = 0;
    virtual int TCP_SetUserData(uint32_t id, uint64_t user) = 0;
    virtual int TCP_Send(uint32_t id, char* data, int length) = 0;
    // Events are pulled by id and returned by pointer. TCP events go back through TCP_FreeMsg and
    // UDP events through UDP_FreeMsg, so the two families must not be mixed.
    virtual WNET_EVENT* TCP_PopupMsg(uint32_t id, uint32_t wait) = 0;
    virtual int TCP_FreeMsg(uint32_t id, WNET_EVENT* event) = 0;
    // The value is untyped, so code and *size must agree on what it points to. CListenManager, for
    // one, takes WNET_PARAM_ACCEPT_TIMEOUT only when *size is 4, for setting and getting alike.
    virtual int TCP_SetParam(uint32_t id, int code, void* value, int* size) = 0;
    virtual int TCP_GetParam(uint32_t id, int code, void* value, int* size) = 0;
    virtual int TCP_Close(uint32_t id) = 0;
    virtual uint32_t UDP_Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) = 0;
    virtual int UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) = 0;
    virtual int UDP_SetUserData(uint32_t id, uint64_t user) = 0;
    virtual int UDP_JoinGroup(uint32_t id, uint32_t group) = 0;
    virtual int UDP_LeaveGroup(uint32_t id, uint32_t group) = 0;
    virtual int UDP_Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) = 0;
    virtual WNET_EVENT* UDP_PopupMsg(uint32_t id, uint32_t wait) = 0;
    virtual int UDP_FreeMsg(uint32_t id, WNET_EVENT* event) = 0;
    virtual int UDP_SetParam(uint32_t id, int code, void* value, int* size) = 0;
    virtual int UDP_GetParam(uint32_t id, int code, void* value, int* size) = 0;
    virtual int UDP_Close(uint32_t id) = 0;
    virtual int Ping(uint32_t ip, WBASE_NOTIFY* notify) = 0;
    virtual int GetPingResult(uint32_t ip, uint32_t* minMs, uint32_t* maxMs, uint32_t* avgMs) = 0;
    virtual int RemovePing(uint32_t ip, WBASE_NOTIFY* notify) = 0;
    virtual WNET_EVENT* TCP_AllocMsg() = 0;
    virtual WNET_EVENT* UDP_AllocMsg() = 0;
    virtual int GetProxy(WNET_PROXY* out) = 0;

protected:
    // Protected, so a holder of an IWNetwork pointer cannot delete it. The holder lets go through
    // IUnknown's Release, which leaves the lifetime to the reference count.
    ~IWNetwork() = default;
};
