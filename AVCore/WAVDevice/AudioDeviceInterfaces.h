// The audio device component's interfaces: IAudioDevice (microphone,
// speaker, mixer sources, levels, volumes, mutes, parameters),
// IAudioEncSource (the encoded capture packets, as the media transport
// takes them) and IAudioDataSink (what receives packets or played PCM).
//
// Callers: the conference core and the core bridge (main thread), the media
// transport (its channel threads). All PCM is 16 kHz mono 16-bit.
#pragma once

#include <cstdint>

#include "AVCore/audiocodec/AudioTypes.h"
#include "AVCore/avqostransfer/IPlaySyncTime.h"
#include "AVCore/waudio/AudioParamIds.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"

// Receives each encoded capture packet (6-byte audio header and frames) or
// each buffer of mixed PCM exactly as it went to the speaker, on the audio
// device's worker thread. `userData` is the low 32 bits of the value given
// when the sink was added. A sink must not add or remove sinks from here.
class IAudioDataSink {
public:
    virtual HRESULT OnAudioData(uint8_t* data, uint32_t len, uint32_t userData) = 0;

protected:
    ~IAudioDataSink() = default;
};

class IAudioEncSource : public IUnknown {
public:
    // The capture sinks of IAudioDevice (AddCapDataSink, RemoveCapDataSink).
    virtual HRESULT AddDataSink(IAudioDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemoveDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT SetParam(int id, void* value, int size) = 0;
    virtual HRESULT GetParam(int id, void* value, int size) = 0;
    // False stops delivery to the capture sinks; capture goes on.
    virtual HRESULT EnableDataSink(bool enable) = 0;

protected:
    ~IAudioEncSource() = default;
};

// Engine operations answer E_NOINTERFACE while no engine exists (before the
// first start); levels answer 0 to 100 with max 100 and min 0.
class IAudioDevice : public IUnknown {
public:
    virtual uint32_t GetCapDevicesCount() = 0;
    virtual HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) = 0;
    virtual uint32_t GetPlayDevicesCount() = 0;
    virtual HRESULT GetPlayDeviceInfo(int index, wchar_t* name, uint32_t size) = 0;
    virtual uint32_t GetEncoderCount() = 0;
    virtual HRESULT GetEncoderInfo(int index, int* codecID, int* bitrate, wchar_t* name, uint32_t size) = 0;
    virtual HRESULT StartCapture(int device) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT StartPlay(int device) = 0;
    virtual HRESULT StopPlay() = 0;
    // Adding a sink twice keeps one entry.
    virtual HRESULT AddCapDataSink(IAudioDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemoveCapDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT AddPlayDataSink(IAudioDataSink* sink, uint64_t userData) = 0;
    virtual HRESULT RemovePlayDataSink(IAudioDataSink* sink) = 0;
    virtual HRESULT GetPlayDataFormat(tWAVEFORMATEX* format) = 0;
    // Values of 1, 2 or 4 bytes (the AUDIO_PARAM_* ids).
    virtual HRESULT SetParam(int id, void* value, int size) = 0;
    virtual HRESULT GetParam(int id, void* value, int size) = 0;
    // A new mixer source for a remote user; its id, 0 when none is made.
    virtual uint32_t AddSource() = 0;
    // Null detaches the play clock.
    virtual HRESULT SetSyncTime(uint32_t sourceID, IPlaySyncTime* clock) = 0;
    virtual HRESULT RemoveSource(uint32_t sourceID) = 0;
    virtual bool SourceIsExist(uint32_t sourceID) = 0;
    // One received packet (6-byte audio header and frames).
    virtual HRESULT WriteSource(uint32_t sourceID, uint8_t* data, uint32_t len) = 0;
    virtual HRESULT SetSourceVolume(uint32_t sourceID, int volume) = 0;
    virtual HRESULT GetSourceVolume(uint32_t sourceID, int* volume, int* max, int* min) = 0;
    virtual HRESULT GetSourceEnergy(uint32_t sourceID, int* energy, int* max, int* min) = 0;
    virtual HRESULT GetCapEnergy(int* energy, int* max, int* min) = 0;
    virtual HRESULT GetPlayEnergy(int* energy, int* max, int* min) = 0;
    virtual HRESULT SetCapVolume(int volume) = 0;
    virtual HRESULT GetCapVolume(int* volume, int* max, int* min) = 0;
    virtual HRESULT SetPlayVolume(int volume) = 0;
    virtual HRESULT GetPlayVolume(int* volume, int* max, int* min) = 0;
    virtual HRESULT SetCapMute(bool mute) = 0;
    virtual HRESULT GetCapMute(bool* mute) = 0;
    virtual HRESULT SetPlayMute(bool mute) = 0;
    virtual HRESULT GetPlayMute(bool* mute) = 0;
    virtual HRESULT SetCapInputType(uint32_t type) = 0;
    virtual HRESULT GetCapInputType(uint32_t* type) = 0;
    // The own encoded capture is also played (hear yourself).
    virtual HRESULT SetPlayLocal(bool on) = 0;
    virtual HRESULT GetPlayLocal(bool* on) = 0;
    // Silences the mixed output without touching the engine.
    virtual HRESULT SetPlaySoftMute(bool on) = 0;
    virtual HRESULT GetPlaySoftMute(bool* on) = 0;
    // The engine kind for the next engine creation.
    virtual HRESULT SetAudioEngine(int kind) = 0;
    virtual HRESULT StartAudioDevice(int capDevice, int playDevice) = 0;
    virtual HRESULT StopAudioDevice() = 0;

protected:
    ~IAudioDevice() = default;
};
