/*
 * Runs tasks and timers on one main thread, whichever thread handed them in. A post or a new timer
 * changes Core's state under its mutex and, when needed, wakes the backend after letting go. The
 * backend calls dispatch() for one bounded pass, asks shouldReturn(), and sleeps until the time
 * dispatch() gave. Runs nest as frames, and the innermost decides when to return. RunLoop shares
 * ownership of its Core while receivers hold it weakly, so either may go first; a receiver's state
 * travels with its work and says whether that may still run.
 */
#include "platform/runloop/RunLoop.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framecore/zarivuve/WMutex.h"
#include "platform/runloop/Backend.h"
#include "platform/runloop/MainThread.h"

namespace platform::runloop {

namespace detail {

// Shared by a Receiver and everything tagged with it, so that queued work
// can still ask after the Receiver itself is gone.
struct ReceiverState {
    // Atomic because Receiver::isValid() reads it without the loop's mutex.
    std::atomic<bool> alive{true};
    // Guarded by the loop's mutex.
    int running = 0;
    // How many entries of queue_ and timers_ carry this state. invalidate() skips a scan when the
    // count is zero, so a count that is too low would leave work behind.
    std::size_t queued = 0;
    std::size_t timers = 0;
};

namespace {

// Shared by a thread blocked in postAndWait() and its queued task. A dropped task sets done but
// not ran, which is how the waiter learns to return false.
struct WaitState {
    bool done = false;
    bool ran = false;
};

// One queued task. A null receiver means it belongs to nobody, a null wait that nobody is blocked
// on it.
struct Entry {
    std::uint64_t seq = 0;
    Task fn;
    std::shared_ptr<ReceiverState> receiver;
    std::shared_ptr<WaitState> wait;
};

struct TimerEntry {
    Task fn;
    // Zero for a one-shot timer.
    Clock::duration interval{0};
    std::shared_ptr<ReceiverState> receiver;
};

using TimerKey = std::pair<Clock::time_point, TimerId>;

// Stands for a timer while its task runs. The timer is then in neither timers_ nor timerDue_, so
// this is where cancelTimer() can still reach it.
struct Firing {
    bool repeating = false;
    bool cancelled = false;
};

// The longest sleep between two looks at a runUntil() condition.
constexpr std::chrono::milliseconds kConditionPoll{5};

// One active run. done points at the argument of runUntil(), which outlives the run, and is null
// for runs without a condition.
struct Frame {
    Clock::time_point deadline;
    const std::function<bool()>* done;
};

[[noreturn]] void offMainThread(const char* what) {
    std::fprintf(stderr, "runloop: %s called off the loop's main thread\n", what);
    std::abort();
}

// A negative delay counts as zero, and one too long for the clock becomes max(), which the default
// backend takes as no deadline. The test subtracts because now + delay would already have
// overflowed.
Clock::time_point dueAfter(Clock::time_point now, Clock::duration delay) {
    if (delay < Clock::duration::zero()) delay = Clock::duration::zero();
    if (delay >= Clock::time_point::max() - now) return Clock::time_point::max();
    return now + delay;
}

}  // namespace

// The state behind a RunLoop. Tasks are called with m_ released, since they may post, cancel
// timers or run the loop again; whatever was read before such a call must be read afresh after it.
class Core {
public:
    // initialThread: the main thread is the process's initial thread, found
    // on first ask; otherwise it is the constructing thread.
    explicit Core(bool initialThread) : backend_(makeDefaultBackend()) {
        if (!initialThread) main_.store(std::this_thread::get_id());
    }

    // A default id means that no thread has the role yet. The initial thread then claims it; any
    // other thread answers false and leaves it open.
    bool isMainThread() const {
        const std::thread::id me = std::this_thread::get_id();
        std::thread::id id = main_.load(std::memory_order_acquire);
        if (id == me) return true;
        if (id != std::thread::id()) return false;
        // gettid() equals the process id only on the initial thread.
        if (::gettid() != ::getpid()) return false;
        // setMainThread() may have stored another id in between. The exchange then fails, and the
        // reload gives the true answer.
        main_.compare_exchange_strong(id, me, std::memory_order_acq_rel);
        return main_.load(std::memory_order_acquire) == me;
    }

