// What the session manager shares with its sessions, connectors and server
// selector: the framework services, the packet writer, the selector, and the
// pools of event records and thread messages. Also the per-session event
// queue and the manager's own event record.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "framecore/framework/TimerAllocator.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/sessionmanager/MsgWriter.h"
#include "framecore/sessionmanager/ServerSelector.h"
#include "framecore/wnetwork/IWNetwork.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WLock.h"

// The manager's event record: what the client sees, then what it takes to
// free it. A data event holds exactly one of the two holders.
struct SESSION_EVENT2 : SESSION_EVENT {
    uint32_t dwSock;
    uint32_t dwTcp;         // 1 TCP, 0 UDP
    WNET_EVENT* pNetEvent;  // returned to the network library when freed
    IWBuffer* pBuffer;      // released when freed
};

namespace WSESSION {

// A session's bounded event queue. Pushing and popping never wait; a closed
// queue refuses pushes until it is opened again for its next session.
class CSessionQueue {
public:
    static constexpr uint32_t kCapacity = 1000;
    // Reading of a TCP session pauses at 60 % and resumes below 20 %.
    static constexpr uint32_t kPauseCount = kCapacity * 6 / 10;
    static constexpr uint32_t kResumeCount = kCapacity * 2 / 10;

    CSessionQueue() : m_Ring(kCapacity, nullptr) {}

    // False when closed or full; `count` receives the new count.
    bool Push(SESSION_EVENT2* e, uint32_t* count);
    // Null when empty or closed; `count` receives the number left.
    SESSION_EVENT2* Pop(uint32_t* count);
    uint32_t Count();
    void Open(uint16_t owner);
    // Marks the queue closed and hands back what it held.
    std::vector<SESSION_EVENT2*> Close();

    uint16_t GetOwner() const { return m_wOwner; }
    std::atomic<bool> m_bReadPaused{false};
    // The owner's user values as they are now, written into each event as it is pulled; kept here so
    // that pulling never waits for the manager's session lock. 0 once the session has left.
    std::atomic<uint64_t> m_qwUserData1{0};
    std::atomic<uint64_t> m_qwUserData2{0};

private:
    ZARIVUVE::WLock m_Lock;
    std::vector<SESSION_EVENT2*> m_Ring;
    uint32_t m_dwHead = 0;
    uint32_t m_dwCount = 0;
    bool m_bClosed = true;
    uint16_t m_wOwner = 0;
};

class CGlobalConfig {
public:
    CGlobalConfig() = default;
    ~CGlobalConfig();
    CGlobalConfig(const CGlobalConfig&) = delete;
    CGlobalConfig& operator=(const CGlobalConfig&) = delete;

    // Queries the network, the timer service and the memory allocator from
    // the factory and binds the writer and the selector. E_POINTER without a
    // factory; the first failing query's result otherwise.
    HRESULT Init(IComponentFactory* factory);
    void Release();

    // A zeroed record from the pool, or null.
    SESSION_EVENT2* AllocEvent();
    // Releases the data buffer, returns the network event and the record.
    void FreeEvent(SESSION_EVENT2* event);

    IWNetwork* m_pNetwork = nullptr;
    ITimerAllocator* m_pTimerAllocator = nullptr;
    IMemoryAllocator* m_pMemoryAllocator = nullptr;
    // The pools come before their users so that they outlive them.
    ZARIVUVE::WElementAllocator<SESSION_EVENT2> m_EventAllocator{10};
    ZARIVUVE::WElementAllocator<WBASE_MSG> m_MsgAllocator{10};
    CMsgWriter m_MsgWriter;
    CServerSelector m_ServerSelector;
    // The manager's session lock: connector threads take it (giving way to a
    // stop request) before they call back into their session.
    ZARIVUVE::WLock* m_pSessionLock = nullptr;
    // Held around every notification of a session's client, and taken under the session lock: a
    // chunk's data notes delivered after that lock still reach the client before any later
    // event's, and a client target replaced or cleared is never called afterwards.
    ZARIVUVE::WLock* m_pNotifyLock = nullptr;
};

}  // namespace WSESSION
