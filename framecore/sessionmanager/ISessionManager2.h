// The session manager's client interface: sessions to servers named by 16-bit
// ids, their events pulled by the client after a notification, and the
// listens and application registrations of the accepting side.
//
// How a client learns of events: the WBASE_NOTIFY given to CreateSession, to
// RegisterApplication (accepted sessions) or to SetSessionNotify is called
// once for every event queued on a session, on the thread that produced it,
// with the client's message id, wParam = event code and lParam = session id.
// The client then calls GetEvent(sessionId) until it returns null and hands
// every record back with FreeEvent. Data pointers stay valid until FreeEvent.
#pragma once

#include <cstdint>

#include "framecore/zarivuve/WBaseDefs.h"
#include "framecore/zarivuve/WNotify.h"

#if __has_include("framecore/frameworksdk/FrameUnknown.h")
#include "framecore/frameworksdk/FrameUnknown.h"
#else
#include "framecore/zarivuve/WGuid.h"
// The component model's unknown interface, until the component framework is
// in this tree; it has the same three operations in the same slots.
class IUnknown {
public:
    virtual HRESULT QueryInterface(GUID const& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};
#endif

struct WNET_EVENT;
class IWBuffer;

// A reliable session has sequence numbers, acknowledgements and resending
// after reconnection (TCP only); an unreliable one has none of them.
enum SESSIONTYPE : uint32_t {
    SESSIONTYPE_RELIABLE = 0,
    SESSIONTYPE_UNRELIABLE = 1,
};

// Event codes of SESSION_EVENT::dwEventCode.
constexpr uint32_t SESSION_EVENT_ACCEPTED = 0x1000;
constexpr uint32_t SESSION_EVENT_CREATED = 0x1001;
constexpr uint32_t SESSION_EVENT_CREATE_FAILED = 0x1002;
constexpr uint32_t SESSION_EVENT_CLOSED = 0x1003;
constexpr uint32_t SESSION_EVENT_DATA = 0x1004;
// The connection broke: a created session now reconnects, an accepted one
// waits for its peer to reconnect.
constexpr uint32_t SESSION_EVENT_DISCONNECTED = 0x1005;
constexpr uint32_t SESSION_EVENT_RECONNECTED = 0x1006;
// Sending is possible again after Send answered SESSION_E_BUSY.
constexpr uint32_t SESSION_EVENT_WRITABLE = 0x1007;

// Send's answer when the caller must wait for SESSION_EVENT_WRITABLE.
constexpr HRESULT SESSION_E_BUSY = static_cast<HRESULT>(0x8000000Au);

// Session parameters (SetSessionParam / GetSessionParam; 4-byte values).
constexpr int SESSION_PARAM_SNDBUF = 0x1000;
constexpr int SESSION_PARAM_SEND_BUFFER = 0x1001;
constexpr int SESSION_PARAM_MAX_UNACKED = 0x1002;
constexpr int SESSION_PARAM_RCVBUF = 0x1005;
constexpr int SESSION_PARAM_RECV_BUFFER = 0x1006;
constexpr int SESSION_PARAM_TIMEOUT = 0x1010;

// Session states of SESSIONINFO::dwState.
constexpr uint32_t SESSION_STATE_CONNECTING = 0;
constexpr uint32_t SESSION_STATE_CONNECTED = 1;
constexpr uint32_t SESSION_STATE_DISCONNECTED = 2;
constexpr uint32_t SESSION_STATE_RECONNECTING = 3;
constexpr uint32_t SESSION_STATE_CLOSED = 4;

// What GetEvent hands out. Clients only read it and give it back with
// FreeEvent.
struct SESSION_EVENT {
    uint32_t dwEventCode;
    uint16_t wSessionID;
    uint8_t* pData;  // data events: the payload
    uint32_t dwDataLen;
    uint64_t dwUserData1;  // the session's user values when it was handed out
    uint64_t dwUserData2;
};

// The manager's own record; clients never see past SESSION_EVENT. A data
// event holds exactly one of the two holders.
struct SESSION_EVENT2 : SESSION_EVENT {
    uint32_t dwSock;
    uint32_t bTcp;          // 1 TCP, 0 UDP
    WNET_EVENT* pNetEvent;  // returned to the network library on free
    IWBuffer* pBuffer;      // released on free
};

// Addresses as the network library gives them: IPv4 in network byte order,
// ports in host byte order.
struct SESSIONINFO {
    uint32_t dwSessionType;
    uint32_t bTcp;  // 1 TCP, 0 UDP
    uint32_t dwLocalIP;
    uint16_t wLocalPort;
    uint32_t dwRemoteIP;
    uint16_t wRemotePort;
    uint32_t dwState;  // SESSION_STATE_*
};

// Registration of a raw application: connections and datagrams whose first
// bytes match the prefix go to it instead of the session protocol.
struct SESSIONRAWAPP {
    uint8_t Prefix[32];
    uint32_t dwPrefixLen;  // at most 32
    uint8_t bCompareMode;  // non-zero: bytes equal; 0: text compared without case
    uint8_t bTcp;          // takes TCP connections
    uint8_t bUdp;          // takes UDP datagrams
};

// One ranked server of ParseAndSortAddrLink.
struct SESSIONSRVADDRITEM {
    uint32_t dwIP;
    uint16_t wPort;
    uint8_t bTransport;
    uint8_t bFlag;  // always 0
};

class ISessionManager2 : public IUnknown {
public:
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    // Listen id, 0 on failure.
    virtual uint32_t AddUdpListen2(uint32_t ip, uint16_t port, int8_t flag) = 0;
    virtual HRESULT RemoveUdpListen(uint32_t listenId) = 0;
    virtual uint32_t AddTcpListen2(uint32_t ip, uint16_t port, int8_t flag) = 0;
    virtual HRESULT RemoveTcpListen(uint32_t listenId) = 0;
    virtual HRESULT GetAddrLink(char* buffer, uint32_t* length, int8_t a, int8_t b) = 0;
    virtual HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) = 0;
    virtual HRESULT UnRegisterApplication(uint16_t appId) = 0;
    // Raw application id, 0 on failure.
    virtual uint32_t RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT UnRegisterRawApplication(uint32_t id) = 0;
    virtual WNET_EVENT* GetRawEvent(uint32_t id) = 0;
    virtual HRESULT FreeRawEvent(uint32_t id, WNET_EVENT* event) = 0;
    // Session id, 0 on failure; the session reports created or create failed
    // later.
    virtual uint16_t CreateSession(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                   WBASE_NOTIFY* notify) = 0;
    virtual HRESULT Send(uint16_t sessionId, uint8_t* data, uint32_t len) = 0;
    virtual HRESULT GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) = 0;
    virtual HRESULT SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT SetUserData(uint16_t sessionId, uint64_t value1, uint64_t value2) = 0;
    // The oldest queued event of the session, or null.
    virtual SESSION_EVENT* GetEvent(uint16_t sessionId) = 0;
    virtual HRESULT FreeEvent(uint16_t sessionId, SESSION_EVENT* event) = 0;
    virtual HRESULT SetSessionTimeout(uint16_t sessionId, uint32_t ms) = 0;
    virtual HRESULT SetSessionParam(uint16_t sessionId, int param, char const* value, int size) = 0;
    virtual HRESULT GetSessionParam(uint16_t sessionId, int param, char* value, int* size) = 0;
    virtual HRESULT CloseSession(uint16_t sessionId) = 0;
    virtual HRESULT SetPreferAddr(uint32_t ip) = 0;
    virtual uint16_t CreateSession2(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                    WBASE_NOTIFY* notify, uint32_t udpListenId) = 0;
    virtual uint16_t CreateSession3(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                    WBASE_NOTIFY* notify, uint32_t udpListenId, int8_t shareTcp) = 0;
    // Number of items stored in *out (free them with FreeSrvAddrItem).
    // Transports: 1 TCP, 2 UDP, 4 HTTP; order 2 puts UDP first.
    virtual uint32_t ParseAndSortAddrLink(char const* addrLink, uint32_t transports, uint32_t order,
                                          void* context, SESSIONSRVADDRITEM** out) = 0;
    virtual HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM* items) = 0;

protected:
    ~ISessionManager2() = default;
};