    void setMainThread() { main_.store(std::this_thread::get_id(), std::memory_order_release); }

    void checkMain(const char* what) const {
        if (!isMainThread()) offMainThread(what);
    }

    bool post(Task fn, std::shared_ptr<ReceiverState> receiver) {
        if (!fn) return false;
        // The copy keeps the backend alive for the call after the lock is released, even if
        // another is installed meanwhile.
        std::shared_ptr<Backend> wake;
        {
            ZARIVUVE::WMutexLock lk(m_);
            if (shutDown_ || (receiver && !receiver->alive.load())) return false;
            // One wake-up per filling of the queue is enough: while tasks are left in it,
            // dispatch() returns the present time and is called again.
            if (queue_.empty()) wake = backend_;
            pushLocked(std::move(fn), std::move(receiver), nullptr);
        }
        if (wake) wake->wakeUp();
        return true;
    }

    // On the main thread the task runs at once, ahead of the queue, because waiting there would
    // block the one thread that could run it. On other threads it is queued and the caller sleeps
    // until it has run or been dropped.
    bool postAndWait(Task fn, std::shared_ptr<ReceiverState> receiver) {
        if (!fn) return false;
        if (isMainThread()) {
            ZARIVUVE::WMutexLock lk(m_);
            if (receiver && !receiver->alive.load()) return false;
            invokeUnlocked(lk, fn, false, receiver.get(), nullptr);
            return true;
        }
        auto wait = std::make_shared<WaitState>();
        std::shared_ptr<Backend> wake;
        {
            ZARIVUVE::WMutexLock lk(m_);
            // After a stop nobody may dispatch again, and a waiter could sleep for good. post()
            // does not refuse here, since its task can wait for a later run.
            if (shutDown_ || stopped_ || stopPending_) return false;
            if (receiver && !receiver->alive.load()) return false;
            if (queue_.empty()) wake = backend_;
            pushLocked(std::move(fn), std::move(receiver), wait);
            ++waitersQueued_;
        }
        if (wake) wake->wakeUp();
        ZARIVUVE::WMutexLock lk(m_);
        while (!wait->done) cv_.Wait(lk);
        return wait->ran;
    }

    TimerId addTimer(Clock::duration delay, Task fn, bool repeating,
                     std::shared_ptr<ReceiverState> receiver) {
        // 0 stands for no timer; real ids start at 1.
        if (!fn) return 0;
        // A zero interval would fire on every pass and starve the queue.
        if (repeating) delay = std::max<Clock::duration>(delay, std::chrono::milliseconds(1));
        std::shared_ptr<Backend> wake;
        TimerId id;
        {
            ZARIVUVE::WMutexLock lk(m_);
            if (shutDown_ || (receiver && !receiver->alive.load())) return 0;
            id = nextTimerId_++;
            // The id in the key keeps timers with the same due time apart and fires them in the
            // order they were made.
            const TimerKey key{dueAfter(Clock::now(), delay), id};
            // Only a new earliest timer shortens the backend's sleep. With one due in 50 ms, a
            // timer for 80 ms needs no wake-up, but one for 20 ms does.
            if (timers_.empty() || key < timers_.begin()->first) wake = backend_;
            if (receiver) ++receiver->timers;
            timerDue_.emplace(id, key.first);
            timers_.emplace(key, TimerEntry{std::move(fn), repeating ? delay : Clock::duration::zero(),
                                            std::move(receiver)});
        }
        if (wake) wake->wakeUp();
        return id;
    }

