#include "framecore/zarivuve/WTimerWheel.h"

#include <cassert>

#include "framecore/zarivuve/WSemaphore.h"
#include "framecore/zarivuve/WTime.h"

namespace ZARIVUVE {

WTimerWheel::WTimerWheel(uint32_t tickMs, uint32_t rangeMs, IdPolicy policy)
    : m_dwTick(tickMs), m_dwRange(rangeMs), m_Policy(policy) {
    if (m_dwTick == 0 || m_dwRange < m_dwTick) return;
    uint64_t period = m_dwTick;
    while (m_dwLevels < kMaxLevels && period <= m_dwRange && period <= UINT32_MAX) {
        Level& level = m_Levels[m_dwLevels];
        level.period = static_cast<uint32_t>(period);
        level.tolerance = level.period / 2 ? level.period / 2 : 1;
        ++m_dwLevels;
        period *= 10;
    }
}

WTimerWheel::~WTimerWheel() {
    StopWheel();
}

uint32_t WTimerWheel::GetLevelPeriod(uint32_t level) const {
    return level < m_dwLevels ? m_Levels[level].period : 0;
}

uint32_t WTimerWheel::ChooseLevel(uint32_t interval) const {
    if (m_dwLevels == 0) return 0;
    const uint32_t top = m_dwLevels - 1;
    uint32_t L = 0;
    while (L < top && m_Levels[L + 1].period <= interval) ++L;
    if (L == 0 || static_cast<uint64_t>(interval) >= 5ull * m_Levels[L].period) return L;
    uint32_t rest = interval;
    for (;;) {
        if ((rest / m_Levels[L - 1].period) % 10 == 0) return L;
        rest = interval % m_Levels[L].period;
        if (L == 1 || static_cast<uint64_t>(rest) >= 5ull * m_Levels[L - 1].period) return L - 1;
        --L;
    }
}

void WTimerWheel::SetTickSource(WTimerTickSource source) {
    m_TickSource.store(source);
}

uint32_t WTimerWheel::Now() const {
    WTimerTickSource source = m_TickSource.load();
    return source ? source() : GetTickCount();
}

uint32_t WTimerWheel::GetPassCount(uint32_t level) const {
    return level < m_dwLevels ? m_Levels[level].passes.load() : 0;
}

uint32_t WTimerWheel::GetTimerCount() {
    WAutoLock map(&m_MapLock);
    return static_cast<uint32_t>(m_Timers.size());
}

bool WTimerWheel::IsTimerThread() {
    const pthread_t self = GetThreadID();
    return self != 0 && pthread_equal(self, pthread_self());
}

bool WTimerWheel::Flush(uint32_t timeoutMs) {
    if (!m_bStarted.load() || IsTimerThread()) return false;
    WSemaphore done(0, 1);
    if (!PostThreadMessage(this, kMsgFlush, reinterpret_cast<uint64_t>(&done), 0)) return false;
    if (done.WaitSemaphore(timeoutMs) == 0) return true;
    // The semaphore lives on this stack and the message still points at it:
    // wait for its release, or for the thread to be gone (a stop drops the
    // message unhandled), so the thread never touches a dead object.
    while (IsStarted()) {
        if (done.WaitSemaphore(50) == 0) return false;
    }
    return false;
}

bool WTimerWheel::StartWheel() {
    assert(!IsTimerThread() && "a timer callback must not start its own timer service");
    if (IsTimerThread()) return false;
    WAutoLock guard(&m_StartStopLock);
    if (m_dwLevels == 0) return false;
    if (m_bStarted.load()) return true;
    m_bStopping.store(false);
    m_bInCallback.store(false);
    for (uint32_t i = 0; i < m_dwLevels; ++i) m_Levels[i].passes.store(0);
    // Taken here, not by the thread: ticks count from the start even when
    // the thread is slow to run.
    m_dwReference = Now();
    m_TimerThread.Detach();
    const bool started = StartThread();
    m_bStarted.store(started);
    return started;
}

void WTimerWheel::StopWheel() {
    assert(!IsTimerThread() && "a timer callback must not stop its own timer service");
    // Stopping from a callback would free the wheel under the walk.
    if (IsTimerThread()) return;
    WAutoLock guard(&m_StartStopLock);
    m_bStarted.store(false);
    if (IsStarted()) {
        m_bStopping.store(true);
        PostThreadMessage(this, kMsgQuit, 0, 0);
        StopThread();
    }
    // Adds and removals still under way saw the wheel started: let them end.
    // Each counts itself before it looks at the started flag, so none that
    // comes later can see the wheel started.
    while (m_dwCallers.load() != 0) Sleep(1);
    {
        WAutoLock map(&m_MapLock);
        m_Timers.clear();
        m_dwNextId = 1;
    }
    for (uint32_t i = 0; i < m_dwLevels; ++i) {
        WAutoLock level(&m_Levels[i].lock);
        m_Levels[i].head = nullptr;
        m_Levels[i].steps = 0;
    }
    ClearMsgQueue();
    m_NodePool.Clear();
}

uint32_t WTimerWheel::AddTarget(uint32_t intervalMs, WTimerTarget const& target) {
    Caller caller(m_dwCallers);
    if (!m_bStarted.load()) return 0;
    Node* node = m_NodePool.Alloc();
    if (!node) return 0;
    node->interval = intervalMs;
    node->lastFire = Now();
    node->level = ChooseLevel(intervalMs);
    node->target = target;
    node->next = nullptr;
    node->prev = nullptr;
    Level& level = m_Levels[node->level];
    // The node is entered in the map and linked in one step under the level
    // lock, so a removal never meets a mapped node that is not linked yet.
    WAutoLock levelLock(&level.lock);
    uint32_t id = 0;
    {
        WAutoLock map(&m_MapLock);
        if (m_Policy == IdPolicy::kNodeKeepsId) {
            if (node->id == 0) {
                if (m_dwNextId == 0) ++m_dwNextId;
                node->id = m_dwNextId++;
            }
            id = node->id;
        } else {
            for (;;) {
                id = m_dwNextId++;
                if (id != 0 && m_Timers.find(id) == m_Timers.end()) break;
            }
            node->id = id;
        }
        try {
            m_Timers[id] = node;
        } catch (...) {
            m_NodePool.Free(node);
            return 0;
        }
        node->generation = m_nNextGeneration++;
        node->active.store(1);
    }
    node->next = level.head;
    if (level.head) level.head->prev = node;
    level.head = node;
    return id;
}

void WTimerWheel::RemoveTarget(uint32_t timerId) {
    Caller caller(m_dwCallers);
    if (!m_bStarted.load()) return;
    Node* node = nullptr;
    {
        WAutoLock map(&m_MapLock);
        auto it = m_Timers.find(timerId);
        if (it == m_Timers.end()) return;
        node = it->second;
        node->active.store(0);
        if (m_bInCallback.load()) {
            // The walk that runs the callback holds a level lock and may be
            // standing on this node: the wheel's thread removes it later. The
            // generation keeps the message to this timer alone. Should the
            // queue refuse it, the next walk of its level removes the node
            // (inactive and still mapped).
            PostThreadMessage(this, kMsgRemove, timerId, node->generation);
            return;
        }
        m_Timers.erase(it);
    }
    UnlinkAndFree(node);
}

bool WTimerWheel::EraseMapped(Node* node) {
    WAutoLock map(&m_MapLock);
    auto it = m_Timers.find(node->id);
    if (it == m_Timers.end() || it->second != node) return false;
    node->active.store(0);
    m_Timers.erase(it);
    return true;
}

void WTimerWheel::UnlinkAndFree(Node* node) {
    Level& level = m_Levels[node->level];
    WAutoLock levelLock(&level.lock);
    if (node->prev)
        node->prev->next = node->next;
    else if (level.head == node)
        level.head = node->next;
    if (node->next) node->next->prev = node->prev;
    node->next = nullptr;
    node->prev = nullptr;
    m_NodePool.Free(node);
}

uint32_t WTimerWheel::ThreadProcEx() {
    uint32_t reference = m_dwReference;
    while (!m_bStopping.load()) {
        WBASE_MSG msg{};
        const uint32_t r = WaitForThreadMsg(m_dwTick, &msg);
        if (r == 0) break;
        RunDueTicks(reference);
        if (r == 1) Handle(msg);
    }
    return 0;
}

void WTimerWheel::RunDueTicks(uint32_t& reference) {
    QV_DCHECK_RUN_ON(&m_TimerThread);
    // Differences modulo 2^32 stay right across the wrap of the clock, and
    // the reference follows the ticks run, so the difference stays small.
    const uint32_t elapsed = Now() - reference;
    const uint32_t due = elapsed / m_dwTick;
    if (due == 0 || m_bStopping.load()) return;
    reference += due * m_dwTick;
    // All due ticks at once: level 0 once, and each higher level once when
    // at least one carry reached it, with the step counters advanced as if
    // every tick had run.
    QueueLevel(0);
    uint64_t carry = due;
    for (uint32_t i = 1; i < m_dwLevels && carry != 0; ++i) {
        const uint64_t steps = m_Levels[i].steps + carry;
        m_Levels[i].steps = static_cast<uint32_t>(steps % 10);
        carry = steps / 10;
        if (steps >= 10) QueueLevel(i);
    }
}

void WTimerWheel::QueueLevel(uint32_t level) {
    bool empty;
    {
        WAutoLock lock(&m_Levels[level].lock);
        empty = m_Levels[level].head == nullptr;
    }
    // A full queue drops the message: the level waits for its next turn.
    if (!empty) PostThreadMessage(this, kMsgLevel, level, 0);
}

void WTimerWheel::Handle(WBASE_MSG const& msg) {
    QV_DCHECK_RUN_ON(&m_TimerThread);
    switch (msg.message) {
        case kMsgLevel:
            if (msg.wParam < m_dwLevels) ProcessLevel(static_cast<uint32_t>(msg.wParam));
            break;
        case kMsgQuit:
            m_bStopping.store(true);
            break;
        case kMsgRemove: {
            Node* node = nullptr;
            {
                WAutoLock map(&m_MapLock);
                auto it = m_Timers.find(static_cast<uint32_t>(msg.wParam));
                if (it == m_Timers.end() || it->second->generation != msg.lParam ||
                    it->second->active.load() != 0)
                    break;
                node = it->second;
                m_Timers.erase(it);
            }
            UnlinkAndFree(node);
            break;
        }
        case kMsgFlush: {
            WBASE_MSG next{};
            while (!m_bStopping.load() && PeekMessage(&next)) Handle(next);
            reinterpret_cast<WSemaphore*>(msg.wParam)->ReleaseSemaphore(1);
            break;
        }
        default:
            break;
    }
}

void WTimerWheel::ProcessLevel(uint32_t index) {
    QV_DCHECK_RUN_ON(&m_TimerThread);
    Level& level = m_Levels[index];
    WAutoLock levelLock(&level.lock);
    level.passes.fetch_add(1);
    const uint32_t now = Now();
    Node* node = level.head;
    while (node && !m_bStopping.load()) {
        Node* next = node->next;
        if (node->active.load() == 0) {
            // Removed while a callback ran: whoever takes it out of the map
            // frees it; when that is someone else, they wait for this lock.
            if (EraseMapped(node)) UnlinkAndFree(node);
            node = next;
            continue;
        }
        const uint32_t elapsed = now - node->lastFire;
        if (elapsed >= node->interval || node->interval - elapsed < level.tolerance) {
            m_bInCallback.store(true);
            const Fired fired = Fire(node->id, node->target);
            m_bInCallback.store(false);
            if (fired != Fired::kSkip) {
                node->lastFire = now;
                // A callback links new timers at a list head and only marks
                // removals, so the node and its successor are still here.
                next = node->next;
                if (fired == Fired::kRemove && EraseMapped(node)) UnlinkAndFree(node);
            }
        }
        node = next;
    }
}

}  // namespace ZARIVUVE
