// The seam between the run loop's queue and whatever event loop drains it.
//
// The queue, the timers and the receivers live in RunLoop; a backend only
// decides how the main thread gets to RunLoop::dispatch(). The default
// backend waits on a condition variable. A toolkit backend answers wakeUp()
// by posting an event to the toolkit's own loop whose handler calls
// dispatch() and arms a toolkit timer for the time dispatch() returns, so the
// queue also drains inside the toolkit's nested (modal) loops.
#pragma once

#include <memory>

namespace platform::runloop {

class RunLoop;

class Backend {
public:
    virtual ~Backend() = default;

    // Any thread, never under the loop's lock. Work became ready, a timer now
    // falls due earlier than before, or stop() was called: make the main
    // thread call RunLoop::dispatch() soon. Called often; coalesce.
    virtual void wakeUp() = 0;

    // Main thread, from RunLoop::run(), runFor() and runUntil(). Calls
    // loop.dispatch() again no later than the time point it returns, and on
    // every wakeUp(), until loop.shouldReturn() is true after a dispatch.
    virtual void run(RunLoop& loop) = 0;
};

// The loop of our own: a condition variable and a flag.
std::shared_ptr<Backend> makeDefaultBackend();

}  // namespace platform::runloop
