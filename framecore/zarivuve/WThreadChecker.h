// A check that an object is used from one thread only: the thread checker
// binds to the first thread that asks it and answers whether the caller is
// that thread. Worker objects that belong to one thread (a capture
// processor, an encoding thread, a render thread) hold one and check it at
// the top of every entry:
//
//   void VideoEncoderThread::Encode(...) {
//       QV_DCHECK_RUN_ON(&m_EncodeThread);
//       ...
//   }
//
// Fields that only that thread touches can be QV_GUARDED_BY(m_EncodeThread):
// clang's -Wthread-safety then checks that every use sits behind the check.
// With debug checks off (WCheck.h) the checker is empty and costs nothing.
// Any thread may call it.
#pragma once

#include <atomic>

#include "framecore/zarivuve/WCheck.h"
#include "framecore/zarivuve/WThreadAnnotations.h"

namespace ZARIVUVE {

class QV_CAPABILITY("thread") WThreadChecker {
public:
    WThreadChecker() = default;
    WThreadChecker(const WThreadChecker&) = delete;
    WThreadChecker& operator=(const WThreadChecker&) = delete;

#if QV_DCHECK_IS_ON
    // True on the bound thread; the first call binds the calling thread.
    bool IsCurrent() const {
        const int self = CurrentThreadId();
        int bound = 0;
        return m_Thread.compare_exchange_strong(bound, self, std::memory_order_relaxed) || bound == self;
    }
    // The next call binds again: for an object handed to another thread
    // (a worker that is stopped and started on a new thread).
    void Detach() {
        m_Thread.store(0, std::memory_order_relaxed);
    }

private:
    mutable std::atomic<int> m_Thread{0};  // CurrentThreadId(), 0 unbound
#else
    bool IsCurrent() const {
        return true;
    }
    void Detach() {}
#endif
};

// Holds the checker's capability for the analysis; what is checked at run
// time is QV_DCHECK_RUN_ON's own check.
class QV_SCOPED_CAPABILITY WThreadCheckerScope {
public:
    explicit WThreadCheckerScope(WThreadChecker const* checker) QV_ACQUIRE(checker) { (void)checker; }
    ~WThreadCheckerScope() QV_RELEASE() {}
    WThreadCheckerScope(const WThreadCheckerScope&) = delete;
    WThreadCheckerScope& operator=(const WThreadCheckerScope&) = delete;
};

}  // namespace ZARIVUVE

#define QV_THREAD_CHECK_CONCAT_(a, b) a##b
#define QV_THREAD_CHECK_NAME_(line) QV_THREAD_CHECK_CONCAT_(qv_run_on_scope_, line)

// Aborts (debug checks on) unless the caller runs on the checker's thread;
// fields guarded by the checker may be used for the rest of the scope.
#define QV_DCHECK_RUN_ON(checker)                                             \
    ::ZARIVUVE::WThreadCheckerScope QV_THREAD_CHECK_NAME_(__LINE__)(checker); \
    QV_DCHECK((checker)->IsCurrent())
