// The decimal timer wheel shared by the base library's WTimerManager and the
// framework's timer service: periodic timers checked on one thread at the
// granularity of the level each timer is put on.
#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>

#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WThread.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace ZARIVUVE {

// Milliseconds of the tick clock (GetTickCount unless replaced: tests drive
// the wheel with a clock of their own, e.g. to simulate a suspension).
using WTimerTickSource = uint32_t (*)();

// What a timer calls; interpreted by the concrete service.
struct WTimerTarget {
    uint32_t type = 0;
    void* object = nullptr;
    void (*function)() = nullptr;
    uint64_t user = 0;
};

// Level i has the period tick * 10^i; there are floor(log10(range / tick)) + 1
// levels (none when range < tick). Level 0 is walked every tick, level i every
// 10^i ticks, and a timer on level i fires on the first pass of its level at
// which its interval has passed, or is less than half a level period away.
// The next firing is measured from the pass that fired it.
//
// Threads: timers are added and removed from any thread. All callbacks run
// on the wheel's own thread, one at a time, WITH THE LOCK OF THEIR LEVEL
// HELD: a callback may add timers and remove any timer (its own included),
// but it must not wait for another thread that adds or removes timers, and
// it must not start or stop the wheel (a debug build asserts; a release
// build ignores such a call). Lock order: a level's lock before the id map's
// lock.
//
// After the process was suspended (or a callback held the thread for many
// ticks) the missed ticks are not run one by one: each level that would have
// been walked in the meantime is walked once, and the levels keep their
// cadence.
class WTimerWheel : public WThread {
public:
    static constexpr uint32_t kMaxLevels = 10;
    static constexpr uint32_t kNodeBatch = 10;
    // Messages of the wheel's thread.
    static constexpr uint32_t kMsgRemove = 200;  // wParam timer id, lParam the timer's generation
    static constexpr uint32_t kMsgQuit = 201;
    static constexpr uint32_t kMsgLevel = 202;  // wParam level
    static constexpr uint32_t kMsgFlush = 203;  // wParam the WSemaphore to release

    enum class IdPolicy {
        // Each pool node takes an id when first used and keeps it for good.
        kNodeKeepsId,
        // Each new timer takes the next id from 1 up, skipping 0 and ids of
        // timers that still exist.
        kCounting,
    };

    WTimerWheel(uint32_t tickMs, uint32_t rangeMs, IdPolicy policy);
    // Concrete services stop the wheel in their own destructor, before
    // their callbacks become unusable.
    ~WTimerWheel() override;

    uint32_t GetTick() const { return m_dwTick; }
    uint32_t GetLevelCount() const { return m_dwLevels; }
    // 0 for a level that does not exist.
    uint32_t GetLevelPeriod(uint32_t level) const;
    // The level a timer of `intervalMs` is put on.
    uint32_t ChooseLevel(uint32_t intervalMs) const;

    // Only while stopped; null restores GetTickCount.
    void SetTickSource(WTimerTickSource source);
    // Timers that exist (removals requested from a callback count until the
    // wheel's thread has taken them out).
    uint32_t GetTimerCount();
    // How often each level has been walked since the start (diagnostics).
    uint32_t GetPassCount(uint32_t level) const;
    // Waits until the wheel's thread has run every tick due by its clock and
    // handled every message queued before (tests). False when not started or
    // after `timeoutMs`.
    bool Flush(uint32_t timeoutMs);
    // True on the wheel's own thread, i.e. inside a callback.
    bool IsTimerThread();

protected:
    enum class Fired {
        kKeep,    // the timer stays
        kRemove,  // the timer ends
        kSkip,    // no call was made; the timer stays as it was
    };

    // Called with the level lock held.
    virtual Fired Fire(uint32_t timerId, WTimerTarget const& target) = 0;

    bool StartWheel();
    void StopWheel();
    bool IsRunning() const { return m_bStarted.load(); }
    // The new timer's id; 0 when not started or no node can be had.
    uint32_t AddTarget(uint32_t intervalMs, WTimerTarget const& target);
    // An unknown id changes nothing.
    void RemoveTarget(uint32_t timerId);

private:
    struct Node {
        std::atomic<uint32_t> active{0};
        uint32_t id = 0;
        uint32_t interval = 0;
        uint32_t level = 0;
        uint32_t lastFire = 0;
        int64_t generation = 0;
        WTimerTarget target;
        Node* next = nullptr;
        Node* prev = nullptr;
    };

    struct Level {
        uint32_t period = 0;
        uint32_t tolerance = 0;
        Node* head QV_GUARDED_BY(lock) = nullptr;
        uint32_t steps = 0;  // the timer thread's own
        std::atomic<uint32_t> passes{0};
        WLock lock;
    };

    uint32_t ThreadProcEx() override;
    uint32_t Now() const;
    void RunDueTicks(uint32_t& reference);
    void QueueLevel(uint32_t level);
    void Handle(WBASE_MSG const& msg);
    void ProcessLevel(uint32_t level);
    // Takes the node out of the map when it is still there; the caller that
    // succeeds unlinks and frees it.
    bool EraseMapped(Node* node);
    void UnlinkAndFree(Node* node);

    // Counts a caller of AddTarget or RemoveTarget while it runs.
    class Caller {
    public:
        explicit Caller(std::atomic<uint32_t>& count) : m_count(count) { m_count.fetch_add(1); }
        ~Caller() { m_count.fetch_sub(1); }

    private:
        std::atomic<uint32_t>& m_count;
    };

    const uint32_t m_dwTick;
    const uint32_t m_dwRange;
    const IdPolicy m_Policy;
    uint32_t m_dwLevels = 0;
    // The clock at start; handed to the thread by StartThread.
    uint32_t m_dwReference = 0;
    std::array<Level, kMaxLevels> m_Levels;

    WLock m_MapLock;
    std::map<uint32_t, Node*> m_Timers QV_GUARDED_BY(m_MapLock);
    uint32_t m_dwNextId QV_GUARDED_BY(m_MapLock) = 1;
    int64_t m_nNextGeneration QV_GUARDED_BY(m_MapLock) = 1;

    WElementAllocator<Node> m_NodePool{kNodeBatch};

    std::atomic<WTimerTickSource> m_TickSource{nullptr};
    std::atomic<bool> m_bStarted{false};
    std::atomic<bool> m_bStopping{false};
    std::atomic<bool> m_bInCallback{false};
    // Adds and removals under way: the stopped wheel is emptied only once
    // none is left, so that no add lands in a cleared wheel.
    std::atomic<uint32_t> m_dwCallers{0};
    WLock m_StartStopLock;
    // The wheel's thread: its ticks, messages and level walks run there
    // only. Bound again at each start.
    WThreadChecker m_TimerThread;
};

}  // namespace ZARIVUVE
