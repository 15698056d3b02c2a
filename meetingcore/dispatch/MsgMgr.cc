/*
 * Carries pooled message records from the posting thread to a receiving thread and broadcasts each
 * one there. MsgMgr::sendMsg hands its record to the main-thread bridge, which later calls
 * MsgMgr::handleMsg; MsgThread does the same with its own queue, semaphore and thread. In both,
 * the dispatch walks a snapshot of the receivers under the list's lock and checks each against the
 * live list before calling it. That lock must be re-entrant, because the check takes it again on
 * the same thread. A private thread is retired by a message to the main thread, where it is joined
 * and deleted.
 */
#include "meetingcore/dispatch/MsgMgr.h"

#include <algorithm>
#include <new>

#include "meetingcore/config/ConfigSupport.h"
#include "meetingcore/dispatch/MainThreadBridge.h"
#include "platform/runloop/MainThread.h"

using ZARIVUVE::WAutoLock;

namespace {

// Appends without clearing and takes no lock: the caller passes an empty destination and holds the
// lock of the source list.
void CopyHandlers(const MsgHandlerList& source, MsgHandlerList& destination) {
    for (MsgHandler* handler : source) destination.push_back(handler);
}

bool Contains(const MsgHandlerList& list, MsgHandler* handler) {
    return std::find(list.begin(), list.end(), handler) != list.end();
}

}  // namespace

// ---- MsgThread ----

MsgThread::MsgThread() = default;

// Stop must come before StopThread, since the body waits without a time limit and would not notice
// the join. Once it has ended, the records left in the queue go back to the pool.
MsgThread::~MsgThread() {
    Stop();
    StopThread();
    WAutoLock msgLock(&m_MsgLock);
    for (HandlerMsg* msg : m_lsPending) m_MsgPool.Free(msg);
    m_lsPending.clear();
    WAutoLock handlerLock(&m_HandlerLock);
    m_lsHandlers.clear();
}

void MsgThread::sendMsg(uint32_t msgId, uint64_t wParam, int64_t lParam, int64_t extra) {
    if (!IsStarted()) return;
    HandlerMsg* msg = m_MsgPool.Alloc();
    if (!msg) return;
    *msg = HandlerMsg{msgId, wParam, lParam, extra};
    {
        // The record is queued before the semaphore is released, so the wake-up finds it. The lock
        // covers only the list, so senders do not wait for a running receiver.
        WAutoLock lock(&m_MsgLock);
        m_lsPending.push_back(msg);
    }
    m_Semaphore.ReleaseSemaphore(1);
}

void MsgThread::addMsgHandler(MsgHandler* handler) {
    WAutoLock lock(&m_HandlerLock);
    m_lsHandlers.push_back(handler);
}

void MsgThread::removeMsgHandler(MsgHandler* handler) {
    WAutoLock lock(&m_HandlerLock);
    m_lsHandlers.remove(handler);
}

void MsgThread::Stop() {
    // The flag is set before the wake-up. In the other order the body could wake, still see false
    // and go back to waiting for good.
    m_bStopFlag.store(true);
    m_Semaphore.ReleaseSemaphore(1);
}

uint32_t MsgThread::ThreadProcEx() {
    for (;;) {
        m_Semaphore.WaitSemaphore(WAIT_INFINITE);
        if (m_bStopFlag.load()) return 0;
        // The semaphore counts at most 100 wake-ups, so one wake-up drains
        // everything pending: a burst of more than 100 messages must not
        // leave records behind until the next send.
        for (;;) {
            HandlerMsg* msg = nullptr;
            {
                WAutoLock lock(&m_MsgLock);
                // Surplus wake-ups end here. If 150 messages are queued before the thread runs,
                // the first wake-up drains them all, and the 99 counts left each find an empty
                // list.
                if (m_lsPending.empty()) break;
                msg = m_lsPending.front();
                m_lsPending.pop_front();
            }
            {
                // Held during the whole dispatch, so a removal from another thread returns only
                // when no receiver is running. A receiver added meanwhile is not in the snapshot
                // and first sees the next message.
                WAutoLock lock(&m_HandlerLock);
                MsgHandlerList snapshot;
                cloneMsgHandlerList(m_lsHandlers, snapshot);
                for (MsgHandler* handler : snapshot) {
                    if (!handlerIsValid(handler)) continue;
                    try {
                        handler->handleMsg(msg);
                    } catch (...) {
                        // A failing receiver must not end the thread.
                    }
                }
            }
            m_MsgPool.Free(msg);
            // Checked after each record, so Stop does not wait for a long queue to drain; the
            // destructor frees the rest.
            if (m_bStopFlag.load()) return 0;
        }
    }
}

void MsgThread::cloneMsgHandlerList(const MsgHandlerList& source, MsgHandlerList& destination) {
    CopyHandlers(source, destination);
}

bool MsgThread::handlerIsValid(MsgHandler* handler) {
    WAutoLock lock(&m_HandlerLock);
    return Contains(m_lsHandlers, handler);
}

// ---- MsgMgr ----

MsgMgr* MsgMgr::getInstance() {
    // Never destroyed: workers may still post while the process ends.
    static MsgMgr* instance = new MsgMgr();
    return instance;
}

// The pointer passes through void* and is taken as a MsgHandler* at the other end, so MsgHandler
// must remain the first base of MsgMgr.
MsgMgr::MsgMgr() : m_pUIWrap(new MsgCppToUIWrap(this)) {}

