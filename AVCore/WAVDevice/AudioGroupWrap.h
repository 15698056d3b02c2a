// The "AudioGroup" component: IAudioGroup over one mixer of the audio
// library (WAudio_SourceGroup_*), made by Create and freed by Destroy or
// with the component.
#pragma once

#include "AVCore/WAVDevice/AudioToolInterfaces.h"

namespace WAVDevice {

// Presents one library mixer as a framework component: CreateInstance builds it empty, a query for
// IID_IAudioGroup hands out its mixer side, and Create gives it a group to work on. The handle is
// its only own state, so a component has at most one group at a time, and the source ids in use
// belong to that group.
class CAudioGroupWrap : public FRAMEWORKSDK::CFrameUnknown, public IAudioGroup {
public:
    FRAME_DECLARE_IUNKNOWN

    static FRAMEWORKSDK::CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                       int* result);
    ~CAudioGroupWrap() override;

    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    HRESULT Mix16(short* dst, short* src, int samples) override;
    HRESULT Mix16_2(short* dst, short* src1, short* src2, int samples) override;
    HRESULT Create(tWAVEFORMATEX* format) override;
    HRESULT Destroy() override;
    bool SourceIsExist(uint32_t sourceID) override;
    uint32_t AddSource() override;
    HRESULT SetSyncTime(uint32_t sourceID, IPlaySyncTime* clock) override;
    HRESULT RemoveSource(uint32_t sourceID) override;
    HRESULT WriteSource(uint32_t sourceID, uint8_t* data, uint32_t len) override;
    uint32_t ReadSource(uint32_t sourceID, uint8_t* buffer, uint32_t len) override;
    HRESULT SetSourceVolume(uint32_t sourceID, int volume) override;
    int GetSourceVolume(uint32_t sourceID) override;
    HRESULT EnableSourceCalEnergy(uint32_t sourceID, bool enable) override;
    uint32_t GetSourceEnergy(uint32_t sourceID) override;
    uint32_t ReadData(uint8_t* buffer, uint32_t len) override;
    uint32_t GetEnergy() override;
    HRESULT EnableCalEnergy(bool enable) override;

    // For tests: the library object, null when empty.
    const void* Handle() const { return m_hGroup; }

private:
    // Private, so that objects come from CreateInstance, which has the signature of a component
    // creation function.
    CAudioGroupWrap(IUnknown* outer, IComponentFactory* factory);

    // Opaque handle from the library, owned by this object. It is null until Create succeeds and
    // again when a later Create fails.
    void* m_hGroup = nullptr;
};

}  // namespace WAVDevice