    // True when a future firing was prevented. A pending timer is removed at once. Unknown ids,
    // finished timers and a one-shot whose task has already begun give false.
    bool cancelTimer(TimerId id) {
        TimerEntry dead;
        ZARIVUVE::WMutexLock lk(m_);
        auto due = timerDue_.find(id);
        if (due != timerDue_.end()) {
            auto it = timers_.find(TimerKey{due->second, id});
            dead = takeTimerLocked(it);
            timerDue_.erase(due);
            // `dead` is destroyed after the lock is released (declared first).
            return true;
        }
        auto firing = firing_.find(id);
        if (firing != firing_.end() && firing->second.repeating && !firing->second.cancelled) {
            // The task is running now, perhaps further up this very stack; the mark keeps
            // fireLocked() from arming the timer again.
            firing->second.cancelled = true;
            return true;
        }
        return false;
    }

    // Ends the innermost run, or makes the next one return at once when none is active. Tasks with
    // a waiter are dropped and their callers released; plain tasks stay queued.
    void stop() {
        // Declared outside the locked block, so the dropped tasks and their captures are destroyed
        // without the lock.
        std::vector<Task> dead;
        std::shared_ptr<Backend> wake;
        {
            ZARIVUVE::WMutexLock lk(m_);
            if (shutDown_) return;
            stopPending_ = true;
            stopped_ = true;
            releaseWaitersLocked(dead);
            wake = backend_;
        }
        if (wake) wake->wakeUp();
    }

    // Final, unlike stop(): later posts and timers are refused. Queue and timers are swapped into
    // locals that die after the lock is released, since captured objects may call back into the
    // loop when destroyed. Waiters wake with ran still false.
    void shutdown() {
        std::deque<Entry> queue;
        std::map<TimerKey, TimerEntry> timers;
        {
            ZARIVUVE::WMutexLock lk(m_);
            shutDown_ = true;
            for (Entry& e : queue_) {
                if (e.wait) e.wait->done = true;
            }
            queue.swap(queue_);
            timers.swap(timers_);
            timerDue_.clear();
            waitersQueued_ = 0;
            cv_.NotifyAll();
        }
    }

    // Once this returns, no task of the receiver starts any more, and when called off the main
    // thread none is still running either.
    void invalidate(const std::shared_ptr<ReceiverState>& state) {
        std::vector<Task> dead;
        ZARIVUVE::WMutexLock lk(m_);
        // Cleared under the lock, so dispatch() either sees it or has already counted its task in
        // running.
        state->alive.store(false);
        if (state->queued > 0) {
            bool released = false;
            // Rebuilding the queue keeps the other entries in their order.
            std::deque<Entry> kept;
            for (Entry& e : queue_) {
                if (e.receiver != state) {
                    kept.push_back(std::move(e));
                    continue;
                }
                if (e.wait) {
                    e.wait->done = true;
                    --waitersQueued_;
                    released = true;
                }
                dead.push_back(std::move(e.fn));
            }
            queue_.swap(kept);
            state->queued = 0;
            if (released) cv_.NotifyAll();
        }
        if (state->timers > 0) {
            for (auto it = timers_.begin(); it != timers_.end();) {
                if (it->second.receiver != state) {
                    ++it;
                    continue;
                }
                timerDue_.erase(it->first.second);
                dead.push_back(std::move(it->second.fn));
                it = timers_.erase(it);
            }
            state->timers = 0;
        }
        // A task of this receiver running on the main thread may still use
        // the object that owns the receiver: let it finish. On the main
        // thread such a task is up the stack, and waiting would never end.
        if (state->running > 0 && !isMainThread())
            while (state->running > 0) cv_.Wait(lk);
        // The dropped tasks are destroyed only after the unlock, because their captures may take
        // this lock again.
        lk.UnLock();
        dead.clear();
    }

