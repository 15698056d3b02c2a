// The session manager's interfaces and the records its clients see.
//
// A client passes a WBASE_NOTIFY when it creates a session or registers an
// application; the manager calls it once per queued event with the client's
// message id, wParam = event code and lParam = session id, on the thread that
// produced the event (the callback may only post or set a flag, and never
// calls the manager: it may run holding the manager's notify lock). The client
// then drains the session with GetEvent until it returns null and hands each
// record back with FreeEvent.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WNotify.h"

struct WNET_EVENT;

enum SESSIONTYPE : uint32_t {
    SESSIONTYPE_RELIABLE = 0,    // sequence numbers, acknowledgements, resending; TCP only
    SESSIONTYPE_UNRELIABLE = 1,  // neither; TCP or UDP
};

// Event codes of SESSION_EVENT.
constexpr uint32_t SESSION_EVENT_ACCEPTED = 0x1000;
constexpr uint32_t SESSION_EVENT_CREATED = 0x1001;
constexpr uint32_t SESSION_EVENT_CREATE_FAILED = 0x1002;
// The peer said goodbye, reconnection gave up, or an accepted session timed
// out. Never queued when the client itself closes the session.
constexpr uint32_t SESSION_EVENT_CLOSED = 0x1003;
constexpr uint32_t SESSION_EVENT_DATA = 0x1004;
// The connection broke: a created session now reconnects, an accepted one
// waits for its peer to reconnect.
constexpr uint32_t SESSION_EVENT_DISCONNECTED = 0x1005;
constexpr uint32_t SESSION_EVENT_RECONNECTED = 0x1006;
// Sending is possible again after Send answered 0x8000000A.
constexpr uint32_t SESSION_EVENT_WRITABLE = 0x1007;

// Session states as GetSessionInfo reports them.
constexpr uint32_t SESSION_STATE_CONNECTING = 0;
constexpr uint32_t SESSION_STATE_CONNECTED = 1;
constexpr uint32_t SESSION_STATE_DISCONNECTED = 2;
constexpr uint32_t SESSION_STATE_RECONNECTING = 3;
constexpr uint32_t SESSION_STATE_CLOSED = 4;

// Session parameters; values are 4-byte integers.
constexpr int SESSION_PARAM_SNDBUF = 0x1000;       // the socket's system send buffer
constexpr int SESSION_PARAM_SEND_BUFFER = 0x1001;  // the socket's send-queue limit
constexpr int SESSION_PARAM_MAX_UNACKED = 0x1002;  // unacknowledged bytes before Send blocks
constexpr int SESSION_PARAM_RCVBUF = 0x1005;       // the socket's system receive buffer
constexpr int SESSION_PARAM_RECV_BUFFER = 0x1006;  // the socket's receive-queue limit
constexpr int SESSION_PARAM_TIMEOUT = 0x1010;      // the receive timeout in ms
// Read only: the largest payload Send takes on this session (it depends on
// the session type and its transport).
constexpr int SESSION_PARAM_MAX_PAYLOAD = 0x1011;

// The largest payloads Send takes: a packet is at most 65,535 bytes with its
// header (7 bytes reliable, 5 unreliable). A datagram is further bounded by
// the network library's UDP limit.
constexpr uint32_t SESSION_MAX_RELIABLE_PAYLOAD = 65535 - 7;
constexpr uint32_t SESSION_MAX_UNRELIABLE_PAYLOAD = 65535 - 5;

// Transport values of address-link entries; a mask is their sum.
constexpr uint8_t SESSION_TRANSPORT_TCP = 1;
constexpr uint8_t SESSION_TRANSPORT_UDP = 2;
constexpr uint8_t SESSION_TRANSPORT_HTTP = 4;

// What a client gets from GetEvent. Clients must not write to it and hand it
// back with FreeEvent; the data stays valid until then.
struct SESSION_EVENT {
    uint32_t dwEvent;  // SESSION_EVENT_*
    uint16_t wSessionID;
    uint8_t* pData;  // data events: the payload
    uint32_t dwLength;
    uint64_t qwUserData1;  // the session's user values when the event was handed out
    uint64_t qwUserData2;
};

struct SESSIONINFO {
    uint32_t dwSessionType;
    uint32_t dwTcp;      // 1 TCP, 0 UDP
    uint32_t dwLocalIP;  // network byte order
    uint16_t wLocalPort;
    uint32_t dwRemoteIP;
    uint16_t wRemotePort;
    uint32_t dwState;  // SESSION_STATE_*
};

