/*
 * Joins an audio engine to a capture processor, a playback mixer and two lists of data sinks.
 * Captured sound goes from the engine's callback into pooled buffers; one worker thread gathers it
 * into fixed blocks, processes them and calls the capture sinks. Playback is mixed straight into
 * the engine's buffer, and a copy is queued for the play sinks. Calls that reach the engine hold
 * m_EngineLock, and m_Param keeps the settings that an engine created later starts with. The
 * device callbacks take neither that lock nor the sink locks and go by atomics instead.
 */
#include "AVCore/WAVDevice/AudioDevice.h"

#include <algorithm>
#include <cstring>

#include "AVCore/WAVDevice/AVDevLog.h"
#include "AVCore/WAVDevice/GlobalDeviceManager.h"
#include "AVCore/waudiofilter/WAudioFilter.h"
#include "framecore/zarivuve/WTime.h"

namespace WAVDevice {

namespace {

// Two bytes a sample, as the format is 16-bit mono.
constexpr uint32_t kBlockBytes = CAudioDevice::kBlockSamples * 2;

// Bytes through every instance's callbacks, reported every 15 s or more by
// whichever worker sees the period end first.
struct RateCounter {
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint32_t> since{0};

    // Workers of several devices may call this at once. A start time of 0 means that no period has
    // begun, and the first call only begins one. At the end of a period the compare-exchange lets
    // a single caller move the start time, so one worker prints and resets the count while the
    // others return.
    void Report(const char* line) {
        const uint32_t now = ZARIVUVE::GetTickCount();
        uint32_t start = since.load();
        if (start == 0) {
            since.compare_exchange_strong(start, now);
            return;
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms.
        const uint32_t elapsed = now - start;
        if (elapsed < CAudioDevice::kRateReportMs || !since.compare_exchange_strong(start, now)) return;
        const uint64_t total = bytes.exchange(0);
        // Bytes per millisecond equal thousands of bytes per second: 480000 bytes in 15000 ms
        // print as 32.
        AVDevLog(line, static_cast<int>(total / elapsed));
    }
};
RateCounter g_CaptureRate;
RateCounter g_PlayRate;

// A parameter value of 1, 2 or 4 bytes as an int; false for other sizes.
bool ReadValue(const void* value, int size, int32_t& out) {
    switch (size) {
        case 1: {
            // memcpy because the caller's pointer need not be aligned. The signed type extends the
            // sign, so a byte of 0xFF reads as -1.
            int8_t v;
            std::memcpy(&v, value, 1);
            out = v;
            return true;
        }
        case 2: {
            int16_t v;
            std::memcpy(&v, value, 2);
            out = v;
            return true;
        }
        case 4:
            std::memcpy(&out, value, 4);
            return true;
        default:
            return false;
    }
}

// The reverse of ReadValue. The value is cut to the caller's width, so 300 written as one byte
// becomes 44. False means an unsupported size, and nothing is written then.
bool WriteValue(void* value, int size, int32_t v) {
    switch (size) {
        case 1: {
            const int8_t b = static_cast<int8_t>(v);
            std::memcpy(value, &b, 1);
            return true;
        }
        case 2: {
            const int16_t h = static_cast<int16_t>(v);
            std::memcpy(value, &h, 2);
            return true;
        }
        case 4:
            std::memcpy(value, &v, 4);
            return true;
        default:
            return false;
    }
}

void Levels(int* max, int* min) {
    if (max) *max = 100;
    if (min) *min = 0;
}

// Shortens a pointer for the %u log lines; the result identifies a sink in the log and cannot be
// turned back into an address.
uint32_t Low32(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

CAudioDevice::CAudioDevice(IUnknown* outer, IComponentFactory* factory, int* result)
    : CFrameUnknown("AudioDevice", outer, factory),
      ZARIVUVE::WPoolTemplate<CAudioBuffer>(kPoolBuffers, kPoolBufferBytes),
      m_pDeviceManager(CGlobalDeviceManager::GetInstance()),
      m_Accumulator(kAccumulatorBytes),
      m_PcmFormat(MonoPcm16(16000)) {
    *result = S_OK;
    // A constructor cannot return an error, so *result carries it to CreateInstance. Both the
    // mixer and the processor are tried before giving up, so that each failure is logged.
    m_hMixer = WAudio_SourceGroup_Create(m_PcmFormat);
    if (!m_hMixer) {
        AVDevLog("WAudio_SourceGroup_Create Failed.\n");
        *result = E_FAIL;
    }
    m_hProcessor = WAudio_Processer_Create(m_PcmFormat);
    if (!m_hProcessor) {
        AVDevLog("WAudio_Processer_Create Failed.\n");
        *result = E_FAIL;
    }
    if (*result != S_OK) return;
    int32_t codec = 5;
    WAudio_Processer_SetParam(m_hProcessor, AUDIO_PARAM_ENCODER, &codec, 4);
    // The worker starts last because it uses the processor and the mixer as soon as a buffer
    // arrives.
    if (!StartThread()) {
        AVDevLog("CAudioDevice: the worker thread cannot start.\n");
        *result = E_FAIL;
    }
}

CAudioDevice::~CAudioDevice() {
    AVDevLog("CAudioDevice::~CAudioDevice().\n");
    // The order matters. The worker uses the processor, the mixer and the sink lists, so it ends
    // first; the engine goes next because its play callback reads the mixer; only then are the
    // processor and mixer destroyed.
    SetStopFlag(true);
    StopThread();
    {
        ZARIVUVE::WAutoLock hold(&m_EngineLock);
        DestroyEngine();
    }
    WAudio_Processer_Destroy(m_hProcessor);
    WAudio_SourceGroup_Destroy(m_hMixer);
    {
        ZARIVUVE::WAutoLock hold(&m_CapSinkLock);
        m_CapSinks.clear();
    }
    {
        ZARIVUVE::WAutoLock hold(&m_PlaySinkLock);
        m_PlaySinks.clear();
    }
    AVDevLog("Destruction AudioDevice Component.\n");
}

FRAMEWORKSDK::CFrameUnknown* CAudioDevice::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                          int* result) {
    if (!result) return nullptr;
    auto* device = new CAudioDevice(outer, factory, result);
    // Negative results are failures. Nobody else holds the object yet, so it is deleted directly
    // and not through its reference count.
    if (*result < 0) {
        delete device;
        return nullptr;
    }
    return device;
}

HRESULT CAudioDevice::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    // The cast picks the base whose function table the caller will use. A plain this passed on as
    // void* could hand out the wrong one.
    if (iid == IID_IAudioDevice) return GetComponentInterface(static_cast<IAudioDevice*>(this), out);
    if (iid == IID_IAudioEncSource) return GetComponentInterface(static_cast<IAudioEncSource*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

// Devices and encoders.

uint32_t CAudioDevice::GetCapDevicesCount() {
    // A missing device manager counts as having no devices.
    return m_pDeviceManager ? m_pDeviceManager->GetAudioCapDevCount() : 0;
}

HRESULT CAudioDevice::GetCapDeviceInfo(int index, wchar_t* name, uint32_t size) {
    return m_pDeviceManager ? m_pDeviceManager->GetAudioCapDevInfo(index, name, size) : E_NOINTERFACE;
}

uint32_t CAudioDevice::GetPlayDevicesCount() {
    return m_pDeviceManager ? m_pDeviceManager->GetAudioPlayDevCount() : 0;
}

HRESULT CAudioDevice::GetPlayDeviceInfo(int index, wchar_t* name, uint32_t size) {
    return m_pDeviceManager ? m_pDeviceManager->GetAudioPlayDevInfo(index, name, size) : S_OK;
}

uint32_t CAudioDevice::GetEncoderCount() {
    return WAudio_GetEncoderCount();
}

HRESULT CAudioDevice::GetEncoderInfo(int index, int* codecID, int* bitrate, wchar_t* name, uint32_t size) {
    if (!codecID || !bitrate) return E_POINTER;
    // The range is checked on the full int, because the index is narrowed to a byte below and 256
    // would otherwise come out as encoder 0.
    if (index < 0 || static_cast<uint32_t>(index) >= WAudio_GetEncoderCount()) return E_FAIL;
    uint8_t id = 0;
    uint32_t rate = 0;
    WAudio_GetEncoderInfo(static_cast<uint8_t>(index), id, rate, name, size);
    *codecID = id;
    *bitrate = static_cast<int>(rate);
    return S_OK;
}

// Engine selection and creation.

void CAudioDevice::DestroyEngine() {
    // The caller holds m_EngineLock. The engine is stopped before it goes back to the manager, or
    // deletes itself when there is none, and the cleared pointer makes the next start create a new
    // one.
    if (!m_pEngine) return;
    m_pEngine->StopAudioDevice();
    if (m_pDeviceManager)
        m_pDeviceManager->DestroyAudioEngine(m_pEngine);
    else
        m_pEngine->DeleteSelfObject();
    m_pEngine = nullptr;
}

void CAudioDevice::RecreateIfNeeded(int device) {
    // The comparison needs the old device in m_Param, so callers run this before they store the
    // new one. Once the engine is destroyed here, they find no engine and go through CreateEngine.
    if (m_pEngine && device != m_Param.nCapDevice && m_pDeviceManager &&
        m_pDeviceManager->NeedRecreateAudioEngine(m_Param.nCapDevice, device))
        DestroyEngine();
}

HRESULT CAudioDevice::CreateEngine() {
    // Runs under m_EngineLock and starts whatever m_Param asks for, so callers set the device and
    // the bCapture or bPlay flag first. An engine that was created but failed to start stays in
    // m_pEngine, and the next start call goes to it.
    if (m_pEngine) return S_OK;
    if (!m_pDeviceManager) return E_FAIL;
    IAudioEngine* engine = nullptr;
    HRESULT hr = m_pDeviceManager->CreateAudioEngine(m_Param.nCapDevice, &engine, m_nEngineKind);
    if (FAILED(hr) || !engine) return FAILED(hr) ? hr : E_FAIL;
    m_pEngine = engine;
    // Failures of these are kept: the first one is the result.
    hr = m_pEngine->Init(this, m_PcmFormat, m_Param);
    if (m_Param.bCapture) {
        const HRESULT capture = m_pEngine->StartCapture(m_Param.nCapDevice);
        if (SUCCEEDED(hr)) hr = capture;
    }
    if (m_Param.bPlay) {
        const HRESULT play = m_pEngine->StartPlay(m_Param.nPlayDevice);
        if (SUCCEEDED(hr)) hr = play;
    }
    // The kept settings are replayed through the public setters. These take m_EngineLock again on
    // the same thread, so the lock has to allow nested locking. Their results do not change hr.
    int32_t value = m_Param.nAEC;
    SetParam(AUDIO_PARAM_AEC, &value, 4);
    value = m_Param.nANS;
    SetParam(AUDIO_PARAM_ANS, &value, 4);
    value = m_Param.nAGC;
    SetParam(AUDIO_PARAM_AGC, &value, 4);
    value = m_Param.nCapVolumeAutoAdjust;
    SetParam(AUDIO_PARAM_CAP_VOLUME_AUTO_ADJUST, &value, 4);
    SetCapMute(m_Param.bCapMute != 0);
    SetPlayMute(m_Param.bPlayMute != 0);
    if (FAILED(hr)) AVDevLog("CAudioDevice: the audio device did not start (0x%08x); no sound.\n", hr);
    return hr;
}

HRESULT CAudioDevice::StartCapture(int device) {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    RecreateIfNeeded(device);
    // Stored before the engine is looked at, because CreateEngine takes the device and the flag
    // from here. Both stay set after a failed start.
    m_Param.nCapDevice = device;
    m_Param.bCapture = true;
    if (!m_pEngine) return CreateEngine();
    const HRESULT hr = m_pEngine->StartCapture(device);
    if (FAILED(hr)) AVDevLog("CAudioDevice: capture device %d did not start (0x%08x).\n", device, hr);
    return hr;
}

HRESULT CAudioDevice::StopCapture() {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    // Cleared even when there is no engine, so that one created later does not start capturing.
    m_Param.bCapture = false;
    return m_pEngine ? m_pEngine->StopCapture() : E_NOINTERFACE;
}

HRESULT CAudioDevice::StartPlay(int device) {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    // No RecreateIfNeeded here: the choice of engine goes by the capture device, and the play
    // device is only passed on to it.
    m_Param.nPlayDevice = device;
    m_Param.bPlay = true;
    if (!m_pEngine) return CreateEngine();
    const HRESULT hr = m_pEngine->StartPlay(device);
    if (FAILED(hr)) AVDevLog("CAudioDevice: play device %d did not start (0x%08x).\n", device, hr);
    return hr;
}

HRESULT CAudioDevice::StopPlay() {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    m_Param.bPlay = false;
    return m_pEngine ? m_pEngine->StopPlay() : E_NOINTERFACE;
}

HRESULT CAudioDevice::StartAudioDevice(int capDevice, int playDevice) {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    // Must come before the next line, which overwrites the device it compares with.
    RecreateIfNeeded(capDevice);
    m_Param.nCapDevice = capDevice;
    m_Param.bCapture = true;
    m_Param.nPlayDevice = playDevice;
    m_Param.bPlay = true;
    if (!m_pEngine) return CreateEngine();
    const HRESULT hr = m_pEngine->StartAudioDevice(capDevice, playDevice);
    if (FAILED(hr)) AVDevLog("CAudioDevice: the audio device did not start (0x%08x); no sound.\n", hr);
    return hr;
}

HRESULT CAudioDevice::StopAudioDevice() {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    m_Param.bCapture = false;
    m_Param.bPlay = false;
    return m_pEngine ? m_pEngine->StopAudioDevice() : E_NOINTERFACE;
}

HRESULT CAudioDevice::SetAudioEngine(int kind) {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    // Only CreateEngine reads the kind, so an engine that already exists stays in use until it is
    // destroyed.
    m_nEngineKind = kind;
    return S_OK;
}

// Parameters.

HRESULT CAudioDevice::SetParam(int id, void* value, int size) {
    if (!value) return E_POINTER;
    int32_t v = 0;
    if (!ReadValue(value, size, v)) return E_INVALIDARG;
    if (size == 4) AVDevLog("SetParam,ParamType = %d,Value = %d.\n", id, v);
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    bool handled = false;
    if (m_pEngine && m_pEngine->SupportParam(id)) {
        m_pEngine->SetParam(id, value, size);
        handled = true;
    }
    switch (id) {
        case AUDIO_PARAM_AEC:
            m_Param.nAEC = v;
            break;
        case AUDIO_PARAM_CAP_VOLUME_AUTO_ADJUST:
            m_Param.nCapVolumeAutoAdjust = v;
            break;
        case AUDIO_PARAM_ANS:
        case AUDIO_PARAM_VAD:
        case AUDIO_PARAM_AGC:
            if (!handled && m_hProcessor) handled = WAudio_Processer_SetParam(m_hProcessor, id, &v, 4);
            if (id == AUDIO_PARAM_ANS) m_Param.nANS = v;
            if (id == AUDIO_PARAM_VAD) m_Param.nVAD = v;
            if (id == AUDIO_PARAM_AGC) m_Param.nAGC = v;
            break;
        case AUDIO_PARAM_ENCODER:
        case AUDIO_PARAM_CHANGE_PITCH:
            // These two go to the processor whatever the engine said, and its answer decides the
            // result.
            handled = WAudio_Processer_SetParam(m_hProcessor, id, &v, 4);
            break;
        default:
            break;
    }
    return handled ? S_OK : E_FAIL;
}

HRESULT CAudioDevice::GetParam(int id, void* value, int size) {
    if (!value) return E_POINTER;
    if (size != 1 && size != 2 && size != 4) return E_INVALIDARG;
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    // Answers come from the values SetParam kept and not from the engine, so they are available
    // with no engine at all. Only the encoder is asked of the processor.
    switch (id) {
        case AUDIO_PARAM_AEC:
            return WriteValue(value, size, m_Param.nAEC) ? S_OK : E_FAIL;
        case AUDIO_PARAM_ANS:
            return WriteValue(value, size, m_Param.nANS) ? S_OK : E_FAIL;
        case AUDIO_PARAM_VAD:
            return WriteValue(value, size, m_Param.nVAD) ? S_OK : E_FAIL;
        case AUDIO_PARAM_AGC:
            return WriteValue(value, size, m_Param.nAGC) ? S_OK : E_FAIL;
        case AUDIO_PARAM_CAP_VOLUME_AUTO_ADJUST:
            return WriteValue(value, size, m_Param.nCapVolumeAutoAdjust) ? S_OK : E_FAIL;
        case AUDIO_PARAM_ENCODER: {
            int32_t codec = 0;
            if (!WAudio_Processer_GetParam(m_hProcessor, id, &codec, 4)) return E_FAIL;
            return WriteValue(value, size, codec) ? S_OK : E_FAIL;
        }
        default:
            return E_FAIL;
    }
}

// Sinks.

HRESULT CAudioDevice::AddSink(ZARIVUVE::WLock& lock, SinkList& list, std::atomic<uint32_t>& count,
                              IAudioDataSink* sink, uint64_t userData) {
    ZARIVUVE::WAutoLock hold(&lock);
    // Adding a sink a second time succeeds but keeps the first entry with its first user data.
    for (const auto& entry : list)
        if (entry.first == sink) return S_OK;
    list.emplace_back(sink, userData);
    // Mirrors the list size so that the device callbacks can see whether there are sinks without
    // taking the list's lock.
    count.store(static_cast<uint32_t>(list.size()));
    return S_OK;
}

HRESULT CAudioDevice::RemoveSink(ZARIVUVE::WLock& lock, SinkList& list, std::atomic<uint32_t>& count,
                                 IAudioDataSink* sink) {
    ZARIVUVE::WAutoLock hold(&lock);
    // Delivery holds the same lock while it calls the sinks, so a removal from another thread
    // waits for a delivery under way, and the sink gets no call afterwards. The remover must not
    // hold a lock that the sink's callback needs, or the two would wait for each other.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.first == sink; }),
               list.end());
    count.store(static_cast<uint32_t>(list.size()));
    return S_OK;
}

HRESULT CAudioDevice::AddCapDataSink(IAudioDataSink* sink, uint64_t userData) {
    AVDevLog("AddCapDataSink: %u.\n", Low32(sink));
    return AddSink(m_CapSinkLock, m_CapSinks, m_nCapSinks, sink, userData);
}

HRESULT CAudioDevice::RemoveCapDataSink(IAudioDataSink* sink) {
    AVDevLog("RemoveCapDataSink %u.\n", Low32(sink));
    return RemoveSink(m_CapSinkLock, m_CapSinks, m_nCapSinks, sink);
}

HRESULT CAudioDevice::AddPlayDataSink(IAudioDataSink* sink, uint64_t userData) {
    AVDevLog("AddPlayDataSink: %u.\n", Low32(sink));
    return AddSink(m_PlaySinkLock, m_PlaySinks, m_nPlaySinks, sink, userData);
}

HRESULT CAudioDevice::RemovePlayDataSink(IAudioDataSink* sink) {
    AVDevLog("RemovePlayDataSink: %u.\n", Low32(sink));
    return RemoveSink(m_PlaySinkLock, m_PlaySinks, m_nPlaySinks, sink);
}

HRESULT CAudioDevice::AddDataSink(IAudioDataSink* sink, uint64_t userData) {
    return AddCapDataSink(sink, userData);
}

HRESULT CAudioDevice::RemoveDataSink(IAudioDataSink* sink) {
    return RemoveCapDataSink(sink);
}

HRESULT CAudioDevice::EnableDataSink(bool enable) {
    // Gates the capture sinks only; the play sinks are served regardless, and local playback of
    // captured sound goes on too.
    m_bDataSinkEnabled.store(enable);
    return S_OK;
}

HRESULT CAudioDevice::GetPlayDataFormat(tWAVEFORMATEX* format) {
    if (!format) return E_POINTER;
    *format = m_PcmFormat;
    return S_OK;
}

// Mixer sources and levels.

uint32_t CAudioDevice::AddSource() {
    // Source calls skip m_EngineLock: the mixer is made in the constructor and lives until the
    // destructor, so its handle does not change when engines come and go.
    const uint32_t id = WAudio_SourceGroup_AddSource(m_hMixer);
    AVDevLog("Add Audio Source %d.\n", static_cast<int>(id));
    return id;
}

HRESULT CAudioDevice::SetSyncTime(uint32_t id, IPlaySyncTime* clock) {
    return WAudio_SourceGroup_SetSyncTime(m_hMixer, id, clock) ? S_OK : E_FAIL;
}

HRESULT CAudioDevice::RemoveSource(uint32_t id) {
    AVDevLog("Remove Source %d.\n", static_cast<int>(id));
    return WAudio_SourceGroup_RemoveSource(m_hMixer, id) ? S_OK : E_FAIL;
}

bool CAudioDevice::SourceIsExist(uint32_t id) {
    return WAudio_SourceGroup_SourceIsExist(m_hMixer, id);
}

HRESULT CAudioDevice::WriteSource(uint32_t id, uint8_t* data, uint32_t len) {
    return WAudio_SourceGroup_WriteSource(m_hMixer, id, data, len) ? S_OK : E_FAIL;
}

HRESULT CAudioDevice::SetSourceVolume(uint32_t id, int volume) {
    WAudio_SourceGroup_SetSourceVolume(m_hMixer, id, volume);
    return S_OK;
}

HRESULT CAudioDevice::GetSourceVolume(uint32_t id, int* volume, int* max, int* min) {
    // An unknown source reports volume 0 and still gets S_OK. Each output pointer may be null when
    // the caller does not want that value.
    if (volume)
        *volume = WAudio_SourceGroup_SourceIsExist(m_hMixer, id)
                      ? WAudio_SourceGroup_GetSourceVolume(m_hMixer, id)
                      : 0;
    Levels(max, min);
    return S_OK;
}

HRESULT CAudioDevice::GetSourceEnergy(uint32_t id, int* energy, int* max, int* min) {
    if (energy) *energy = static_cast<int>(WAudio_SourceGroup_GetSourceEnergy(m_hMixer, id));
    Levels(max, min);
    return S_OK;
}

HRESULT CAudioDevice::GetCapEnergy(int* energy, int* max, int* min) {
    if (energy) *energy = static_cast<int>(WAudio_Processer_GetEnergy(m_hProcessor));
    Levels(max, min);
    return S_OK;
}

HRESULT CAudioDevice::GetPlayEnergy(int* energy, int* max, int* min) {
    if (energy) *energy = static_cast<int>(WAudio_SourceGroup_GetEnergy(m_hMixer));
    Levels(max, min);
    return S_OK;
}

// Volumes, mutes, input.

HRESULT CAudioDevice::SetCapVolume(int volume) {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    // E_NOINTERFACE means that no engine exists. Unlike the mutes, a volume is not kept, so one
    // set too early is lost.
    return m_pEngine ? m_pEngine->SetCapVolume(volume) : E_NOINTERFACE;
}

HRESULT CAudioDevice::GetCapVolume(int* volume, int* max, int* min) {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    return m_pEngine ? m_pEngine->GetCapVolume(volume, max, min) : E_NOINTERFACE;
}

HRESULT CAudioDevice::SetPlayVolume(int volume) {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    return m_pEngine ? m_pEngine->SetPlayVolume(volume) : E_NOINTERFACE;
}

HRESULT CAudioDevice::GetPlayVolume(int* volume, int* max, int* min) {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    return m_pEngine ? m_pEngine->GetPlayVolume(volume, max, min) : E_NOINTERFACE;
}

HRESULT CAudioDevice::SetCapMute(bool mute) {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    // Kept twice: in m_Param for an engine created later, and in the atomic for
    // HandleCaptureCallback, which does not take m_EngineLock. Both are set even when the result
    // is E_NOINTERFACE.
    m_Param.bCapMute = mute ? 1 : 0;
    m_bCapMute.store(mute);
    return m_pEngine ? m_pEngine->SetCapMute(mute) : E_NOINTERFACE;
}

HRESULT CAudioDevice::GetCapMute(bool* mute) {
    if (!mute) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    return m_pEngine ? m_pEngine->GetCapMute(mute) : E_NOINTERFACE;
}

HRESULT CAudioDevice::SetPlayMute(bool mute) {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    m_Param.bPlayMute = mute ? 1 : 0;
    return m_pEngine ? m_pEngine->SetPlayMute(mute) : E_NOINTERFACE;
}

HRESULT CAudioDevice::GetPlayMute(bool* mute) {
    if (!mute) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    return m_pEngine ? m_pEngine->GetPlayMute(mute) : E_NOINTERFACE;
}

HRESULT CAudioDevice::SetCapInputType(uint32_t type) {
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    return m_pEngine ? m_pEngine->SetCapInputType(type) : E_NOINTERFACE;
}

HRESULT CAudioDevice::GetCapInputType(uint32_t* type) {
    if (!type) return E_POINTER;
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    return m_pEngine ? m_pEngine->GetCapInputType(type) : E_NOINTERFACE;
}

HRESULT CAudioDevice::SetPlayLocal(bool on) {
    AVDevLog("SetPlayLocal %d.\n", on ? 1 : 0);
    ZARIVUVE::WAutoLock hold(&m_EngineLock);
    if (on) {
        // A second "on" keeps the source it has.
        const uint32_t id = m_nPlayLocalID.load();
        if (id == 0 || !WAudio_SourceGroup_SourceIsExist(m_hMixer, id))
            m_nPlayLocalID.store(WAudio_SourceGroup_AddSource(m_hMixer));
        // The id is stored before the flag goes up, and below the flag goes down before the source
        // is removed. The worker may still catch the moment between, so EncodeBlocks checks the id
        // for 0 as well.
        m_bPlayLocal.store(true);
    } else {
        m_bPlayLocal.store(false);
        const uint32_t id = m_nPlayLocalID.exchange(0);
        if (id) WAudio_SourceGroup_RemoveSource(m_hMixer, id);
    }
    return S_OK;
}

HRESULT CAudioDevice::GetPlayLocal(bool* on) {
    if (!on) return E_POINTER;
    *on = m_bPlayLocal.load();
    return S_OK;
}

HRESULT CAudioDevice::SetPlaySoftMute(bool on) {
    AVDevLog("SetPlaySoftMute %d.\n", on ? 1 : 0);
    m_bPlaySoftMute.store(on);
    return S_OK;
}

HRESULT CAudioDevice::GetPlaySoftMute(bool* on) {
    if (!on) return E_POINTER;
    *on = m_bPlaySoftMute.load();
    return S_OK;
}

// The device threads: copy and hand over, nothing else.

int CAudioDevice::HandleCaptureCallback(uint8_t* data, uint32_t len) {
    if (!data) return 0;
    g_CaptureRate.bytes.fetch_add(len, std::memory_order_relaxed);
    if (m_bCapMute.load()) return 0;
    if (m_nCapSinks.load() == 0 && !m_bPlayLocal.load()) {
        // Nobody wants the sound. The fill level belongs to the worker, so it is asked through a
        // flag to drop the part block it holds; otherwise that remnant would be joined to sound
        // captured much later.
        m_bResetFill.store(true);
        return 0;
    }
    // A chunk longer than one pooled buffer takes several.
    uint32_t taken = 0;
    while (taken < len) {
        CAudioBuffer* buffer = GetFreeBuffer(0);
        if (!buffer) break;  // the worker is behind: the rest is dropped
        const uint32_t n = std::min(len - taken, kPoolBufferBytes);
        buffer->WriteData(data + taken, n);
        buffer->nKind = CAudioBuffer::kCaptured;
        AddBusyBuffer(buffer);
        taken += n;
    }
    // The engine is told that the whole chunk was taken, even when the pool ran out part way.
    return static_cast<int>(len);
}

int CAudioDevice::HandlePlayCallback(uint8_t* buffer, uint32_t len) {
    if (!buffer) return 0;
    g_PlayRate.bytes.fetch_add(len, std::memory_order_relaxed);
    const uint32_t produced = WAudio_SourceGroup_ReadData(m_hMixer, buffer, len);
    if (produced < 1) return static_cast<int>(produced);
    // The mixer has already read its sources, so they keep their pace while muted. The copy for
    // the play sinks is made after this, so they get silence too.
    if (m_bPlaySoftMute.load()) std::memset(buffer, 0, produced);
    if (m_nPlaySinks.load() > 0 && produced <= kPoolBufferBytes) {
        // When the pool is empty only the play sinks miss this buffer.
        if (CAudioBuffer* copy = GetFreeBuffer(0)) {
            copy->WriteData(buffer, produced);
            copy->nKind = CAudioBuffer::kPlayed;
            AddBusyBuffer(copy);
        }
    }
    return static_cast<int>(produced);
}

// The worker thread.

uint32_t CAudioDevice::ThreadProcEx() {
    while (!IsStopped() && !IsStopping()) {
        ReportRates();
        CAudioBuffer* buffer = GetBusyBuffer(50);
        // Without a buffer the loop still comes round, which keeps the rate reports going and lets
        // the stop flags be seen.
        if (!buffer) continue;
        if (buffer->nKind == CAudioBuffer::kCaptured)
            ProcessCaptured(buffer->GetPtr(), buffer->GetDataLen());
        else if (buffer->nKind == CAudioBuffer::kPlayed)
            DeliverPlayed(buffer->GetPtr(), buffer->GetDataLen());
        // The buffer is reused from here on, so a sink must copy what it wants to keep. A slow
        // sink holds up this thread and thereby drains the pool that the device callbacks draw
        // from.
        AddFreeBuffer(buffer);
    }
    return 0;
}

void CAudioDevice::ReportRates() {
    g_CaptureRate.Report("CAudioDevice::HandleCaptureCallback,ByteRate: %d KB.\n");
    g_PlayRate.Report("CAudioDevice::HandlePlayCallback,ByteRate: %d KB.\n");
}

void CAudioDevice::ProcessCaptured(const uint8_t* data, uint32_t len) {
    QV_DCHECK_RUN_ON(&m_WorkerThread);
    // The exchange takes the request and clears it in one step, so one raised just afterwards is
    // left for the next chunk.
    if (m_bResetFill.exchange(false)) m_nFill = 0;
    // A chunk larger than the free room goes in pieces; each piece is
    // encoded before the next comes in, so the accumulator never overruns.
    while (len > 0) {
        const uint32_t n = std::min(len, kAccumulatorBytes - m_nFill);
        std::memcpy(m_Accumulator.data() + m_nFill, data, n);
        m_nFill += n;
        data += n;
        len -= n;
        // Leaves less than one block behind, so the next round finds room. That holds only while
        // the accumulator is at least one block long; with a shorter one, n would stay 0 and the
        // loop would not end.
        EncodeBlocks();
    }
    // A copy of the level for readers on other threads; m_nFill itself is the worker's alone.
    m_nAccumulatedSeen.store(m_nFill);
}

void CAudioDevice::EncodeBlocks() {
    uint32_t offset = 0;
    // With two and a half blocks gathered, this runs twice, and the half block left over moves to
    // the front below to be completed by the next chunk.
    while (m_nFill - offset >= kBlockBytes) {
        AudioStreamPacket packet;
        packet.pInput = m_Accumulator.data() + offset;
        packet.nInputLen = kBlockBytes;
        packet.pOutput = m_Packet;
        packet.nOutputSize = kPacketBytes;
        const bool ok = WAudio_Processer_Process(m_hProcessor, packet);
        // Moves on before the result is looked at, so a block that fails or gives no output is
        // skipped and not tried again without end.
        offset += kBlockBytes;
        if (!ok || packet.nOutputLen == 0) continue;
        if (m_bPlayLocal.load()) {
            // The id is read once and may already be 0 while SetPlayLocal is switching off.
            if (const uint32_t id = m_nPlayLocalID.load())
                WAudio_SourceGroup_WriteSource(m_hMixer, id, m_Packet, packet.nOutputLen);
        }
        if (m_bDataSinkEnabled.load()) {
            // Taken anew for each block, so that sinks can be added or removed between two blocks
            // of a long chunk.
            ZARIVUVE::WAutoLock hold(&m_CapSinkLock);
            for (const auto& [sink, user] : m_CapSinks)
                sink->OnAudioData(m_Packet, packet.nOutputLen, static_cast<uint32_t>(user));
        }
    }
    if (offset > 0) {
        std::memmove(m_Accumulator.data(), m_Accumulator.data() + offset, m_nFill - offset);
        m_nFill -= offset;
    }
}

void CAudioDevice::DeliverPlayed(uint8_t* data, uint32_t len) {
    QV_DCHECK_RUN_ON(&m_WorkerThread);
    // Held through all the calls, like the capture list's lock. The sinks are called one after
    // another with the same buffer, in the order they were added.
    ZARIVUVE::WAutoLock hold(&m_PlaySinkLock);
    for (const auto& [sink, user] : m_PlaySinks) sink->OnAudioData(data, len, static_cast<uint32_t>(user));
}

}  // namespace WAVDevice