    // One pass: the tasks queued so far, then the timers that are due. Returns when the next pass
    // is needed at the latest: now if tasks are left, otherwise the earliest timer or limit of the
    // innermost run, or max() for nothing planned.
    Clock::time_point dispatch() {
        checkMain("dispatch");
        ZARIVUVE::WMutexLock lk(m_);
        // Bounds the pass. If nextSeq_ is 8 here, tasks up to 7 run; a task that posts itself
        // again gets 8 or more and waits, so it cannot keep timers and shouldReturn() from their
        // turn.
        const std::uint64_t passEnd = nextSeq_;
        const TimerId timerEnd = nextTimerId_;
        const Clock::time_point passNow = Clock::now();

        // The stop request is checked before each task, so a stop() made by one leaves the rest
        // queued.
        while (!queue_.empty() && queue_.front().seq < passEnd && !returnRequestedLocked()) {
            Entry e = std::move(queue_.front());
            queue_.pop_front();
            if (e.receiver) --e.receiver->queued;
            if (e.wait) --waitersQueued_;
            if (e.receiver && !e.receiver->alive.load()) {
                if (e.wait) {
                    e.wait->done = true;
                    cv_.NotifyAll();
                }
                lk.UnLock();
                // Destroying the task may run code that posts, so it happens between unlock and
                // lock.
                e = Entry();
                lk.Lock();
                continue;
            }
            invokeUnlocked(lk, e.fn, true, e.receiver.get(), e.wait.get());
        }

        while (!returnRequestedLocked()) {
            // The search starts over each time: the lock was released while the last timer's task
            // ran, so an older iterator may be stale.
            auto it = timers_.begin();
            // Timers made during this pass wait for the next one.
            while (it != timers_.end() && it->first.first <= passNow && it->first.second >= timerEnd) ++it;
            // A repeating timer armed again in this pass is due after passNow, so it ends the
            // search and does not fire twice.
            if (it == timers_.end() || it->first.first > passNow) break;
            fireLocked(lk, it);
        }

        Clock::time_point next = Clock::time_point::max();
        if (!queue_.empty())
            next = Clock::now();
        else if (!timers_.empty())
            next = timers_.begin()->first.first;
        if (!frames_.empty()) {
            // Only the innermost run counts; an outer one checks its own limit once it is back in
            // control.
            const Frame& f = frames_.back();
            next = std::min(next, f.deadline);
            // The condition may be met by another thread without a post.
            if (f.done) next = std::min(next, Clock::now() + kConditionPoll);
        }
        return next;
    }

    // The backend asks this after each pass. A stop or shutdown is answered before the condition,
    // which is then not called.
    bool shouldReturn() const {
        checkMain("shouldReturn");
        // False outside a run, as when a toolkit's event handler calls dispatch() directly.
        if (frames_.empty()) return false;
        {
            ZARIVUVE::WMutexLock lk(m_);
            if (stopPending_ || shutDown_) return true;
        }
        const Frame& f = frames_.back();
        if (Clock::now() >= f.deadline) return true;
        // Called without the lock, since the condition is the caller's code and may use the loop.
        return f.done && (*f.done)();
    }

    // False when a stop made before this run was consumed instead.
    bool enterRun(Clock::time_point deadline, const std::function<bool()>* done) {
        ZARIVUVE::WMutexLock lk(m_);
        if (stopPending_) {
            stopPending_ = false;
            return false;
        }
        // A new run will drain the queue, so postAndWait() may accept waiters again.
        stopped_ = false;
        frames_.push_back(Frame{deadline, done});
        return true;
    }

    // A stop ends one run: clearing the request here keeps it from ending the outer run as well.
    void leaveRun() {
        ZARIVUVE::WMutexLock lk(m_);
        frames_.pop_back();
        stopPending_ = false;
        // An outer run carries on, so waiting is useful again.
        if (!frames_.empty()) stopped_ = false;
    }

    bool running() const { return !frames_.empty(); }

    std::shared_ptr<Backend> backend() const {
        ZARIVUVE::WMutexLock lk(m_);
        return backend_;
    }

    // A null backend brings back the default one.
    void installBackend(std::shared_ptr<Backend> backend) {
        if (!backend) backend = makeDefaultBackend();
        {
            ZARIVUVE::WMutexLock lk(m_);
            backend_ = backend;
        }
        // Whatever was queued before must not wait for the next post.
        backend->wakeUp();
    }

