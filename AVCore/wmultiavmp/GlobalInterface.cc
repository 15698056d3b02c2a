/*
 * Gathers the counted interface pointers that one component's sessions share and gives them back
 * together. Initialize keeps the reference each successful query adds, CreateC2C fetches the
 * optional part from the factory, and both the destructor and a repeated Initialize go through
 * Release.
 */
#include "AVCore/wmultiavmp/GlobalInterface.h"

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"
#include "AVCore/wmultiavmp/AVNetLog.h"
#include "AVCore/wmultiavmp/C2CTransfer.h"
#include "framecore/framework/TimerAllocator.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/frameworksdk/IMemoryAllocator.h"
#include "framecore/sessionmanager/ISessionManager2.h"

namespace WMultiAVMP {

namespace {
// Success with a null pointer becomes E_NOINTERFACE, so callers need to test only the code. On
// failure `out` is left as it was.
template <class T>
HRESULT Query(IUnknown* from, GUID const& iid, T*& out) {
    void* p = nullptr;
    HRESULT hr = from->QueryInterface(iid, &p);
    if (FAILED(hr)) return hr;
    if (!p) return E_NOINTERFACE;
    out = static_cast<T*>(p);
    return S_OK;
}
template <class T>
void Drop(T*& p) {
    if (p) p->Release();
    // Nulling makes a second Drop of the same pointer do nothing.
    p = nullptr;
}
}  // namespace

HRESULT CGlobalInterface::Initialize(IComponentFactory* factory, IUnknown* audioDevice,
                                     IUnknown* renderManager, IUnknown* sessionManager) {
    // This drops the client-to-client component as well, so CreateC2C has to come after
    // Initialize.
    Release();
    if (!sessionManager || !factory) return E_POINTER;
    HRESULT hr = S_OK;
    // A null device is skipped and its pointer stays null. When a later query fails, the
    // references already taken stay held until the next Release.
    if (audioDevice && FAILED(hr = Query(audioDevice, IID_IAudioDevice, m_pAudioDevice))) return hr;
    if (renderManager && FAILED(hr = Query(renderManager, IID_IVideoRenderManager, m_pRenderManager)))
        return hr;
    if (FAILED(hr = Query(sessionManager, IID_ISessionManager2, m_pSessionManager))) return hr;
    if (FAILED(hr = Query(factory, IID_ITimerAllocator, m_pTimerAllocator))) return hr;
    if (FAILED(hr = Query(factory, IID_IMemoryAllocator, m_pMemoryAllocator))) return hr;
    return S_OK;
}

bool CGlobalInterface::CreateC2C(IComponentFactory* factory) {
    Drop(m_pC2CTransfer);
    void* p = nullptr;
    if (!factory || FAILED(factory->CreateComponent(CLSID_C2CTransfer, IID_IC2CTransfer, nullptr, &p)) ||
        !p) {
        AVNetLog("Create C2CTransfer Component failed.\n");
        return false;
    }
    m_pC2CTransfer = static_cast<IC2CTransfer*>(p);
    return true;
}

void CGlobalInterface::Release() {
    Drop(m_pTimerAllocator);
    Drop(m_pMemoryAllocator);
    Drop(m_pSessionManager);
    Drop(m_pRenderManager);
    Drop(m_pAudioDevice);
    Drop(m_pC2CTransfer);
}

}  // namespace WMultiAVMP
