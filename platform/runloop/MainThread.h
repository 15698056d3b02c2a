// Which thread is the main thread, and a check that code runs there.
//
// The main thread is the process's initial thread (the one that entered
// main()), unless setMainThread() named another. The process-wide run loop
// (mainLoop()) serves that thread; a RunLoop made by a test serves the thread
// that constructed it.
#pragma once

namespace platform::runloop {

// True on the main thread of the process-wide loop.
bool isMainThread();

// Makes the calling thread the main thread of the process-wide loop. Call it
// before the loop first runs, while no other thread depends on the answer.
void setMainThread();

// Reports the broken check on stderr and aborts.
[[noreturn]] void mainThreadCheckFailed(const char* file, int line, const char* function);

}  // namespace platform::runloop

// Guards an entry that must run on the main thread. The check is one compare,
// so it stays in every build type; define QV_THREAD_CHECKS to 0 to drop it.
#ifndef QV_THREAD_CHECKS
#define QV_THREAD_CHECKS 1
#endif

#if QV_THREAD_CHECKS
#define QV_ASSERT_MAIN_THREAD()          \
    (::platform::runloop::isMainThread() \
         ? (void)0                       \
         : ::platform::runloop::mainThreadCheckFailed(__FILE__, __LINE__, __func__))
#else
#define QV_ASSERT_MAIN_THREAD() ((void)0)
#endif