    std::size_t pendingTasks() const {
        ZARIVUVE::WMutexLock lk(m_);
        return queue_.size();
    }

private:
    // Number and place in the queue are given under the same lock, so seq rises from front to
    // back, which the bound in dispatch() relies on.
    void pushLocked(Task fn, std::shared_ptr<ReceiverState> receiver, std::shared_ptr<WaitState> wait)
        QV_REQUIRES(m_) {
        if (receiver) ++receiver->queued;
        queue_.push_back(Entry{nextSeq_++, std::move(fn), std::move(receiver), std::move(wait)});
    }

    bool returnRequestedLocked() const QV_REQUIRES(m_) {
        // Without a frame a pending stop does not hold up dispatch(); it is kept for the next
        // enterRun().
        return shutDown_ || (stopPending_ && !frames_.empty());
    }

    // Removes the timer from timers_ and its receiver's count. The entry in timerDue_ is left to
    // the caller.
    TimerEntry takeTimerLocked(std::map<TimerKey, TimerEntry>::iterator it) QV_REQUIRES(m_) {
        TimerEntry t = std::move(it->second);
        if (t.receiver) --t.receiver->timers;
        timers_.erase(it);
        return t;
    }

    // Runs fn with the lock released and takes the lock again, also when fn
    // throws. With consume, fn is destroyed before the lock is taken again,
    // since its captures may post. The analysis cannot follow a lock let go
    // and taken again through the caller's holder; the callers hold m_.
    void invokeUnlocked(ZARIVUVE::WMutexLock& lk, Task& fn, bool consume, ReceiverState* receiver,
                        WaitState* wait) QV_REQUIRES(m_) QV_NO_THREAD_SAFETY_ANALYSIS {
        // Its destructor does the bookkeeping on a normal return and on an exception alike.
        struct Relock {
            Core& core;
            ZARIVUVE::WMutexLock& lk;
            ReceiverState* receiver;
            WaitState* wait;
            ~Relock() {
                if (!lk.Held()) lk.Lock();
                bool notify = false;
                // Tasks of one receiver can nest through an inner run: the count goes from 2 to 1
                // to 0, and only at 0 may invalidate() stop waiting.
                if (receiver && --receiver->running == 0) notify = true;
                if (wait) {
                    wait->done = true;
                    // Also set when the task threw: the exception travels up the main thread, and
                    // the waiter only learns that its task ran.
                    wait->ran = true;
                    notify = true;
                }
                // Waiters of both kinds share cv_ and test different conditions, so all of them
                // must look.
                if (notify) core.cv_.NotifyAll();
            }
        } relock{*this, lk, receiver, wait};
        // Raised before the unlock; in a gap between the two, invalidate() could see 0 and return
        // just before the task starts.
        if (receiver) ++receiver->running;
        // Declared after relock and so destroyed before it, while the lock is still released.
        Task local;
        if (consume) local = std::move(fn);
        lk.UnLock();
        (consume ? local : fn)();
    }

