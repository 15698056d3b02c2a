// The interfaces of the module's two thin audio components: the mixer of
// remote sources (IAudioGroup, component "AudioGroup") and the capture
// processor (IAudioProcessor, component "AudioProcessor"), for code that
// wants the audio library's pieces behind component interfaces. Nothing in
// the system creates them; they are made by class id.
//
// Threads: the components add no locking; the library objects serialise
// what they need themselves.
#pragma once

#include <cstdint>

#include "AVCore/audiocodec/AudioTypes.h"
#include "AVCore/avqostransfer/IPlaySyncTime.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"

class IAudioGroup : public IUnknown {
public:
    // Saturating mixers; they need no group.
    virtual HRESULT Mix16(short* dst, short* src, int samples) = 0;
    virtual HRESULT Mix16_2(short* dst, short* src1, short* src2, int samples) = 0;
    // Replaces the group; E_POINTER for null, E_FAIL when none is made.
    virtual HRESULT Create(tWAVEFORMATEX* format) = 0;
    virtual HRESULT Destroy() = 0;
    // Without a group the value operations answer 0 (false), the others E_FAIL.
    virtual bool SourceIsExist(uint32_t sourceID) = 0;
    virtual uint32_t AddSource() = 0;
    virtual HRESULT SetSyncTime(uint32_t sourceID, IPlaySyncTime* clock) = 0;
    virtual HRESULT RemoveSource(uint32_t sourceID) = 0;
    virtual HRESULT WriteSource(uint32_t sourceID, uint8_t* data, uint32_t len) = 0;
    virtual uint32_t ReadSource(uint32_t sourceID, uint8_t* buffer, uint32_t len) = 0;
    virtual HRESULT SetSourceVolume(uint32_t sourceID, int volume) = 0;
    virtual int GetSourceVolume(uint32_t sourceID) = 0;
    virtual HRESULT EnableSourceCalEnergy(uint32_t sourceID, bool enable) = 0;
    virtual uint32_t GetSourceEnergy(uint32_t sourceID) = 0;
    virtual uint32_t ReadData(uint8_t* buffer, uint32_t len) = 0;
    virtual uint32_t GetEnergy() = 0;
    virtual HRESULT EnableCalEnergy(bool enable) = 0;

protected:
    ~IAudioGroup() = default;
};

class IAudioProcessor : public IUnknown {
public:
    // Replaces the processor; E_POINTER for null, E_FAIL when none is made.
    virtual HRESULT Create(tWAVEFORMATEX* format) = 0;
    virtual HRESULT Destroy() = 0;
    // Without a processor: E_FAIL, or 0 for the value operations.
    virtual HRESULT SetParam(int id, void* value, int size) = 0;
    virtual uint32_t GetEnergy() = 0;
    // E_POINTER for a null packet, processor or not.
    virtual HRESULT Process(AudioStreamPacket* packet) = 0;
    virtual uint32_t GetInputBlockSize() = 0;
    virtual HRESULT GetParam(int id, void* value, int size) = 0;

protected:
    ~IAudioProcessor() = default;
};
