#include "framecore/frameworksdk/FrameUnknown.h"

#include "framecore/frameworksdk/ComponentIds.h"

namespace FRAMEWORKSDK {

std::atomic<int32_t> CFrameBaseObject::m_cObjects{0};

CFrameUnknown::CFrameUnknown(char const* name, IUnknown* outer, IComponentFactory* factory)
    : m_pName(name ? name : ""), m_Inner(this), m_pUnknown(outer ? outer : &m_Inner), m_pFactory(factory) {}

CFrameUnknown::~CFrameUnknown() = default;

HRESULT CFrameUnknown::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown) {
        *out = static_cast<IUnknown*>(&m_Inner);
        NonDelegatingAddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

uint32_t CFrameUnknown::NonDelegatingAddRef() {
    ZARIVUVE::WAutoLock lock(&m_RefLock);
    ++m_cRef;
    return m_cRef > 0 ? m_cRef : 1;
}

uint32_t CFrameUnknown::NonDelegatingRelease() {
    {
        ZARIVUVE::WAutoLock lock(&m_RefLock);
        // While the destructor runs the count stays at 1, so that queries the
        // destructor makes on its own object cannot start a second deletion.
        if (m_bDestroying) {
            if (m_cRef > 1) --m_cRef;
            return m_cRef;
        }
        // An unreferenced object (fresh from CreateInstance) is not counted
        // below zero.
        if (m_cRef == 0) return 0;
        if (--m_cRef != 0) return m_cRef;
        m_cRef = 1;
        m_bDestroying = true;
    }
    delete this;
    return 0;
}

}  // namespace FRAMEWORKSDK
