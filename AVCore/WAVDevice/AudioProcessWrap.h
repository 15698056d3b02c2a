// The "AudioProcessor" component: IAudioProcessor over one capture
// processor of the audio library (WAudio_Processer_*), made by Create and
// freed by Destroy or with the component.
#pragma once

#include "AVCore/WAVDevice/AudioToolInterfaces.h"

namespace WAVDevice {

class CAudioProcessWrap : public FRAMEWORKSDK::CFrameUnknown, public IAudioProcessor {
public:
    FRAME_DECLARE_IUNKNOWN

    static FRAMEWORKSDK::CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                       int* result);
    ~CAudioProcessWrap() override;

    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    HRESULT Create(tWAVEFORMATEX* format) override;
    HRESULT Destroy() override;
    HRESULT SetParam(int id, void* value, int size) override;
    uint32_t GetEnergy() override;
    HRESULT Process(AudioStreamPacket* packet) override;
    uint32_t GetInputBlockSize() override;
    HRESULT GetParam(int id, void* value, int size) override;

    const void* Handle() const { return m_hProcessor; }

private:
    CAudioProcessWrap(IUnknown* outer, IComponentFactory* factory);

    void* m_hProcessor = nullptr;
};

}  // namespace WAVDevice
