// The standard audio engine: capture and playback through the audio manager
// (the WAudio_* functions over the platform audio layer), with the manager's
// echo cancellation, mutes and switches.
//
// Callers: the audio device component under its engine lock; made and
// destroyed by the global device manager.
#pragma once

#include "AVCore/WAVDevice/AudioEngine.h"

namespace WAVDevice {

class CNormalSpeexEngine : public IAudioEngine {
public:
    CNormalSpeexEngine();
    ~CNormalSpeexEngine() override;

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
    bool SupportParam(int id) override;
    HRESULT Init(IAudioEngineDataCallback* callback, tWAVEFORMATEX& format, AudioParam& param) override;
    // Starts both directions; a failure of either is the result (both are tried).
    HRESULT StartAudioDevice(int capDevice, int playDevice) override;
    HRESULT StopAudioDevice() override;
    void DeleteSelfObject() override;

    // The two functions handed to the audio manager.
    static int CaptureCallback(void* user, uint64_t reserved, uint8_t* data, uint32_t len);
    static int PlayCallback(void* user, uint64_t reserved, uint8_t* data, uint32_t len);

protected:
    // Shared with the plug-in engine, which plays through the manager too.
    HRESULT StartPlayOn(const char* prefix, int device);
    HRESULT StopPlayOn(const char* prefix);
    HRESULT InitWith(const char* prefix, IAudioEngineDataCallback* callback, tWAVEFORMATEX& format);
    HRESULT SetPlayVolumeOn(int volume);
    HRESULT GetVolumeOf(int id, int* volume, int* max, int* min);
    HRESULT SetPlayMuteOn(const char* prefix, bool mute);
    HRESULT GetPlayMuteOf(bool* mute);
    // Stops and frees the audio manager (no callback runs after it).
    void DestroyManager();

    tWAVEFORMATEX m_format;
    void* m_hAudio = nullptr;  // the audio manager
    IAudioEngineDataCallback* m_pCallback = nullptr;
};

}  // namespace WAVDevice