MsgMgr::~MsgMgr() {
    // The bridge goes first, so that no queued record reaches the pool after
    // it is gone.
    delete m_pUIWrap;
    m_pUIWrap = nullptr;
    WAutoLock lock(&m_Lock);
    for (auto& entry : m_mapThreads) delete entry.second;
    m_mapThreads.clear();
}

// Takes no manager lock, so destroyMsgThread can call it while holding m_Lock. The record belongs
// to the main loop once the bridge accepts it, and handleMsg returns it to the pool.
void MsgMgr::sendMsg(uint32_t msgId, uint64_t wParam, int64_t lParam, int64_t extra) {
    HandlerMsg* msg = m_MsgPool.Alloc();
    if (!msg) {
        confcfg::DesktopLog("MsgMgr::sendMsg: no message record, message %u dropped.\n", msgId);
        return;
    }
    *msg = HandlerMsg{msgId, wParam, lParam, extra};
    if (!m_pUIWrap->sendMsgToMainThread(msg)) {
        // The main loop has shut down: nothing will ever dispatch it.
        m_MsgPool.Free(msg);
    }
}

void MsgMgr::addMsgHandler(MsgHandler* handler) {
    WAutoLock lock(&m_Lock);
    m_lsHandlers.push_back(handler);
}

void MsgMgr::removeMsgHandler(MsgHandler* handler) {
    WAutoLock lock(&m_Lock);
    m_lsHandlers.remove(handler);
}

bool MsgMgr::handleMsg(void* p) {
    QV_ASSERT_MAIN_THREAD();
    HandlerMsg* msg = static_cast<HandlerMsg*>(p);
    if (!msg) return true;
    // Handled before m_Lock is taken: the delete joins the thread, and a receiver still finishing
    // there may need that lock.
    if (msg->message == MSGID_DELETE_MSGTHREAD) {
        // Private threads are deleted here, never on themselves.
        delete reinterpret_cast<MsgThread*>(msg->wParam);
        m_MsgPool.Free(msg);
        return true;
    }
    {
        WAutoLock lock(&m_Lock);
        // A receiver registered twice is in the snapshot twice and gets the message twice. If it
        // removes itself in the first call, the second is skipped, as removal takes every
        // occurrence.
        MsgHandlerList snapshot;
        cloneMsgHandlerList(m_lsHandlers, snapshot);
        for (MsgHandler* handler : snapshot) {
            // A handler removed by an earlier one of this dispatch is skipped.
            if (handlerIsValid(handler)) handler->handleMsg(msg);
        }
    }
    m_MsgPool.Free(msg);
    return true;
}

void MsgMgr::cloneMsgHandlerList(const MsgHandlerList& source, MsgHandlerList& destination) {
    CopyHandlers(source, destination);
}

bool MsgMgr::handlerIsValid(MsgHandler* handler) {
    WAutoLock lock(&m_Lock);
    return Contains(m_lsHandlers, handler);
}

uint32_t MsgMgr::createMsgThread() {
    MsgThread* thread = nullptr;
    try {
        thread = new MsgThread();
        if (!thread->StartThread()) {
            delete thread;
            return 0;
        }
        WAutoLock lock(&m_Lock);
        uint32_t id = m_dwNextThreadId++;
        // Keeps 0 free as the failure value: after id 4294967295 is handed out the counter wraps
        // to 0 and is moved on to 1.
        if (m_dwNextThreadId == 0) m_dwNextThreadId = 1;
        m_mapThreads[id] = thread;
        return id;
    } catch (...) {
        // The pointer is still null if the allocation threw, and deleting null does nothing.
        // Otherwise the destructor ends the thread, with m_Lock already released by the unwinding.
        delete thread;
        return 0;
    }
}

void MsgMgr::destroyMsgThread(uint32_t threadId) {
    WAutoLock lock(&m_Lock);
    auto it = m_mapThreads.find(threadId);
    if (it == m_mapThreads.end()) return;
    MsgThread* thread = it->second;
    // Leaves the map before it is stopped, so later sends no longer find it and a second destroy
    // with the same id does nothing.
    m_mapThreads.erase(it);
    thread->Stop();
    // The object is deleted on the main thread, which joins it there.
    sendMsg(MSGID_DELETE_MSGTHREAD, reinterpret_cast<uint64_t>(thread), 0, 0);
}

void MsgMgr::sendMsgToThread(uint32_t msgId, uint64_t wParam, int64_t lParam, int64_t extra,
                             uint32_t threadId) {
    // Held across the send, so destroyMsgThread cannot retire the thread between the lookup and
    // its use.
    WAutoLock lock(&m_Lock);
    auto it = m_mapThreads.find(threadId);
    if (it != m_mapThreads.end()) it->second->sendMsg(msgId, wParam, lParam, extra);
}

void MsgMgr::addMsgHandlerToThread(MsgHandler* handler, uint32_t threadId) {
    WAutoLock lock(&m_Lock);
    auto it = m_mapThreads.find(threadId);
    if (it != m_mapThreads.end()) it->second->addMsgHandler(handler);
}

void MsgMgr::removeMsgHandlerFromThread(MsgHandler* handler, uint32_t threadId) {
    WAutoLock lock(&m_Lock);
    auto it = m_mapThreads.find(threadId);
    if (it != m_mapThreads.end()) it->second->removeMsgHandler(handler);
}

uint32_t MsgMgr::recordsInUse() {
    // The two counts are read one after the other, so a post or dispatch in between can shift the
    // result.
    return m_MsgPool.GetAllocCount() - m_MsgPool.GetFreeCount();
}
