// The plug-in audio engine: captures from an outside plug-in (IAVPlugin)
// and plays through the audio manager like the standard engine. Volumes,
// capture mute and input type are not available; no parameter is supported.
//
// Callers: the audio device component under its engine lock; the global
// device manager makes it, destroys it and detaches it from a plug-in that
// is being removed (DetachAVPlugin, from any thread). The plug-in calls the
// sample function on its own thread.
#pragma once

#include <cstdint>

#include "AVCore/WAVDevice/AVPlugin.h"
#include "AVCore/WAVDevice/NormalSpeexEngine.h"
#include "framecore/zarivuve/WLock.h"

namespace WAVDevice {

// The capture format record sent to the plug-in.
struct PluginAudioFormat {
    uint32_t nSize = 20;
    uint32_t nFormatTag = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nChannels = 0;
    uint32_t nBitsPerSample = 0;
};
static_assert(sizeof(PluginAudioFormat) == 20);

class CPluginAudioEngine final : public CNormalSpeexEngine {
public:
    // The plug-in is not reference-counted by the engine.
    explicit CPluginAudioEngine(IAVPlugin* plugin);
    ~CPluginAudioEngine() override;

    HRESULT StartCapture(int device) override;
    HRESULT StopCapture() override;
    HRESULT StartPlay(int device) override;
    HRESULT StopPlay() override;
    HRESULT SetParam(int id, void* value, int size) override;
    HRESULT GetParam(int id, void* value, int size) override;
    HRESULT SetCapVolume(int volume) override;
    HRESULT GetCapVolume(int* volume, int* max, int* min) override;
    HRESULT SetPlayVolume(int volume) override;
    HRESULT GetPlayVolume(int* volume, int* max, int* min) override;
    HRESULT SetCapMute(bool mute) override;
    HRESULT GetCapMute(bool* mute) override;
    HRESULT SetPlayMute(bool mute) override;
    HRESULT GetPlayMute(bool* mute) override;
    HRESULT SetCapInputType(uint32_t type) override;
    HRESULT GetCapInputType(uint32_t* type) override;
    bool SupportParam(int) override { return false; }
    HRESULT Init(IAudioEngineDataCallback* callback, tWAVEFORMATEX& format, AudioParam& param) override;
    HRESULT StartAudioDevice(int capDevice, int playDevice) override;
    HRESULT StopAudioDevice() override;
    void DeleteSelfObject() override;

    // Stops capture and forgets the plug-in, which it returns; capture then
    // answers E_NOINTERFACE while playback goes on.
    IAVPlugin* DetachAVPlugin();

    // The sample function given to the plug-in.
    static void OnSample(AVPluginSample* sample, uint64_t user);

private:
    ZARIVUVE::WLock m_lock;  // the plug-in pointer
    IAVPlugin* m_pPlugin;
    PluginAudioFormat m_capFormat;
};

}  // namespace WAVDevice
