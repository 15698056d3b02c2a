/*
 * Runs a worker body on a POSIX thread and feeds it messages whose elements come from the
 * receiving object's own pool. StartThread opens a gate once the handle is stored; behind it
 * InitThreadProc runs the virtual ThreadProcEx and keeps the result as the exit code. A poster
 * fills a pool element and pushes it; a waiter pops it, copies it out and gives it back.
 * StopThread raises the stop flag, which the waits poll, posts a quit message, joins and then
 * empties the queue.
 */
#include "framecore/zarivuve/WThread.h"

#include <ctime>

#include "framecore/zarivuve/WBaseDefs.h"
#include "framecore/zarivuve/WSemaphore.h"

namespace ZARIVUVE {

namespace {
void SleepMs(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // An interrupted nanosleep writes the time still to go back into ts, so the next round sleeps
    // only the rest.
    while (nanosleep(&ts, &ts) != 0) {
    }
}
}  // namespace

WThread::WThread()
    : m_MsgQueue(kMsgQueueCapacity), m_pMsgAllocator(&m_MsgAllocator), m_MsgAllocator(kMsgPoolBatch) {}

WThread::~WThread() = default;

bool WThread::StartThread(int8_t, void*) {
    // The handle stays nonzero after the body returned, so a finished thread starts again only
    // after StopThread.
    if (m_hThread.load() != 0) return true;
    // Cleared before the thread exists: a restarted body would otherwise see the previous stop and
    // leave at once.
    m_bStop.store(false);
    pthread_t handle{};
    if (pthread_create(&handle, nullptr, &WThread::InitThreadProc, this) != 0) return false;
    m_hThread.store(handle);
    // The body waits for this: until then an auto-deleting thread cannot
    // delete the object under our feet, and the body sees its own handle.
    // Nothing of the object is touched after the release.
    m_StartGate.ReleaseSemaphore(1);
    return handle != 0;
}

void* WThread::InitThreadProc(void* self) {
    auto* thread = static_cast<WThread*>(self);
    thread->m_StartGate.WaitSemaphore(WAIT_INFINITE);
    // Stored before the delete below, which destroys the field.
    thread->m_dwExitCode.store(thread->ThreadProcEx());
    if (thread->m_bAutoDelete.load()) {
        // Nobody joins a thread whose object is gone.
        pthread_detach(pthread_self());
        delete thread;
    }
    return nullptr;
}

uint32_t WThread::ThreadProcEx() {
    return 0;
}

void WThread::SetAutoDelete(int8_t autoDelete) {
    m_bAutoDelete.store(autoDelete != 0);
}

int32_t WThread::Suspend() {
    return 0;
}
int32_t WThread::Resume() {
    return 0;
}
int32_t WThread::SetPriority(int32_t) {
    return 0;
}

bool WThread::GetExitCode(uint32_t* out) {
    if (out) *out = m_dwExitCode.load();
    return true;
}

pthread_t WThread::GetThreadID() {
    return m_hThread.load();
}

bool WThread::IsStarted() {
    return m_hThread.load() != 0;
}

void WThread::StopThread() {
    const pthread_t handle = m_hThread.load();
    if (handle != 0) {
        m_bStop.store(true);
        // The handle is kept on this path, so a later StopThread by the owner still joins.
        if (pthread_equal(handle, pthread_self())) return;
        PostThreadMessage(this, WBASE_MSG_QUIT, 0, 0);
        pthread_join(handle, nullptr);
    }
    ClearMsgQueue();
    m_hThread.store(0);
}

void WThread::ClearMsgQueue() {
    while (WBASE_MSG* msg = m_MsgQueue.PopMsg(0, nullptr)) {
        if (m_pMsgAllocator) m_pMsgAllocator->Free(msg);
    }
}

bool WThread::PostThreadMessage(WThread* thread, uint32_t id, uint64_t wParam, int64_t lParam) {
    if (!thread) return false;
    // The receiver's pool, since the receiver is the one that frees the element.
    WElementAllocator<WBASE_MSG>* pool = thread->m_pMsgAllocator;
    if (!pool) return false;
    WBASE_MSG* msg = pool->Alloc();
    if (!msg) return false;
    msg->message = id;
    msg->wParam = wParam;
    msg->lParam = lParam;
    if (!thread->m_MsgQueue.PushMsg(msg, nullptr)) {
        pool->Free(msg);
        return false;
    }
    return true;
}

uint32_t WThread::WaitForThreadMsg(uint32_t ms, WBASE_MSG* out) {
    const uint64_t start = detail::MonotonicUs();
    // With no message, a wait of 120 ms becomes slices of about 50, 50 and 20; 0 gives one look at
    // the queue.
    uint32_t slice = ms < kStopPollMs ? ms : kStopPollMs;
    for (;;) {
        WBASE_MSG* msg = m_MsgQueue.PopMsg(slice, nullptr);
        // StopThread sets the flag before it posts, so the quit message itself ends here and gives
        // 0.
        if (m_bStop.load()) {
            // Messages are not delivered once a stop was requested.
            if (msg && m_pMsgAllocator) m_pMsgAllocator->Free(msg);
            return 0;
        }
        if (msg) {
            if (out) *out = *msg;
            if (m_pMsgAllocator) m_pMsgAllocator->Free(msg);
            return 1;
        }
        if (ms == WAIT_INFINITE) continue;
        const uint64_t elapsed = detail::ElapsedMs(start);
        if (elapsed >= ms) return 2;
        const uint64_t left = ms - elapsed;
        slice = left < kStopPollMs ? static_cast<uint32_t>(left) : kStopPollMs;
    }
}

bool WThread::PeekMessage(WBASE_MSG* out, void*, uint32_t, uint32_t, uint32_t) {
    WBASE_MSG* msg = m_MsgQueue.PopMsg(0, nullptr);
    if (!msg) return false;
    if (out) *out = *msg;
    if (m_pMsgAllocator) m_pMsgAllocator->Free(msg);
    return true;
}

uint32_t WThread::WaitForThreadExit(uint32_t ms) {
    if (m_bStop.load()) return 0;
    if (ms == 0) return 2;
    const uint64_t start = detail::MonotonicUs();
    for (;;) {
        // Without a stop, 25 ms are slept as about 10, 10 and 5.
        uint32_t slice = kExitPollMs;
        if (ms != WAIT_INFINITE) {
            const uint64_t elapsed = detail::ElapsedMs(start);
            if (elapsed >= ms) return m_bStop.load() ? 0 : 2;
            const uint64_t left = ms - elapsed;
            if (left < slice) slice = static_cast<uint32_t>(left);
        }
        SleepMs(slice);
        if (m_bStop.load()) return 0;
    }
}

void WThread::GetThreadMsgNotify(WBASE_NOTIFY& notify, uint32_t id) {
    notify = WBASE_NOTIFY{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    notify.pNotifyProc = &WThread::ThreadMsgCallback;
    notify.dwNotifyMsg = id;
    // ThreadMsgCallback casts this address back, so the object must outlive every use of the
    // notification.
    notify.dwUserData = reinterpret_cast<uint64_t>(this);
}

int8_t WThread::ThreadMsgCallback(uint32_t id, uint64_t wParam, int64_t lParam, uint32_t, uint64_t context) {
    return PostThreadMessage(reinterpret_cast<WThread*>(context), id, wParam, lParam) ? 1 : 0;
}

}  // namespace ZARIVUVE
