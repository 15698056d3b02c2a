// The main thread's run loop: a FIFO of tasks posted from any thread, timers
// on the monotonic clock, and receivers whose pending work is dropped when
// they go away. Tasks and timers run on the loop's main thread only.
//
// Passes: dispatch() runs the tasks that were queued when it began, in order,
// then the timers that were due when it began. Work added during a pass
// (a post from a running task, a zero-delay timer) waits for a later pass, so
// a post never runs inside the call that made it.
//
// Stopping: stop() makes the innermost run call return after the task in
// progress; the rest stays queued. A stop with no run in progress makes the
// next run return at once. From stop() until a run begins again, postAndWait()
// from other threads does not wait: the waiters queued at stop() are released
// and later ones return false, since nothing may drain the queue any more.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::runloop {

class Backend;
class Receiver;

using Clock = std::chrono::steady_clock;
using Task = std::function<void()>;
// 0 is never a timer.
using TimerId = std::uint64_t;

namespace detail {
class Core;
struct ReceiverState;
}  // namespace detail

class RunLoop {
public:
    // Serves the constructing thread.
    RunLoop();
    // Drops everything still queued and releases every waiter.
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Any thread. Queues fn for a later pass; never runs it inline. False
    // when the loop is shut down (fn is dropped).
    bool post(Task fn);

    // On the main thread runs fn inline. Elsewhere queues fn and blocks until
    // the main thread ran it (true) or it was dropped by stop() or the loop's
    // end (false).
    bool postAndWait(Task fn);

    // Any thread. fn runs once, on the first pass at or after now + delay.
    TimerId addTimer(Clock::duration delay, Task fn);
    // Any thread. fn runs every interval (at least 1 ms), keeping its phase;
    // beats missed while the main thread was busy are skipped, not bunched.
    TimerId addRepeatingTimer(Clock::duration interval, Task fn);
    // Any thread. True when this call kept the timer from firing again. A
    // repeating timer may cancel itself from its own callback.
    bool cancelTimer(TimerId id);

    bool isMainThread() const;
    // Makes the calling thread this loop's main thread. No run may be in
    // progress.
    void setMainThread();

    // Main thread. Run until stop().
    void run();
    // Main thread. Run until stop() or until the time has passed.
    void runFor(std::chrono::milliseconds time);
    // Main thread. Run until done() is true (checked after every pass and at
    // least every 5 ms), stop(), or timeout; returns done().
    bool runUntil(const std::function<bool()>& done, Clock::duration timeout);
    // Main thread. Run passes until no task is queued and no timer is due.
    // Never waits for a timer that is not yet due.
    void runUntilIdle();
    // Any thread.
    void stop();

    // Main thread, for backends (and tests): one pass, see above. Returns
    // when the loop wants the next pass: now when work is ready, else the
    // next timer, the end of the current run or the next check of its
    // condition; Clock::time_point::max() when nothing is pending.
    Clock::time_point dispatch();
    // Main thread, for backends: the current run call should return.
    bool shouldReturn() const;

    // Main thread, no run in progress. nullptr puts the default back.
    void installBackend(std::shared_ptr<Backend> backend);

    // Tasks queued and not yet run (diagnostics and tests).
    std::size_t pendingTasks() const;

private:
    friend class Receiver;
    friend RunLoop& mainLoop();
    struct InitialThread {};
    explicit RunLoop(InitialThread);
    void runFrame(Clock::time_point deadline, const std::function<bool()>* done);

    std::shared_ptr<detail::Core> core_;
};

// A token owned by an object that receives posts and timers. Everything
// posted or scheduled through it is dropped, without a call, once it is
// invalidated or destroyed, including tasks already queued; a thread
// blocked in postAndWait() through it is released. When invalidate() returns
// (on any thread), no task of this receiver is running or will run. Off the
// main thread it therefore waits for a task of this receiver in progress:
// do not hold a lock such a task takes while invalidating.
class Receiver {
public:
    explicit Receiver(RunLoop& loop);
    // On the process-wide loop.
    Receiver();
    ~Receiver();
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    void invalidate();
    bool isValid() const;

    // As RunLoop's, tagged with this receiver; false or 0 once it is invalid
    // or the loop has gone.
    bool post(Task fn) const;
    bool postAndWait(Task fn) const;
    TimerId addTimer(Clock::duration delay, Task fn) const;
    TimerId addRepeatingTimer(Clock::duration interval, Task fn) const;
    bool cancelTimer(TimerId id) const;

private:
    std::weak_ptr<detail::Core> core_;
    std::shared_ptr<detail::ReceiverState> state_;
};

// The process-wide loop of the main thread; it lives until the process ends.
RunLoop& mainLoop();

// The same calls on mainLoop().
bool post(Task fn);
bool postAndWait(Task fn);
TimerId addTimer(Clock::duration delay, Task fn);
TimerId addRepeatingTimer(Clock::duration interval, Task fn);
bool cancelTimer(TimerId id);
void run();
void runFor(std::chrono::milliseconds time);
bool runUntil(const std::function<bool()>& done, Clock::duration timeout);
void runUntilIdle();
void stop();

}  // namespace platform::runloop
