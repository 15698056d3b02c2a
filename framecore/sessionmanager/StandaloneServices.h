// The framework object's services (network, pooled memory, timers, local
// addresses) on one component factory, as the framework aggregates them, for
// programs and tests that run session managers without the framework.
// Creating other components is not offered.
#pragma once

#include "framecore/framework/CIPConfig.h"
#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/framework/CTimerAllocator.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/wnetwork/CFWNetwork.h"

namespace WSESSION {

class CStandaloneServices : public IComponentFactory, public FRAMEWORKSDK::CFrameUnknown {
public:
    explicit CStandaloneServices(char const* name)
        : CFrameUnknown(name, nullptr, nullptr),
          m_Net(GetOwner(), this),
          m_Mem(GetOwner(), this),
          m_Timer(GetOwner(), CTimerAllocator::kFrameworkTickMs, CTimerAllocator::kFrameworkRangeMs, this),
          m_IP(GetOwner(), this) {
        m_Mem.Init2(128, 0x400000, 10);
        m_IP.InitIPList();
    }
    FRAME_DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IComponentFactory)
            return GetComponentInterface(static_cast<IComponentFactory*>(this), out);
        if (iid == IID_IWNetwork) return GetComponentInterface(static_cast<IWNetwork*>(&m_Net), out);
        if (iid == IID_IMemoryAllocator)
            return GetComponentInterface(static_cast<IMemoryAllocator*>(&m_Mem), out);
        if (iid == IID_ITimerAllocator)
            return GetComponentInterface(static_cast<ITimerAllocator*>(&m_Timer), out);
        if (iid == IID_IIPConfig) return GetComponentInterface(static_cast<IIPConfig*>(&m_IP), out);
        return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
    }
    // Owned by its holder, not by its references.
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

    CFWNetwork m_Net;
    CMemoryAllocator m_Mem;
    CTimerAllocator m_Timer;
    CIPConfig m_IP;
};

}  // namespace WSESSION
