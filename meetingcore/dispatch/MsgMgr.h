// The message manager: carries small message records from any thread to the
// main thread without waiting, and there offers each to every registered
// receiver in turn (a broadcast; the results are ignored).
//
// It also runs private message threads, each with its own receiver list;
// nothing in the client uses them yet.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>

#include "framecore/zarivuve/WBaseDefs.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WSemaphore.h"
#include "framecore/zarivuve/WThread.h"
#include "meetingcore/dispatch/MsgHandler.h"

class MsgCppToUIWrap;

using MsgHandlerList = std::list<MsgHandler*>;

// A private message thread: messages sent to it are offered, on the thread,
// to its own receivers.
class MsgThread : public ZARIVUVE::WThread {
public:
    MsgThread();
    // Stops and joins the thread; pending records are dropped.
    ~MsgThread() override;

    // Any thread. Dropped while the thread is not running.
    void sendMsg(uint32_t msgId, uint64_t wParam, int64_t lParam, int64_t extra);
    void addMsgHandler(MsgHandler* handler);
    void removeMsgHandler(MsgHandler* handler);
    // Asks the body to end after the message in progress.
    void Stop();
    uint32_t ThreadProcEx() override;

    void cloneMsgHandlerList(const MsgHandlerList& source, MsgHandlerList& destination);
    bool handlerIsValid(MsgHandler* handler);

private:
    std::list<HandlerMsg*> m_lsPending;
    ZARIVUVE::WElementAllocator<HandlerMsg> m_MsgPool{10};
    ZARIVUVE::WLock m_HandlerLock;
    ZARIVUVE::WLock m_MsgLock;
    ZARIVUVE::WSemaphore m_Semaphore{0, 100};
    MsgHandlerList m_lsHandlers;
    // Set by Stop; the body looks at it after every wake-up.
    std::atomic<bool> m_bStopFlag{false};
};

class MsgMgr : public MsgHandler {
public:
    // The process-wide manager, made on first use; never destroyed. Its
    // bridge posts to the process-wide run loop (platform/runloop).
    static MsgMgr* getInstance();

    // Any thread. Takes a record from the pool and hands it to the main
    // thread; returns at once and never dispatches inline, also on the main
    // thread.
    void sendMsg(uint32_t msgId, uint64_t wParam, int64_t lParam, int64_t extra);

    // Any thread; waits while a dispatch is in progress on another thread.
    // Duplicates are allowed; removal takes every occurrence.
    void addMsgHandler(MsgHandler* handler);
    void removeMsgHandler(MsgHandler* handler);

    // Main thread: the dispatch of one record. Always true.
    bool handleMsg(void* msg) override;
    virtual ~MsgMgr();

    void cloneMsgHandlerList(const MsgHandlerList& source, MsgHandlerList& destination);
    // Whether the handler is still in the live list.
    bool handlerIsValid(MsgHandler* handler);

    // Private message threads; an id of 0 means none could be made, and an
    // unknown id makes the last four do nothing.
    uint32_t createMsgThread();
    void destroyMsgThread(uint32_t threadId);
    void sendMsgToThread(uint32_t msgId, uint64_t wParam, int64_t lParam, int64_t extra, uint32_t threadId);
    void addMsgHandlerToThread(MsgHandler* handler, uint32_t threadId);
    void removeMsgHandlerFromThread(MsgHandler* handler, uint32_t threadId);

    // Diagnostics: records taken from the pool and not yet returned.
    uint32_t recordsInUse();

private:
    MsgMgr();
    MsgMgr(const MsgMgr&) = delete;
    MsgMgr& operator=(const MsgMgr&) = delete;

    ZARIVUVE::WElementAllocator<HandlerMsg> m_MsgPool{10};
    ZARIVUVE::WLock m_Lock;
    MsgHandlerList m_lsHandlers;
    std::map<uint32_t, MsgThread*> m_mapThreads;
    // Ids of private threads are the manager's own: a system thread handle
    // does not fit 32 bits.
    uint32_t m_dwNextThreadId = 1;
    MsgCppToUIWrap* m_pUIWrap = nullptr;
};