// One entry of a ranked address link.
struct SESSIONSRVADDRITEM {
    uint32_t dwIP;  // network byte order
    uint16_t wPort;
    uint8_t bTransport;  // SESSION_TRANSPORT_*
    uint8_t bFlag;       // always 0
};

// A raw application: TCP connections or UDP datagrams on the session listens
// whose data begin with the prefix are handed to it as network events.
struct SESSIONRAWAPP {
    uint8_t abPrefix[32];
    uint32_t dwPrefixLen;  // at most 32
    uint8_t bCompare;      // nonzero: bytes must be equal; 0: case-insensitive text
    uint8_t bTcp;          // take TCP connections
    uint8_t bUdp;          // take UDP datagrams
};

// The first version of the interface (file transfer and the sharing viewer).
class ISessionManager : public IUnknown {
public:
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    // AddUdpListen2 / AddTcpListen2 with flag 1.
    virtual uint32_t AddUdpListen(uint32_t ip, uint16_t port) = 0;
    virtual HRESULT RemoveUdpListen(uint32_t listenId) = 0;
    virtual uint32_t AddTcpListen(uint32_t ip, uint16_t port) = 0;
    virtual HRESULT RemoveTcpListen(uint32_t listenId) = 0;
    virtual HRESULT GetAddrLink(char* buffer, uint32_t* length, int8_t tcp, int8_t udp) = 0;
    virtual HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) = 0;
    virtual HRESULT UnRegisterApplication(uint16_t appId) = 0;
    virtual uint16_t CreateSession(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                   WBASE_NOTIFY* notify) = 0;
    virtual HRESULT Send(uint16_t sessionId, uint8_t* data, uint32_t len) = 0;
    virtual HRESULT GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) = 0;
    virtual HRESULT SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT SetUserData(uint16_t sessionId, uint64_t value1, uint64_t value2) = 0;
    virtual SESSION_EVENT* GetEvent(uint16_t sessionId) = 0;
    virtual HRESULT FreeEvent(uint16_t sessionId, SESSION_EVENT* event) = 0;
    virtual HRESULT SetSessionTimeout(uint16_t sessionId, uint32_t ms) = 0;
    virtual HRESULT CloseSession(uint16_t sessionId) = 0;

protected:
    ~ISessionManager() = default;
};

// The interface every subsystem uses.
class ISessionManager2 : public IUnknown {
public:
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    // Listen ids, 0 on failure (also before Start).
    virtual uint32_t AddUdpListen2(uint32_t ip, uint16_t port, int8_t flag) = 0;
    virtual HRESULT RemoveUdpListen(uint32_t listenId) = 0;
    virtual uint32_t AddTcpListen2(uint32_t ip, uint16_t port, int8_t flag) = 0;
    virtual HRESULT RemoveTcpListen(uint32_t listenId) = 0;
    virtual HRESULT GetAddrLink(char* buffer, uint32_t* length, int8_t tcp, int8_t udp) = 0;
    virtual HRESULT RegisterApplication(uint16_t appId, WBASE_NOTIFY* notify, uint8_t securityType) = 0;
    virtual HRESULT UnRegisterApplication(uint16_t appId) = 0;
    virtual uint32_t RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT UnRegisterRawApplication(uint32_t id) = 0;
    virtual WNET_EVENT* GetRawEvent(uint32_t id) = 0;
    virtual HRESULT FreeRawEvent(uint32_t id, WNET_EVENT* event) = 0;
    // The session id, 0 on failure; the session reports 0x1001 or 0x1002.
    virtual uint16_t CreateSession(char const* addrLink, SESSIONTYPE type, uint16_t dstAppId,
                                   WBASE_NOTIFY* notify) = 0;
    // 0 sent or buffered; 0x8000000A busy (wait for 0x1007); 0x80070057 too
    // long; 0x8007000E no buffer; 0x80070006 no socket (unreliable);
    // 0x80004005 unknown session, wrong state or another failure.
    virtual HRESULT Send(uint16_t sessionId, uint8_t* data, uint32_t len) = 0;
    virtual HRESULT GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) = 0;
    virtual HRESULT SetSessionNotify(uint16_t sessionId, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT SetUserData(uint16_t sessionId, uint64_t value1, uint64_t value2) = 0;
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
    // The number of entries written to a new array in *out (free it with
    // FreeSrvAddrItem), 0 when the link has no usable entry.
    virtual uint32_t ParseAndSortAddrLink(char const* addrLink, uint32_t transports, uint32_t order,
                                          void* context, SESSIONSRVADDRITEM** out) = 0;
    virtual HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM* items) = 0;

protected:
    ~ISessionManager2() = default;
};
