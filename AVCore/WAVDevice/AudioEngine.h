// The replaceable device layer under the audio device component: an engine
// starts and stops capture and playback on device indices, carries the
// volume, mute, input and processing settings down, and hands captured PCM
// to, and takes PCM to play from, its data callback.
//
// Engines are made by the global device manager (CreateAudioEngine) and
// given back to it (DestroyAudioEngine, which calls DeleteSelfObject).
//
// Threads: every operation is called by the audio device component under
// its engine lock. The data callback runs on the capture and play threads
// of the device layer (or the plug-in's thread), concurrently.
#pragma once

#include <cstdint>

#include "AVCore/audiocodec/AudioTypes.h"
#include "framecore/zarivuve/WBaseDefs.h"

namespace WAVDevice {

// The component's stored wishes and switches, in this order.
struct AudioParam {
    bool bPlay = false;
    int32_t nPlayDevice = -1;
    bool bCapture = false;
    int32_t nCapDevice = -1;
    int32_t nAGC = 1;
    int32_t nANS = 1;
    int32_t nAEC = 1;
    int32_t nVAD = 1;
    int32_t nCapVolumeAutoAdjust = 0;
    int32_t bCapMute = 0;
    int32_t bPlayMute = 0;
};

// Implemented by the audio device component.
class IAudioEngineDataCallback {
public:
    // Fills `buffer` with up to `len` bytes to play; the bytes written.
    virtual int HandlePlayCallback(uint8_t* buffer, uint32_t len) = 0;
    // Takes `len` captured bytes; the bytes taken.
    virtual int HandleCaptureCallback(uint8_t* data, uint32_t len) = 0;

protected:
    ~IAudioEngineDataCallback() = default;
};

class IAudioEngine {
public:
    virtual HRESULT StartCapture(int device) = 0;
    virtual HRESULT StopCapture() = 0;
    virtual HRESULT StartPlay(int device) = 0;
    virtual HRESULT StopPlay() = 0;
    virtual HRESULT SetParam(int id, void* value, int size) = 0;
    virtual HRESULT GetParam(int id, void* value, int size) = 0;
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
    virtual bool SupportParam(int id) = 0;
    virtual HRESULT Init(IAudioEngineDataCallback* callback, tWAVEFORMATEX& format, AudioParam& param) = 0;
    virtual HRESULT StartAudioDevice(int capDevice, int playDevice) = 0;
    virtual HRESULT StopAudioDevice() = 0;
    // Releases what the engine holds and deletes it.
    virtual void DeleteSelfObject() = 0;
    virtual ~IAudioEngine() = default;
};

}  // namespace WAVDevice
