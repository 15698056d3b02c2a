/*
 * Captures audio from a plug-in while playback uses the audio manager inherited from the base
 * engine. StartCapture sends the plug-in the format stored by Init, registers OnSample and
 * switches the stream on; OnSample then passes matching samples to the sink. The plug-in pointer
 * is used under a lock because it can be detached from another thread, after which capture is
 * refused and playback still works. Init therefore has to precede StartCapture, which would
 * otherwise send a format nobody chose.
 */
#include "AVCore/WAVDevice/PluginAudioEngine.h"

#include <cstring>

#include "AVCore/WAVDevice/AVDevLog.h"
#include "AVCore/waudio/AudioParamIds.h"

namespace WAVDevice {

namespace {
// Handed to the shared base helpers so that their log lines name this engine.
constexpr char kPrefix[] = "PluginAudioEngine";
}

CPluginAudioEngine::CPluginAudioEngine(IAVPlugin* plugin) : m_pPlugin(plugin) {
    AVDevLog("PluginAudioEngine::Construction PluginAudioEngine.\n");
}

CPluginAudioEngine::~CPluginAudioEngine() {
    AVDevLog("PluginAudioEngine::Destruction PluginAudioEngine.\n");
}

HRESULT CPluginAudioEngine::Init(IAudioEngineDataCallback* callback, tWAVEFORMATEX& format, AudioParam&) {
    return InitWith(kPrefix, callback, format);
}

// `device` is only logged, since the plug-in was fixed at construction. Success returns the
// plug-in's own result from SetMediaFormat.
HRESULT CPluginAudioEngine::StartCapture(int device) {
    AVDevLog("PluginAudioEngine::Start Audio Capture Device %d.\n", device);
    m_capFormat.nFormatTag = m_format.wFormatTag;
    m_capFormat.nSamplesPerSec = m_format.nSamplesPerSec;
    m_capFormat.nChannels = m_format.nChannels;
    m_capFormat.nBitsPerSample = m_format.wBitsPerSample;
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (!m_pPlugin) return E_NOINTERFACE;
    const HRESULT hr = m_pPlugin->SetMediaFormat(AVPLUGIN_MEDIA_AUDIO, &m_capFormat, sizeof m_capFormat);
    if (hr < 0) {
        AVDevLog("PluginAudioEngine::Start Audio Capture Device %d Failed,hr = 0x%08x.\n", device,
                 static_cast<uint32_t>(hr));
        return hr;
    }
    // The callback is registered only after the format was accepted and before the stream is
    // enabled, so the first sample already has a receiver.
    m_pPlugin->SetSampleCallback(AVPLUGIN_MEDIA_AUDIO, &CPluginAudioEngine::OnSample,
                                 reinterpret_cast<uint64_t>(this));
    m_pPlugin->EnableMediaStream(AVPLUGIN_MEDIA_AUDIO, true);
    AVDevLog("PluginAudioEngine::Start Audio Capture Device %d OK.\n", device);
    return hr;
}

// Undoes StartCapture in reverse: the stream stops before its callback is taken away. With the
// plug-in detached there is nothing to do and the answer is still S_OK.
HRESULT CPluginAudioEngine::StopCapture() {
    AVDevLog("PluginAudioEngine::Stop Capture.\n");
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (m_pPlugin) {
        m_pPlugin->EnableMediaStream(AVPLUGIN_MEDIA_AUDIO, false);
        m_pPlugin->SetSampleCallback(AVPLUGIN_MEDIA_AUDIO, nullptr, 0);
    }
    return S_OK;
}

HRESULT CPluginAudioEngine::StartPlay(int device) {
    return StartPlayOn(kPrefix, device);
}

HRESULT CPluginAudioEngine::StopPlay() {
    return StopPlayOn(kPrefix);
}

// Gives the same answers as the base engine does for an unsupported id: E_POINTER for null,
// otherwise E_FAIL.
HRESULT CPluginAudioEngine::SetParam(int, void* value, int) {
    return value ? E_FAIL : E_POINTER;
}

HRESULT CPluginAudioEngine::GetParam(int, void* value, int) {
    return value ? E_FAIL : E_POINTER;
}

HRESULT CPluginAudioEngine::SetCapVolume(int) {
    return E_NOTIMPL;
}

// The outputs are filled despite E_NOTIMPL, so a caller that ignores the result still reads a
// defined 0 in a range of 0 to 100.
HRESULT CPluginAudioEngine::GetCapVolume(int* volume, int* max, int* min) {
    if (volume) *volume = 0;
    if (max) *max = 100;
    if (min) *min = 0;
    return E_NOTIMPL;
}

HRESULT CPluginAudioEngine::SetPlayVolume(int volume) {
    return SetPlayVolumeOn(volume);
}

HRESULT CPluginAudioEngine::GetPlayVolume(int* volume, int* max, int* min) {
    return GetVolumeOf(AUDIO_PARAM_PLAY_VOLUME, volume, max, min);
}

HRESULT CPluginAudioEngine::SetCapMute(bool mute) {
    AVDevLog("PluginAudioEngine::SetCapMute %d.\n", mute ? 1 : 0);
    return E_NOTIMPL;
}

HRESULT CPluginAudioEngine::GetCapMute(bool* mute) {
    return mute ? E_NOTIMPL : E_POINTER;
}

HRESULT CPluginAudioEngine::SetPlayMute(bool mute) {
    return SetPlayMuteOn(kPrefix, mute);
}

HRESULT CPluginAudioEngine::GetPlayMute(bool* mute) {
    return GetPlayMuteOf(mute);
}

HRESULT CPluginAudioEngine::SetCapInputType(uint32_t) {
    return E_NOTIMPL;
}

HRESULT CPluginAudioEngine::GetCapInputType(uint32_t* type) {
    return type ? E_NOTIMPL : E_POINTER;
}

// Playback is tried even when capture fails. After a detach, for example, capture gives
// E_NOINTERFACE, playback may start, and the result is E_NOINTERFACE.
HRESULT CPluginAudioEngine::StartAudioDevice(int capDevice, int playDevice) {
    AVDevLog("PluginAudioEngine::Start Audio Device,CapDev = %d,PlayDev = %d.\n", capDevice, playDevice);
    const HRESULT capture = StartCapture(capDevice);
    const HRESULT play = StartPlay(playDevice);
    return FAILED(capture) ? capture : play;
}

HRESULT CPluginAudioEngine::StopAudioDevice() {
    AVDevLog("PluginAudioEngine::Stop Audio Device.\n");
    StopCapture();
    StopPlay();
    return S_OK;
}

// StopCapture takes m_lock again on the same thread, so the lock has to be recursive. It must run
// before the pointer is cleared, or the plug-in would keep its callback into this engine.
IAVPlugin* CPluginAudioEngine::DetachAVPlugin() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    StopCapture();
    IAVPlugin* plugin = m_pPlugin;
    m_pPlugin = nullptr;
    return plugin;
}

// Both sources of callbacks, the manager and the plug-in, are shut off before the object goes,
// because each holds `this`.
void CPluginAudioEngine::DeleteSelfObject() {
    DestroyManager();
    DetachAVPlugin();
    delete this;
}

void CPluginAudioEngine::OnSample(AVPluginSample* sample, uint64_t user) {
    auto* engine = reinterpret_cast<CPluginAudioEngine*>(user);
    if (!sample || !engine || !engine->m_pCallback || !sample->pData) return;
    // A sample in another format than the one asked for is not ours to play.
    if (sample->pFormat &&
        (sample->nFormatSize != sizeof(PluginAudioFormat) ||
         std::memcmp(sample->pFormat, &engine->m_capFormat, sizeof(PluginAudioFormat)) != 0))
        return;
    engine->m_pCallback->HandleCaptureCallback(const_cast<uint8_t*>(sample->pData),
                                               static_cast<uint32_t>(sample->nDataLen));
}

}  // namespace WAVDevice
