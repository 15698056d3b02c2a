// Raw applications: traffic on the session listens that is not session
// traffic, handed by prefix to the client that registered it. A TCP
// connection, once matched, belongs to its application: its later events go
// to the application's own working thread.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/WorkingThread.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "framecore/zarivuve/WLock.h"

namespace WSESSION {

// Raw application ids lie above every 16-bit session id, so that a socket's
// user value tells a raw connection from a session's.
constexpr uint32_t kFirstRawAppID = 0x10000;

class RawApplication final : public INetworkMsgCallback {
public:
    static constexpr uint32_t kMaxEvents = 5000;
    static constexpr uint32_t kResumeEvents = 2500;
    // Adopted connections kept before those already closed are looked for.
    static constexpr size_t kPruneAdoptedAt = 64;

    RawApplication(SESSIONRAWAPP const& app, WBASE_NOTIFY const& notify, uint32_t id, IWNetwork* network);
    ~RawApplication();
    bool Start();

    int OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) override;
    int OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free) override;

    bool Matches(uint8_t const* data, uint32_t len) const;
    bool TakesTcp() const { return m_App.bTcp != 0; }
    bool TakesUdp() const { return m_App.bUdp != 0; }
    uint32_t GetID() const { return m_dwID; }
    // Hands a TCP connection over: its events now reach this application, and it is closed when
    // the application goes unless its close came first.
    void Adopt(uint32_t sock);
    WNET_EVENT* PopEvent();
    uint32_t GetCount();

private:
    // Queues the event and tells the client; false when it was dropped.
    bool Queue(WNET_EVENT* event, bool udp);

    SESSIONRAWAPP m_App;
    WBASE_NOTIFY m_Notify;
    uint32_t m_dwID;
    ZARIVUVE::WLock m_Lock;
    std::deque<WNET_EVENT*> m_Events;
    bool m_bPaused = false;
    // Connections adopted and not seen closed (some the client closed itself: their ids name
    // nothing any more).
    std::set<uint32_t> m_Adopted;
    CWorkingThread m_Thread;
    IWNetwork* m_pNetwork;
};

class CRawAppManager {
public:
    bool Init(IWNetwork* network);
    // 0 for a null argument or a prefix over 32 bytes.
    uint32_t RegisterRawApplication(SESSIONRAWAPP* app, WBASE_NOTIFY* notify);
    HRESULT UnRegisterRawApplication(uint32_t id);
    WNET_EVENT* GetRawEvent(uint32_t id);
    HRESULT FreeRawEvent(uint32_t id, WNET_EVENT* event);
    // True when a raw application took the event (it is then that
    // application's until freed, unless `free` stays set).
    bool OnUdpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free);
    bool OnTcpNetworkMsg(uint32_t sock, WNET_EVENT* event, int8_t& free);
    void Release();

private:
    uint32_t m_dwUdpTakers = 0;
    uint32_t m_dwTcpTakers = 0;
    IWNetwork* m_pNetwork = nullptr;
    std::map<uint32_t, std::unique_ptr<RawApplication>> m_Apps;
    uint32_t m_dwNextID = kFirstRawAppID;
    ZARIVUVE::WLock m_Lock;
};

}  // namespace WSESSION
