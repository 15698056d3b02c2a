// The framework services and devices shared by every session object of one
// media transport component: the session manager, the audio device, the
// remote render manager, the timer and memory services and the optional
// client-to-client component. One reference is held on each.
//
// Filled once by the component's Initialize (caller thread) before any
// session starts; read by every session thread afterwards.
#pragma once

#include "framecore/frameworksdk/FrameUnknown.h"

class ISessionManager2;
class IAudioDevice;
class IVideoRenderManager;
class ITimerAllocator;
class IMemoryAllocator;
class IComponentFactory;
class IC2CTransfer;

namespace WMultiAVMP {

class CGlobalInterface {
public:
    virtual ~CGlobalInterface() { Release(); }

    // Queries each given object; the first failing query's code ends it.
    HRESULT Initialize(IComponentFactory* factory, IUnknown* audioDevice, IUnknown* renderManager,
                       IUnknown* sessionManager);
    // Asks the factory for the client-to-client component; false (and
    // logged) when no module provides it.
    bool CreateC2C(IComponentFactory* factory);
    // Releases and nulls everything, the client-to-client component last.
    void Release();

    ISessionManager2* m_pSessionManager = nullptr;
    IAudioDevice* m_pAudioDevice = nullptr;
    IVideoRenderManager* m_pRenderManager = nullptr;
    ITimerAllocator* m_pTimerAllocator = nullptr;
    IMemoryAllocator* m_pMemoryAllocator = nullptr;
    IC2CTransfer* m_pC2CTransfer = nullptr;
};

}  // namespace WMultiAVMP
