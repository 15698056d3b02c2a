// A component factory that holds only the log centre and the timer service,
// aggregated as the framework object holds them, for tests of the services
// on their own. Tests set HOME (or a log path) to a folder of their own.
#pragma once

#include "framecore/framework/CTimerAllocator.h"
#include "framecore/framework/WLogAllocator.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/IComponentFactory.h"

class LogTestFactory : public IComponentFactory, public FRAMEWORKSDK::CFrameUnknown {
public:
    LogTestFactory()
        : CFrameUnknown("LogTestFactory", nullptr, nullptr),
          m_Log(GetOwner(), this),
          m_Timer(GetOwner(), CTimerAllocator::kFrameworkTickMs, CTimerAllocator::kFrameworkRangeMs, this) {}

    FRAME_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IComponentFactory)
            return GetComponentInterface(static_cast<IComponentFactory*>(this), out);
        if (iid == IID_IWLogAllocator)
            return GetComponentInterface(static_cast<IWLogAllocator*>(&m_Log), out);
        if (iid == IID_ITimerAllocator)
            return GetComponentInterface(static_cast<ITimerAllocator*>(&m_Timer), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    // Owned by the test, never deleted through a release.
    uint32_t NonDelegatingRelease() override {
        ZARIVUVE::WAutoLock lock(&m_RefLock);
        if (m_cRef > 0) --m_cRef;
        return m_cRef;
    }

    HRESULT CreateComponent(GUID const&, GUID const&, IUnknown*, void** out) override {
        if (out) *out = nullptr;
        return E_FAIL;
    }
    HRESULT EnumCategory(GUID const&, PFN_EnumCategoryCallback, uint64_t) override { return S_OK; }

    uint32_t References() {
        ZARIVUVE::WAutoLock lock(&m_RefLock);
        return m_cRef;
    }

    WLogAllocator m_Log;
    CTimerAllocator m_Timer;
};
