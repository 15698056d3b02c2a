// The framework's timer service.
#pragma once

#include <cstdint>

#include "framecore/framework/TimerAllocator.h"
#include "framecore/frameworksdk/FrameDefs.h"
#include "framecore/zarivuve/WTimerWheel.h"

// Aggregated under the framework object, which starts it at framework start
// and stops it at release. Timer ids count up from 1, skipping 0 and the ids
// of timers that still exist. See ITimerAllocator for the callback contract.
class CTimerAllocator : public FRAMEWORKSDK::CFrameUnknown,
                        public ITimerAllocator,
                        public ZARIVUVE::WTimerWheel {
public:
    // The framework timer thread's tick and range.
    static constexpr uint32_t kFrameworkTickMs = 100;
    static constexpr uint32_t kFrameworkRangeMs = 10000;

    CTimerAllocator(IUnknown* outer, uint32_t tickMs = kFrameworkTickMs, uint32_t rangeMs = kFrameworkRangeMs,
                    IComponentFactory* factory = nullptr);
    ~CTimerAllocator() override;

    FRAME_DECLARE_IUNKNOWN

    // Answers IID_ITimerAllocator and IID_IUnknown.
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    uint32_t AddTimer(uint32_t intervalMs, WBASE_NOTIFY* notify) override;
    HRESULT RemoveTimer(uint32_t timerId) override;

    // 1 when the timer thread started; 0 when it could not, or there are no
    // levels. The argument is not used.
    int StartTimer(signed char suspended = 0);
    // Every timer is gone afterwards; ids start again at 1.
    void StopTimer();

protected:
    Fired Fire(uint32_t timerId, ZARIVUVE::WTimerTarget const& target) override;
};