    // Fires a due timer with the lock released (as invokeUnlocked does).
    void fireLocked(ZARIVUVE::WMutexLock& lk, std::map<TimerKey, TimerEntry>::iterator it)
        QV_REQUIRES(m_) QV_NO_THREAD_SAFETY_ANALYSIS {
        // Copied out now, because takeTimerLocked() erases the element that the iterator points
        // at.
        const Clock::time_point due = it->first.first;
        const TimerId id = it->first.second;
        timerDue_.erase(id);
        TimerEntry t = takeTimerLocked(it);
        const bool repeating = t.interval > Clock::duration::zero();
        if (!t.receiver || t.receiver->alive.load()) {
            firing_[id] = Firing{repeating, false};
            try {
                invokeUnlocked(lk, t.fn, false, t.receiver.get(), nullptr);
            } catch (...) {
                // A timer whose task throws is not armed again.
                firing_.erase(id);
                throw;
            }
            // Looked up afresh, since timers fired by a nested run may have changed the map.
            auto firing = firing_.find(id);
            const bool cancelled = firing->second.cancelled;
            firing_.erase(firing);
            // All of this can have changed while the task ran unlocked: it may have cancelled its
            // timer, invalidated its receiver or ended the loop.
            if (repeating && !cancelled && !shutDown_ && (!t.receiver || t.receiver->alive.load()) &&
                due < Clock::time_point::max() - t.interval) {
                // Keep the phase; skip the beats that were missed.
                Clock::time_point next = due + t.interval;
                const Clock::time_point now = Clock::now();
                // With due 100, interval 10 and now 135, next starts at 110; 25 / 10 + 1 is 3
                // beats, giving 140. At now 110 exactly it gives 120, so the result is later than
                // now.
                if (next <= now) next += ((now - next) / t.interval + 1) * t.interval;
                if (t.receiver) ++t.receiver->timers;
                timerDue_.emplace(id, next);
                timers_.emplace(TimerKey{next, id}, std::move(t));
                return;
            }
        }
        lk.UnLock();
        // The task is destroyed unlocked; the lock is then taken back because dispatch() goes on
        // under it.
        t = TimerEntry();
        lk.Lock();
    }

    // Takes each task with a waiter out of the queue and wakes the waiters. The tasks are handed
    // back in dead, for the caller to destroy after unlocking.
    void releaseWaitersLocked(std::vector<Task>& dead) QV_REQUIRES(m_) {
        if (waitersQueued_ == 0) return;
        std::deque<Entry> kept;
        for (Entry& e : queue_) {
            if (!e.wait) {
                kept.push_back(std::move(e));
                continue;
            }
            e.wait->done = true;
            if (e.receiver) --e.receiver->queued;
            dead.push_back(std::move(e.fn));
        }
        queue_.swap(kept);
        waitersQueued_ = 0;
        cv_.NotifyAll();
    }

    // Mutable because the const isMainThread() may claim the role on the first ask.
    mutable std::atomic<std::thread::id> main_{};

    // Also guards the receivers' and the waiters' counts and flags
    // (ReceiverState, WaitState), which the analysis cannot name.
    mutable ZARIVUVE::WMutex m_;
    // Waiters in postAndWait() and in invalidate().
    ZARIVUVE::WCondition cv_;
    std::deque<Entry> queue_ QV_GUARDED_BY(m_);
    std::uint64_t nextSeq_ QV_GUARDED_BY(m_) = 1;
    // Entries in queue_ that have a waiter; a task already running is no longer counted.
    std::size_t waitersQueued_ QV_GUARDED_BY(m_) = 0;
    // Ordered by due time, then id, so the first element is the next to fire.
    std::map<TimerKey, TimerEntry> timers_ QV_GUARDED_BY(m_);
    // Finds the key in timers_ for an id. Both maps must hold the same timers.
    std::unordered_map<TimerId, Clock::time_point> timerDue_ QV_GUARDED_BY(m_);
    std::unordered_map<TimerId, Firing> firing_ QV_GUARDED_BY(m_);
    TimerId nextTimerId_ QV_GUARDED_BY(m_) = 1;
    // A stop that no run has consumed yet.
    bool stopPending_ QV_GUARDED_BY(m_) = false;
    // Outlasts stopPending_: after the last run has ended it still turns waiters away, until a new
    // run begins.
    bool stopped_ QV_GUARDED_BY(m_) = false;
    bool shutDown_ QV_GUARDED_BY(m_) = false;
    std::shared_ptr<Backend> backend_ QV_GUARDED_BY(m_);

    // Main thread only; changed under m_ too, so that dispatch may read it
    // with the lock held.
    std::vector<Frame> frames_;
};

}  // namespace detail

namespace {

// Sleeps between passes on a condition variable. The flag remembers a wakeUp() that comes while
// dispatch() is busy, so the next wait ends at once, and several such calls cost one extra pass.
class DefaultBackend : public Backend {
public:
    void wakeUp() override {
        {
            ZARIVUVE::WMutexLock lk(m_);
            // Set under the lock, so it cannot fall between the sleeper's test of the flag and its
            // going to sleep.
            woken_ = true;
        }
        cv_.NotifyOne();
    }

