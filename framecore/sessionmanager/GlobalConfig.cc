/*
 * Implements a session's event ring and the shared object that holds the framework services and
 * recycles event records. Init gathers three interface references and wires the writer and
 * selector to them; Release undoes this and also serves Init's failure path and the destructor.
 * Records start in AllocEvent and end in FreeEvent, which can return a network event only while
 * the network reference is held.
 */
#include "framecore/sessionmanager/GlobalConfig.h"

#include <cstring>

#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/sessionmanager/SessionLog.h"

namespace WSESSION {

bool CSessionQueue::Push(SESSION_EVENT2* e, uint32_t* count) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    // A refused event is not stored, so it stays with the caller to free.
    if (m_bClosed || m_dwCount >= kCapacity) {
        if (count) *count = m_dwCount;
        return false;
    }
    // The tail is derived from head and count: with head 998 and 3 events held, the new one goes
    // to slot 1001 % 1000 = 1.
    m_Ring[(m_dwHead + m_dwCount) % kCapacity] = e;
    ++m_dwCount;
    if (count) *count = m_dwCount;
    return true;
}

SESSION_EVENT2* CSessionQueue::Pop(uint32_t* count) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    if (m_bClosed || m_dwCount == 0) {
        if (count) *count = 0;
        return nullptr;
    }
    SESSION_EVENT2* e = m_Ring[m_dwHead];
    m_Ring[m_dwHead] = nullptr;
    m_dwHead = (m_dwHead + 1) % kCapacity;
    --m_dwCount;
    if (count) *count = m_dwCount;
    return e;
}

uint32_t CSessionQueue::Count() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    return m_dwCount;
}

void CSessionQueue::Open(uint16_t owner) {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    m_bClosed = false;
    m_dwHead = 0;
    m_dwCount = 0;
    m_wOwner = owner;
    m_bReadPaused.store(false);
}

std::vector<SESSION_EVENT2*> CSessionQueue::Close() {
    ZARIVUVE::WAutoLock lock(&m_Lock);
    std::vector<SESSION_EVENT2*> left;
    // Drains from the head, so the caller receives the events oldest first and has to free them.
    while (m_dwCount > 0) {
        left.push_back(m_Ring[m_dwHead]);
        m_Ring[m_dwHead] = nullptr;
        m_dwHead = (m_dwHead + 1) % kCapacity;
        --m_dwCount;
    }
    m_bClosed = true;
    m_bReadPaused.store(false);
    return left;
}

CGlobalConfig::~CGlobalConfig() {
    Release();
}

HRESULT CGlobalConfig::Init(IComponentFactory* factory) {
    if (!factory) return E_POINTER;
    // Drops references from an earlier Init, which the queries below would otherwise overwrite and
    // leak.
    Release();
    HRESULT hr = factory->QueryInterface(IID_IWNetwork, reinterpret_cast<void**>(&m_pNetwork));
    if (SUCCEEDED(hr))
        hr = factory->QueryInterface(IID_ITimerAllocator, reinterpret_cast<void**>(&m_pTimerAllocator));
    if (SUCCEEDED(hr))
        hr = factory->QueryInterface(IID_IMemoryAllocator, reinterpret_cast<void**>(&m_pMemoryAllocator));
    if (FAILED(hr) || !m_pNetwork || !m_pTimerAllocator || !m_pMemoryAllocator) {
        Release();
        // A query that succeeds but yields a null pointer is reported as E_POINTER.
        return FAILED(hr) ? hr : E_POINTER;
    }
    m_MsgWriter.Init(m_pNetwork, m_pMemoryAllocator);
    m_ServerSelector.Init(m_pNetwork, &m_MsgWriter, &m_MsgAllocator);
    return S_OK;
}

void CGlobalConfig::Release() {
    // The selector and writer were given these interfaces in Init, so they let go before the
    // references are released.
    m_ServerSelector.Release();
    m_MsgWriter.Release();
    if (m_pTimerAllocator) m_pTimerAllocator->Release();
    if (m_pMemoryAllocator) m_pMemoryAllocator->Release();
    if (m_pNetwork) m_pNetwork->Release();
    m_pTimerAllocator = nullptr;
    m_pMemoryAllocator = nullptr;
    m_pNetwork = nullptr;
}

SESSION_EVENT2* CGlobalConfig::AllocEvent() {
    SESSION_EVENT2* e = m_EventAllocator.Alloc();
    if (e) std::memset(static_cast<void*>(e), 0, sizeof *e);
    return e;
}

void CGlobalConfig::FreeEvent(SESSION_EVENT2* event) {
    if (!event) return;
    if (event->pBuffer) event->pBuffer->Release();
    // The network event belongs to the network library and goes back through the call matching its
    // transport, with the socket it came from.
    if (event->pNetEvent) {
        if (m_pNetwork) {
            if (event->dwTcp)
                m_pNetwork->TCP_FreeMsg(event->dwSock, event->pNetEvent);
            else
                m_pNetwork->UDP_FreeMsg(event->dwSock, event->pNetEvent);
        } else {
            SessionLog("FreeEvent after stop,network event not returned,sessionid = %d.\n",
                       event->wSessionID);
        }
    }
    event->pBuffer = nullptr;
    event->pNetEvent = nullptr;
    m_EventAllocator.Free(event);
}

}  // namespace WSESSION
