// Periodic timers of libraries that run without the framework (the network
// library's socket checks, the media transport's quality control).
#pragma once

#include <cstdint>

#include "framecore/zarivuve/WLog.h"
#include "framecore/zarivuve/WTimerWheel.h"

namespace ZARIVUVE {

// A timer target.
class ITimer {
public:
    virtual ~ITimer() = default;
    // Runs on the manager's thread with a lock of the manager held (see
    // WTimerWheel.h). 1 ends the timer; any other value keeps it.
    virtual int OnTimer(unsigned int timerId) = 0;
};

// Runs on the manager's thread with a lock of the manager held (see
// WTimerWheel.h). 1 ends the timer; any other value keeps it.
using WTIMER_CALLBACK = int (*)(unsigned int timerId, unsigned long long user);

class ITimerManager {
public:
    virtual ~ITimerManager() = default;
    // True when the thread started; false when it could not, or there are
    // no levels. The argument is not used.
    virtual bool StartTimer(signed char suspended) = 0;
    // Every timer is gone afterwards; ids start again at 1. Not from a
    // callback.
    virtual void StopTimer() = 0;
    // The new id; 0 for a null target or when not started. Callbacks may
    // add timers.
    virtual unsigned int AddTimer(ITimer* timer, unsigned int intervalMs) = 0;
    virtual unsigned int AddTimer(WTIMER_CALLBACK callback, unsigned long long user,
                                  unsigned int intervalMs) = 0;
    // Ignored when not started or for an unknown id. From inside a callback
    // (its own timer included) the timer never fires again.
    virtual void RemoveTimer(unsigned int timerId) = 0;
};

// The decimal timer wheel as a plain object. A timer node keeps the id it
// got when first used, so a timer made after another was removed may get
// the removed timer's id.
class WTimerManager : public WTimerWheel, public ITimerManager {
public:
    // `log` is kept and may be null; the manager writes no log.
    WTimerManager(unsigned int tickMs, unsigned int rangeMs, WLog* log);
    ~WTimerManager() override;

    bool StartTimer(signed char suspended) override;
    void StopTimer() override;
    unsigned int AddTimer(ITimer* timer, unsigned int intervalMs) override;
    unsigned int AddTimer(WTIMER_CALLBACK callback, unsigned long long user,
                          unsigned int intervalMs) override;
    void RemoveTimer(unsigned int timerId) override;

protected:
    Fired Fire(uint32_t timerId, WTimerTarget const& target) override;

private:
    [[maybe_unused]] WLog* m_pLog;
};

}  // namespace ZARIVUVE