    void run(RunLoop& loop) override {
        for (;;) {
            const Clock::time_point next = loop.dispatch();
            if (loop.shouldReturn()) return;
            ZARIVUVE::WMutexLock lk(m_);
            // max() means that nothing is planned, so the wait has no time limit.
            if (next == Clock::time_point::max()) {
                while (!woken_) cv_.Wait(lk);
            } else {
                while (!woken_ && cv_.WaitUntil(lk, next)) {
                }
            }
            // Cleared before the next dispatch(), so that a wake-up during that pass asks for
            // another one.
            woken_ = false;
        }
    }

private:
    ZARIVUVE::WMutex m_;
    ZARIVUVE::WCondition cv_;
    bool woken_ QV_GUARDED_BY(m_) = false;
};

}  // namespace

std::shared_ptr<Backend> makeDefaultBackend() {
    return std::make_shared<DefaultBackend>();
}

// RunLoop

RunLoop::RunLoop() : core_(std::make_shared<detail::Core>(false)) {}
RunLoop::RunLoop(InitialThread) : core_(std::make_shared<detail::Core>(true)) {}
// Receivers and blocked threads may still hold the core; the shutdown makes it refuse new work and
// lets the waiters go.
RunLoop::~RunLoop() {
    core_->shutdown();
}

bool RunLoop::post(Task fn) {
    return core_->post(std::move(fn), nullptr);
}

bool RunLoop::postAndWait(Task fn) {
    // The waiter keeps the core alive, so that the loop's end can release it.
    std::shared_ptr<detail::Core> core = core_;
    return core->postAndWait(std::move(fn), nullptr);
}

TimerId RunLoop::addTimer(Clock::duration delay, Task fn) {
    return core_->addTimer(delay, std::move(fn), false, nullptr);
}

TimerId RunLoop::addRepeatingTimer(Clock::duration interval, Task fn) {
    return core_->addTimer(interval, std::move(fn), true, nullptr);
}

bool RunLoop::cancelTimer(TimerId id) {
    return core_->cancelTimer(id);
}
bool RunLoop::isMainThread() const {
    return core_->isMainThread();
}
void RunLoop::setMainThread() {
    core_->setMainThread();
}

// The common path of run(), runFor() and runUntil(): enter a frame, let the backend loop, leave
// the frame.
void RunLoop::runFrame(Clock::time_point deadline, const std::function<bool()>* done) {
    core_->checkMain("run");
    if (!core_->enterRun(deadline, done)) return;
    // Leaves the frame also when a task's exception passes through.
    struct Leave {
        detail::Core& core;
        ~Leave() { core.leaveRun(); }
    } leave{*core_};
    core_->backend()->run(*this);
}

void RunLoop::run() {
    runFrame(Clock::time_point::max(), nullptr);
}

void RunLoop::runFor(std::chrono::milliseconds time) {
    runFrame(detail::dueAfter(Clock::now(), time), nullptr);
}

bool RunLoop::runUntil(const std::function<bool()>& done, Clock::duration timeout) {
    if (done()) return true;
    runFrame(detail::dueAfter(Clock::now(), timeout), &done);
    // Asked again because a stop or the timeout may have ended the run; the result tells the
    // condition's state, not why the run ended.
    return done();
}

// Calls dispatch() itself and bypasses the backend, so it does not sleep and does not wait for
// timers due later.
void RunLoop::runUntilIdle() {
    core_->checkMain("runUntilIdle");
    if (!core_->enterRun(Clock::time_point::max(), nullptr)) return;
    struct Leave {
        detail::Core& core;
        ~Leave() { core.leaveRun(); }
    } leave{*core_};
    for (;;) {
        const Clock::time_point next = core_->dispatch();
        // Leftover tasks give the present time and due timers a past one, so a time still ahead
        // means that nothing is ready.
        if (core_->shouldReturn() || next > Clock::now()) return;
    }
}

void RunLoop::stop() {
    core_->stop();
}
Clock::time_point RunLoop::dispatch() {
    return core_->dispatch();
}
bool RunLoop::shouldReturn() const {
    return core_->shouldReturn();
}

void RunLoop::installBackend(std::shared_ptr<Backend> backend) {
    core_->checkMain("installBackend");
    // The old backend's run() would still be on the stack, while wake-ups went to the new one.
    if (core_->running()) {
        std::fprintf(stderr, "runloop: installBackend called during a run\n");
        std::abort();
    }
    core_->installBackend(std::move(backend));
}

std::size_t RunLoop::pendingTasks() const {
    return core_->pendingTasks();
}

// Receiver

Receiver::Receiver(RunLoop& loop) : core_(loop.core_), state_(std::make_shared<detail::ReceiverState>()) {}
Receiver::Receiver() : Receiver(mainLoop()) {}
// Tasks often use the object that owns the receiver, so none may start after this.
Receiver::~Receiver() {
    invalidate();
}

// Without a core there is no queue left to search, and the flag alone is enough.
void Receiver::invalidate() {
    if (auto core = core_.lock())
        core->invalidate(state_);
    else
        state_->alive.store(false);
}

bool Receiver::isValid() const {
    return state_->alive.load();
}

bool Receiver::post(Task fn) const {
    auto core = core_.lock();
    return core && core->post(std::move(fn), state_);
}

bool Receiver::postAndWait(Task fn) const {
    // The local pointer keeps the core alive while the caller is blocked, even if the RunLoop is
    // destroyed meanwhile.
    auto core = core_.lock();
    return core && core->postAndWait(std::move(fn), state_);
}

TimerId Receiver::addTimer(Clock::duration delay, Task fn) const {
    auto core = core_.lock();
    return core ? core->addTimer(delay, std::move(fn), false, state_) : 0;
}

TimerId Receiver::addRepeatingTimer(Clock::duration interval, Task fn) const {
    auto core = core_.lock();
    return core ? core->addTimer(interval, std::move(fn), true, state_) : 0;
}

bool Receiver::cancelTimer(TimerId id) const {
    auto core = core_.lock();
    return core && core->cancelTimer(id);
}

// The process-wide loop and the free functions over it.

RunLoop& mainLoop() {
    // Never destroyed: threads may still post while the process exits.
    static RunLoop* loop = new RunLoop(RunLoop::InitialThread{});
    return *loop;
}

// Answers for the process-wide loop; a RunLoop built elsewhere has a main thread of its own.
bool isMainThread() {
    return mainLoop().isMainThread();
}
void setMainThread() {
    mainLoop().setMainThread();
}

void mainThreadCheckFailed(const char* file, int line, const char* function) {
    std::fprintf(stderr, "%s:%d: %s must run on the main thread\n", file, line, function);
    std::abort();
}

bool post(Task fn) {
    return mainLoop().post(std::move(fn));
}
bool postAndWait(Task fn) {
    return mainLoop().postAndWait(std::move(fn));
}
TimerId addTimer(Clock::duration delay, Task fn) {
    return mainLoop().addTimer(delay, std::move(fn));
}
TimerId addRepeatingTimer(Clock::duration interval, Task fn) {
    return mainLoop().addRepeatingTimer(interval, std::move(fn));
}
bool cancelTimer(TimerId id) {
    return mainLoop().cancelTimer(id);
}
void run() {
    mainLoop().run();
}
void runFor(std::chrono::milliseconds time) {
    mainLoop().runFor(time);
}
bool runUntil(const std::function<bool()>& done, Clock::duration timeout) {
    return mainLoop().runUntil(done, timeout);
}
void runUntilIdle() {
    mainLoop().runUntilIdle();
}
void stop() {
    mainLoop().stop();
}

}  // namespace platform::runloop
