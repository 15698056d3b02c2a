/*
 * Lets the wheel drive two kinds of target, an object or a plain function with a user value.
 * AddTimer packs either into a WTimerTarget, and the wheel's thread hands that back to Fire, which
 * makes the call.
 */
#include "framecore/zarivuve/WTimerManager.h"

namespace ZARIVUVE {

WTimerManager::WTimerManager(unsigned int tickMs, unsigned int rangeMs, WLog* log)
    : WTimerWheel(tickMs, rangeMs, IdPolicy::kNodeKeepsId), m_pLog(log) {}

WTimerManager::~WTimerManager() {
    // Stopped here because Fire is virtual: once the base destructor runs, this override is gone
    // while the thread could still call it.
    StopWheel();
}

bool WTimerManager::StartTimer(signed char) {
    return StartWheel();
}

void WTimerManager::StopTimer() {
    StopWheel();
}

unsigned int WTimerManager::AddTimer(ITimer* timer, unsigned int intervalMs) {
    if (!timer) return 0;
    WTimerTarget target;
    target.object = timer;
    return AddTarget(intervalMs, target);
}

unsigned int WTimerManager::AddTimer(WTIMER_CALLBACK callback, unsigned long long user,
                                     unsigned int intervalMs) {
    if (!callback) return 0;
    WTimerTarget target;
    // Stored under a generic function type; Fire must cast back to exactly WTIMER_CALLBACK before
    // calling.
    target.function = reinterpret_cast<void (*)()>(callback);
    target.user = user;
    return AddTarget(intervalMs, target);
}

void WTimerManager::RemoveTimer(unsigned int timerId) {
    RemoveTarget(timerId);
}

WTimerWheel::Fired WTimerManager::Fire(uint32_t timerId, WTimerTarget const& target) {
    int result;
    // AddTimer refuses null targets, so a null object means the function is set.
    if (target.object)
        result = static_cast<ITimer*>(target.object)->OnTimer(timerId);
    else
        result = reinterpret_cast<WTIMER_CALLBACK>(target.function)(timerId, target.user);
    return result == 1 ? Fired::kRemove : Fired::kKeep;
}

}  // namespace ZARIVUVE
