// The framework's network service. It holds no state: everything is in the
// network library, which InitNetwork starts and ReleaseNetwork releases.
#pragma once

#include "framecore/wnetwork/IWNetwork.h"

// Joins the public interface to the framework's component base. The interface methods are marked
// override, so a signature changed in IWNetwork but not here fails to compile instead of leaving a
// method that callers never reach.
class CFWNetwork : public IWNetwork, public FRAMEWORKSDK::CFrameUnknown {
public:
    // Aggregated under the framework object (`outer`), or standing alone
    // when `outer` is null.
    CFWNetwork(IUnknown* outer, IComponentFactory* factory);
    // The override compiles only while a base has a virtual destructor, so deleting the object
    // through that base runs this one too.
    ~CFWNetwork() override;

    // IWNetwork inherits the IUnknown methods without implementing them, and the class does not
    // write them out, so this line must stay for the class to be complete.
    FRAME_DECLARE_IUNKNOWN

    int SetProxy(WNET_PROXY* proxy) override;
    int TestProxy(WNET_PROXY* proxy, char* host, uint16_t port) override;
    uint32_t TCP_AddListen(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify) override;
    int TCP_RemoveListen(uint32_t listenId) override;
    uint32_t TCP_Connect(uint32_t ip, uint16_t port, uint32_t timeoutMs, WBASE_NOTIFY* notify,
                         uint64_t user) override;
    int TCP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) override;
    int TCP_PauseRead(uint32_t id, signed char pause) override;
    int TCP_SetUserData(uint32_t id, uint64_t user) override;
    int TCP_Send(uint32_t id, char* data, int length) override;
    // The event leaves the object as a bare pointer with no owner attached, so a caller must pair
    // the pull with TCP_FreeMsg.
    WNET_EVENT* TCP_PopupMsg(uint32_t id, uint32_t wait) override;
    int TCP_FreeMsg(uint32_t id, WNET_EVENT* event) override;
    int TCP_SetParam(uint32_t id, int code, void* value, int* size) override;
    int TCP_GetParam(uint32_t id, int code, void* value, int* size) override;
    int TCP_Close(uint32_t id) override;
    uint32_t UDP_Create(uint32_t ip, uint16_t port, WBASE_NOTIFY* notify, uint64_t user) override;
    int UDP_SetNotify(uint32_t id, WBASE_NOTIFY* notify) override;
    int UDP_SetUserData(uint32_t id, uint64_t user) override;
    int UDP_JoinGroup(uint32_t id, uint32_t group) override;
    int UDP_LeaveGroup(uint32_t id, uint32_t group) override;
    int UDP_Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) override;
    WNET_EVENT* UDP_PopupMsg(uint32_t id, uint32_t wait) override;
    int UDP_FreeMsg(uint32_t id, WNET_EVENT* event) override;
    int UDP_SetParam(uint32_t id, int code, void* value, int* size) override;
    int UDP_GetParam(uint32_t id, int code, void* value, int* size) override;
    int UDP_Close(uint32_t id) override;
    int Ping(uint32_t ip, WBASE_NOTIFY* notify) override;
    int GetPingResult(uint32_t ip, uint32_t* minMs, uint32_t* maxMs, uint32_t* avgMs) override;
    int RemovePing(uint32_t ip, WBASE_NOTIFY* notify) override;
    WNET_EVENT* TCP_AllocMsg() override;
    WNET_EVENT* UDP_AllocMsg() override;
    int GetProxy(WNET_PROXY* out) override;

    // Null out -> E_POINTER; IID_IWNetwork -> this object's IWNetwork.
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    // True when WNET_Init answered 0.
    bool InitNetwork(signed char tcp, signed char udp, uint32_t maxTcp, uint32_t maxUdp, char const* logPath);
    // Neither this nor InitNetwork is part of IWNetwork. Code that got the service through an
    // interface query can use the network but cannot start or release it; that takes a CFWNetwork
    // pointer.
    int ReleaseNetwork();
};
