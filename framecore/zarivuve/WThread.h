// Base of every worker thread: a POSIX thread with its own bounded message
// queue and message pool.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WMsgQueue.h"
#include "framecore/zarivuve/WNotify.h"
#include "framecore/zarivuve/WSemaphore.h"

namespace ZARIVUVE {

// A worker overrides ThreadProcEx and, by convention, loops: WaitForThreadMsg
// with its period; on 1 handle the message and drain the queue with
// PeekMessage; on 0 (stop requested) leave; on 2 do its periodic work.
//
// Start and stop belong to the owner (one thread); posting is allowed from
// any thread at any time.
class WThread {
public:
    static constexpr uint32_t kMsgQueueCapacity = 10000;
    static constexpr uint32_t kMsgPoolBatch = 10;
    // The longest a waiting body goes without looking at the stop flag.
    static constexpr uint32_t kStopPollMs = 50;
    static constexpr uint32_t kExitPollMs = 10;

    WThread();
    // Frees the pool and the queue only: the owner stops the thread first.
    virtual ~WThread();

    WThread(const WThread&) = delete;
    WThread& operator=(const WThread&) = delete;

    // Both arguments are ignored. True at once when already started; false
    // when the thread cannot be created.
    virtual bool StartThread(int8_t suspended = 0, void* param = nullptr);
    // When set, the object deletes itself after its body returns (its thread
    // is then detached: nobody joins it).
    virtual void SetAutoDelete(int8_t autoDelete);
    virtual int32_t Suspend();
    virtual int32_t Resume();
    virtual int32_t SetPriority(int32_t priority);
    virtual bool GetExitCode(uint32_t* out);
    // Sets the stop flag, posts WBASE_MSG_QUIT, joins the thread, then drops
    // whatever is still queued (also for a thread never started). Called
    // from the thread itself it only sets the stop flag: a thread cannot
    // join itself.
    virtual void StopThread();
    // The thread body; the result becomes the exit code.
    virtual uint32_t ThreadProcEx();
    // The thread handle: nonzero from StartThread until StopThread, even
    // after the body returned.
    virtual pthread_t GetThreadID();
    virtual bool IsStarted();

    // Usable from any thread. False when the thread is null, has no pool,
    // the pool yields nothing or the queue refuses (full); the element then
    // goes back to the pool.
    static bool PostThreadMessage(WThread* thread, uint32_t id, uint64_t wParam, int64_t lParam);

    // 1 a message was taken (copied to `out` when not null), 0 stop
    // requested, 2 timed out. The stop flag is looked at at least every
    // kStopPollMs, so a stop takes effect even when WBASE_MSG_QUIT could not
    // be queued. 0 does not block; 0xFFFFFFFF waits without limit.
    uint32_t WaitForThreadMsg(uint32_t ms, WBASE_MSG* out);
    // Takes one queued message without waiting; false when none is queued.
    // The last four arguments are ignored.
    bool PeekMessage(WBASE_MSG* out, void* hwnd = nullptr, uint32_t filterMin = 0, uint32_t filterMax = 0,
                     uint32_t remove = 0);
    // For bodies that do not read their queue: 0 as soon as the stop flag is
    // seen (looked at every kExitPollMs), 2 after `ms` without it.
    uint32_t WaitForThreadExit(uint32_t ms);

    // A kind-5 target whose notifications land in this thread's queue as
    // message `id` (wParam = event code, lParam = object id).
    void GetThreadMsgNotify(WBASE_NOTIFY& notify, uint32_t id);
    static int8_t ThreadMsgCallback(uint32_t id, uint64_t wParam, int64_t lParam, uint32_t reserved,
                                    uint64_t context);

    // Returns every queued message to the pool without waiting.
    void ClearMsgQueue();

protected:
    static void* InitThreadProc(void* self);

    bool IsStopping() const { return m_bStop.load(); }

    std::atomic<bool> m_bAutoDelete{false};
    std::atomic<uint32_t> m_dwExitCode{0};
    // Written by the stopping thread, polled by the body.
    std::atomic<bool> m_bStop{false};
    std::atomic<pthread_t> m_hThread{0};
    WMsgQueue<WBASE_MSG> m_MsgQueue;
    // Posting fails while this is null.
    WElementAllocator<WBASE_MSG>* m_pMsgAllocator;
    WElementAllocator<WBASE_MSG> m_MsgAllocator;

private:
    // Opened by StartThread once the handle is stored; the body waits for it.
    WSemaphore m_StartGate{0, 1};
};

}  // namespace ZARIVUVE
