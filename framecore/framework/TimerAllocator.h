// The framework's timer service as components reach it through the component
// factory (IID_ITimerAllocator): periodic timers on the framework timer
// thread, a decimal wheel of 100, 1,000 and 10,000 ms levels.
#pragma once

#include <cstdint>
#include <cstring>

#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WNotify.h"

// A timer target object (notification kind 4).
class IWTimer {
public:
    // Non-zero ends the timer.
    virtual uint32_t OnTimer(uint32_t timerId) = 0;

protected:
    ~IWTimer() = default;
};

// Notification kind 4: the 8-byte slot of the record holds an IWTimer*.
constexpr uint32_t WBASE_NOTIFY_TYPE_TIMEROBJECT = 4;
// Notification kind 5 of a timer: the slot holds a function called as
// (timer id, the record's user context); non-zero ends the timer.
using WTIMER_NOTIFY_PROC = int (*)(uint32_t timerId, uint64_t userContext);

inline WBASE_NOTIFY MakeTimerNotify(IWTimer* timer) {
    WBASE_NOTIFY notify{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_TIMEROBJECT;
    static_assert(sizeof timer <= sizeof notify.pNotifyProc, "the slot holds a pointer");
    std::memcpy(static_cast<void*>(&notify.pNotifyProc), &timer, sizeof timer);
    return notify;
}

inline WBASE_NOTIFY MakeTimerNotify(WTIMER_NOTIFY_PROC callback, uint64_t userContext) {
    WBASE_NOTIFY notify{};
    notify.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    // Through void (*)(): the slot only carries the pointer, CTimerAllocator
    // calls it with its own type.
    notify.pNotifyProc = reinterpret_cast<WBASE_NOTIFY_PROC>(reinterpret_cast<void (*)()>(callback));
    notify.dwUserData = userContext;
    return notify;
}

inline IWTimer* GetTimerNotifyObject(WBASE_NOTIFY const& notify) {
    IWTimer* timer = nullptr;
    std::memcpy(&timer, static_cast<void const*>(&notify.pNotifyProc), sizeof timer);
    return timer;
}

// Every callback of every client runs on the one framework timer thread, one
// at a time, WITH A LOCK OF THE TIMER SERVICE HELD (the lock of the timer's
// wheel level). A callback may add timers and remove any timer, its own
// included (it then never fires again), but must not wait for another thread
// that adds or removes timers. It never stops the service (a debug build
// asserts that).
class ITimerAllocator : public IUnknown {
public:
    // A periodic timer of `intervalMs` that notifies `notify` (copied): kind 4
    // calls the IWTimer, kind 5 the function; a non-zero result ends the
    // timer. A kind 4 or 5 record without a target never fires; any other
    // kind ends the timer at its first due check without a call. The new
    // timer's id, or 0 for a null record, when the service is not started or
    // out of memory.
    virtual uint32_t AddTimer(uint32_t intervalMs, WBASE_NOTIFY* notify) = 0;
    // E_UNEXPECTED when the service is not started, else S_OK (also for an
    // unknown id).
    virtual HRESULT RemoveTimer(uint32_t timerId) = 0;

protected:
    ~ITimerAllocator() = default;
};
