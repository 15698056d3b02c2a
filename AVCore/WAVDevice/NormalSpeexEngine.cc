/*
 * Drives capture and playback through a single audio manager handle, which Init creates and
 * DestroyManager frees. Audio data runs from the manager through two static callbacks, which get
 * the engine as their user pointer and forward to the sink given to Init. Init has to come before
 * a start, since without a manager both directions fail. Volumes, mutes and the input type are
 * read and written as 32-bit manager parameters. The helpers ending in On, Of or With carry the
 * shared half of the work, so that a derived engine can reuse playback under its own log prefix.
 */
#include "AVCore/WAVDevice/NormalSpeexEngine.h"

#include <cstring>

#include "AVCore/WAVDevice/AVDevLog.h"
#include "AVCore/waudio/AudioParamIds.h"
#include "AVCore/waudio/WAudioApi.h"

namespace WAVDevice {

namespace {

// The 4 is the byte size of `value`. A missing manager gives E_FAIL here, so setters built on this
// helper need no check of their own.
HRESULT SetInt(void* manager, int id, int32_t value) {
    if (!manager) return E_FAIL;
    return WAudio_SetParam(manager, id, &value, 4) ? S_OK : E_FAIL;
}

}  // namespace

CNormalSpeexEngine::CNormalSpeexEngine() {
    AVDevLog("NormalSpeexEngine::Construction NormalSpeexEngine.\n");
}

CNormalSpeexEngine::~CNormalSpeexEngine() {
    AVDevLog("NormalSpeexEngine::Destruction NormalSpeexEngine.\n");
}

// `user` is the `this` that StartCapture registered. Without a sink the answer is 0; otherwise the
// sink's own result goes back to the manager.
int CNormalSpeexEngine::CaptureCallback(void* user, uint64_t, uint8_t* data, uint32_t len) {
    auto* engine = static_cast<CNormalSpeexEngine*>(user);
    if (!engine || !engine->m_pCallback) return 0;
    return engine->m_pCallback->HandleCaptureCallback(data, len);
}

int CNormalSpeexEngine::PlayCallback(void* user, uint64_t, uint8_t* data, uint32_t len) {
    auto* engine = static_cast<CNormalSpeexEngine*>(user);
    if (!engine || !engine->m_pCallback) return 0;
    return engine->m_pCallback->HandlePlayCallback(data, len);
}

// Sink and format are stored before the manager is looked at, so each call replaces them, even one
// that ends in E_FAIL. An existing manager is kept: a second Init redirects the callbacks to the
// new sink but does not create the manager again.
HRESULT CNormalSpeexEngine::InitWith(const char* prefix, IAudioEngineDataCallback* callback,
                                     tWAVEFORMATEX& format) {
    AVDevLog("%s::use normal audio module.\n", prefix);
    m_pCallback = callback;
    m_format = format;
    if (m_hAudio) return S_OK;
    m_hAudio = WAudio_Create(format);
    if (!m_hAudio) {
        AVDevLog("%s::WAudio_Create Failed.\n", prefix);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CNormalSpeexEngine::Init(IAudioEngineDataCallback* callback, tWAVEFORMATEX& format, AudioParam&) {
    return InitWith("NormalSpeexEngine", callback, format);
}

HRESULT CNormalSpeexEngine::StartCapture(int device) {
    AVDevLog("NormalSpeexEngine::Start Audio Capture Device %d.\n", device);
    if (m_hAudio && WAudio_StartCapture(m_hAudio, device, this, &CaptureCallback)) {
        AVDevLog("NormalSpeexEngine::Start Audio Capture Device %d OK.\n", device);
        return S_OK;
    }
    AVDevLog("NormalSpeexEngine::Start Audio Capture Device %d Failed.\n", device);
    return E_FAIL;
}

HRESULT CNormalSpeexEngine::StopCapture() {
    AVDevLog("NormalSpeexEngine::Stop Capture.\n");
    WAudio_StopCapture(m_hAudio);
    return S_OK;
}

// Registers PlayCallback with this engine as user pointer, so the engine has to outlive the
// playback it starts.
HRESULT CNormalSpeexEngine::StartPlayOn(const char* prefix, int device) {
    AVDevLog("%s::Start Audio Play Device %d.\n", prefix, device);
    if (m_hAudio && WAudio_StartPlay(m_hAudio, device, this, &PlayCallback)) {
        AVDevLog("%s::Start Audio Play Device %d OK.\n", prefix, device);
        return S_OK;
    }
    AVDevLog("%s::Start Audio Play Device %d Failed.\n", prefix, device);
    return E_FAIL;
}

HRESULT CNormalSpeexEngine::StopPlayOn(const char* prefix) {
    AVDevLog("%s::Stop Play.\n", prefix);
    WAudio_StopPlay(m_hAudio);
    return S_OK;
}

HRESULT CNormalSpeexEngine::StartPlay(int device) {
    return StartPlayOn("NormalSpeexEngine", device);
}

HRESULT CNormalSpeexEngine::StopPlay() {
    return StopPlayOn("NormalSpeexEngine");
}

// The ids from AEC to AGC are treated as one unbroken range, so their numeric order matters and an
// id added between them becomes supported. Volumes, mutes and input type have their own setters
// and bypass this test.
bool CNormalSpeexEngine::SupportParam(int id) {
    return (id >= AUDIO_PARAM_AEC && id <= AUDIO_PARAM_AGC) || id == AUDIO_PARAM_CAP_VOLUME_AUTO_ADJUST;
}

// The null test comes first, so a null value is E_POINTER even for an unsupported id or without a
// manager.
HRESULT CNormalSpeexEngine::SetParam(int id, void* value, int size) {
    if (!value) return E_POINTER;
    if (!m_hAudio || !SupportParam(id)) return E_FAIL;
    return WAudio_SetParam(m_hAudio, id, value, size) ? S_OK : E_FAIL;
}

HRESULT CNormalSpeexEngine::GetParam(int id, void* value, int size) {
    if (!value) return E_POINTER;
    if (!m_hAudio || !SupportParam(id)) return E_FAIL;
    return WAudio_GetParam(m_hAudio, id, value, size) ? S_OK : E_FAIL;
}

HRESULT CNormalSpeexEngine::SetCapVolume(int volume) {
    return SetInt(m_hAudio, AUDIO_PARAM_CAP_VOLUME, volume);
}

// Each out pointer may be null. Without a manager the volume reads 0 with S_OK, while `max` and
// `min` stay as they were. With one, the range is fixed: a manager value of 40 gives volume 40,
// max 100, min 0.
HRESULT CNormalSpeexEngine::GetVolumeOf(int id, int* volume, int* max, int* min) {
    if (!m_hAudio) {
        if (volume) *volume = 0;
        return S_OK;
    }
    int32_t value = 0;
    if (!WAudio_GetParam(m_hAudio, id, &value, 4)) return E_FAIL;
    if (volume) *volume = value;
    if (max) *max = 100;
    if (min) *min = 0;
    return S_OK;
}

HRESULT CNormalSpeexEngine::GetCapVolume(int* volume, int* max, int* min) {
    return GetVolumeOf(AUDIO_PARAM_CAP_VOLUME, volume, max, min);
}

// Without a manager the new volume is dropped and S_OK returned, before SetInt could make it
// E_FAIL. SetCapVolume has no such exception.
HRESULT CNormalSpeexEngine::SetPlayVolumeOn(int volume) {
    if (!m_hAudio) return S_OK;
    return SetInt(m_hAudio, AUDIO_PARAM_PLAY_VOLUME, volume);
}

HRESULT CNormalSpeexEngine::SetPlayVolume(int volume) {
    return SetPlayVolumeOn(volume);
}

HRESULT CNormalSpeexEngine::GetPlayVolume(int* volume, int* max, int* min) {
    return GetVolumeOf(AUDIO_PARAM_PLAY_VOLUME, volume, max, min);
}

HRESULT CNormalSpeexEngine::SetCapMute(bool mute) {
    AVDevLog("NormalSpeexEngine::SetCapMute %d.\n", mute ? 1 : 0);
    return SetInt(m_hAudio, AUDIO_PARAM_CAP_MUTE, mute ? 1 : 0);
}

HRESULT CNormalSpeexEngine::GetCapMute(bool* mute) {
    if (!mute) return E_POINTER;
    if (!m_hAudio) return E_FAIL;
    int32_t value = 0;
    if (!WAudio_GetParam(m_hAudio, AUDIO_PARAM_CAP_MUTE, &value, 4)) return E_FAIL;
    *mute = value != 0;
    return S_OK;
}

HRESULT CNormalSpeexEngine::SetPlayMuteOn(const char* prefix, bool mute) {
    AVDevLog("%s::SetPlayMute %d.\n", prefix, mute ? 1 : 0);
    return SetInt(m_hAudio, AUDIO_PARAM_PLAY_MUTE, mute ? 1 : 0);
}

HRESULT CNormalSpeexEngine::SetPlayMute(bool mute) {
    return SetPlayMuteOn("NormalSpeexEngine", mute);
}

// Reads a different id from the one SetPlayMuteOn writes, so the result is the state the manager
// reports. Any nonzero value counts as muted; on failure `mute` is left untouched.
HRESULT CNormalSpeexEngine::GetPlayMuteOf(bool* mute) {
    if (!mute) return E_POINTER;
    int32_t value = 0;
    if (!WAudio_GetParam(m_hAudio, AUDIO_PARAM_PLAY_MUTE_STATE, &value, 4)) return E_FAIL;
    *mute = value != 0;
    return S_OK;
}

HRESULT CNormalSpeexEngine::GetPlayMute(bool* mute) {
    return GetPlayMuteOf(mute);
}

HRESULT CNormalSpeexEngine::SetCapInputType(uint32_t type) {
    return SetInt(m_hAudio, AUDIO_PARAM_CAP_INPUT_TYPE, static_cast<int32_t>(type));
}

HRESULT CNormalSpeexEngine::GetCapInputType(uint32_t* type) {
    if (!type) return E_POINTER;
    int32_t value = 0;
    if (!WAudio_GetParam(m_hAudio, AUDIO_PARAM_CAP_INPUT_TYPE, &value, 4)) return E_FAIL;
    *type = static_cast<uint32_t>(value);
    return S_OK;
}

// After an error the other direction may still be running, and StopAudioDevice ends it. When both
// fail, the capture error is the one returned.
HRESULT CNormalSpeexEngine::StartAudioDevice(int capDevice, int playDevice) {
    AVDevLog("NormalSpeexEngine::Start Audio Device,CapDev = %d,PlayDev = %d.\n", capDevice, playDevice);
    if (!m_hAudio) {
        AVDevLog("NormalSpeexEngine::Start Audio Device Failed,CapDev = %d,PlayDev = %d.\n", capDevice,
                 playDevice);
        return E_FAIL;
    }
    const HRESULT capture = StartCapture(capDevice);
    const HRESULT play = StartPlay(playDevice);
    return FAILED(capture) ? capture : play;
}

HRESULT CNormalSpeexEngine::StopAudioDevice() {
    AVDevLog("NormalSpeexEngine::Stop Audio Device.\n");
    WAudio_StopCapture(m_hAudio);
    WAudio_StopPlay(m_hAudio);
    return S_OK;
}

// Clearing the handle makes later starts fail rather than use a freed manager, and lets InitWith
// create a new one.
void CNormalSpeexEngine::DestroyManager() {
    WAudio_Destroy(m_hAudio);
    m_hAudio = nullptr;
}

// The manager goes first because its callbacks carry `this`. The engine has to come from new, and
// its pointer is dead after this call.
void CNormalSpeexEngine::DeleteSelfObject() {
    DestroyManager();
    delete this;
}

}  // namespace WAVDevice
