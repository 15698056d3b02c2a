/*
 * Puts the ITimerAllocator interface on top of WTimerWheel, which keeps the timers and their
 * timing. AddTimer turns a caller's WBASE_NOTIFY into a WTimerTarget for the wheel, and Fire turns
 * that target back into a call on an object or a function when the timer is due.
 */
#include "framecore/framework/CTimerAllocator.h"

#include "framecore/frameworksdk/ComponentIds.h"

CTimerAllocator::CTimerAllocator(IUnknown* outer, uint32_t tickMs, uint32_t rangeMs,
                                 IComponentFactory* factory)
    : CFrameUnknown("TimerAllocator", outer, factory), WTimerWheel(tickMs, rangeMs, IdPolicy::kCounting) {}

CTimerAllocator::~CTimerAllocator() {
    // Stopped here because Fire is overridden in this class: once this destructor is done, the
    // wheel could no longer reach the override.
    StopWheel();
}

HRESULT CTimerAllocator::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_ITimerAllocator) return GetComponentInterface(static_cast<ITimerAllocator*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

int CTimerAllocator::StartTimer(signed char) {
    return StartWheel() ? 1 : 0;
}

void CTimerAllocator::StopTimer() {
    StopWheel();
}

uint32_t CTimerAllocator::AddTimer(uint32_t intervalMs, WBASE_NOTIFY* notify) {
    // 0 means failure to the caller, as timer ids start at 1.
    if (!notify) return 0;
    ZARIVUVE::WTimerTarget target;
    target.type = notify->nNotifyType;
    target.user = notify->dwUserData;
    if (target.type == WBASE_NOTIFY_TYPE_TIMEROBJECT)
        target.object = GetTimerNotifyObject(*notify);
    else if (target.type == WBASE_NOTIFY_TYPE_CALLBACK)
        target.function = reinterpret_cast<void (*)()>(notify->pNotifyProc);
    return AddTarget(intervalMs, target);
}

// S_OK says only that the wheel is running; whether the id was found is not reported.
HRESULT CTimerAllocator::RemoveTimer(uint32_t timerId) {
    if (!IsRunning()) return E_UNEXPECTED;
    RemoveTarget(timerId);
    return S_OK;
}

// The callback's result decides the timer's fate: 0 keeps it, anything else removes it. A target
// of another type is accepted by AddTimer but removed here when it first fires.
ZARIVUVE::WTimerWheel::Fired CTimerAllocator::Fire(uint32_t timerId, ZARIVUVE::WTimerTarget const& target) {
    switch (target.type) {
        case WBASE_NOTIFY_TYPE_TIMEROBJECT: {
            if (!target.object) return Fired::kSkip;
            const uint32_t result = static_cast<IWTimer*>(target.object)->OnTimer(timerId);
            return result != 0 ? Fired::kRemove : Fired::kKeep;
        }
        case WBASE_NOTIFY_TYPE_CALLBACK: {
            if (!target.function) return Fired::kSkip;
            const int result = reinterpret_cast<WTIMER_NOTIFY_PROC>(target.function)(timerId, target.user);
            return result != 0 ? Fired::kRemove : Fired::kKeep;
        }
        default:
            return Fired::kRemove;
    }
}
