#include "localservice/SessionHost.h"

#include "framecore/framework/CIPConfig.h"
#include "framecore/framework/CMemoryAllocator.h"
#include "framecore/framework/CTimerAllocator.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/sessionmanager/WSessionManager.h"
#include "framecore/wnetwork/CFWNetwork.h"
#include "framecore/wnetwork/WNetwork.h"

namespace LOCALSERVICE {

// The services as the framework object aggregates them; creating other
// components is not offered.
struct SessionHost::Framework : public IComponentFactory, public FRAMEWORKSDK::CFrameUnknown {
    Framework()
        : CFrameUnknown("LocalServiceFramework", nullptr, nullptr),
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
    // Owned by the host, not by its references.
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

SessionHost::SessionHost() = default;

SessionHost::~SessionHost() {
    Stop();
}

bool SessionHost::Start(std::string const& logDir, uint32_t maxTcpSockets, std::string& error) {
    if (m_framework) return true;
    if (WNET_Init(1, 1, maxTcpSockets, 1000, logDir.c_str()) != 0) {
        error = "the network library did not start";
        return false;
    }
    m_netStarted = true;
    m_framework = std::make_unique<Framework>();
    return true;
}

WSESSION::CWSessionManager* SessionHost::NewManager() {
    if (!m_framework) return nullptr;
    auto* m = new WSESSION::CWSessionManager(nullptr, m_framework.get());
    m->NonDelegatingAddRef();
    if (Interface(m)->Start() != S_OK) {
        m->NonDelegatingRelease();
        return nullptr;
    }
    m_managers.push_back(m);
    return m;
}

ISessionManager2* SessionHost::Interface(WSESSION::CWSessionManager* manager) {
    return static_cast<ISessionManager2*>(manager);
}

void SessionHost::Stop() {
    for (auto* m : m_managers) {
        Interface(m)->Stop();
        m->NonDelegatingRelease();
    }
    m_managers.clear();
    m_framework.reset();
    if (m_netStarted) WNET_Release();
    m_netStarted = false;
}

}  // namespace LOCALSERVICE
