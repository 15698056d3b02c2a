/*
 * Carries captured and played frames between the stream threads and the engine's callbacks, with
 * an optional echo canceller on the way. A played frame is filled by its callback, zeroed if muted
 * and then shown to the canceller; a captured frame goes through the canceller in place and then
 * to its callback. Both paths and the parameter calls share the canceller under one lock, while
 * the mutes are atomics read without it.
 */
#include "AVCore/waudio/AudioManagerBase.h"

#include <cstring>

#include "AVCore/waudio/AudioParamIds.h"
#include "AVCore/waudio/WebRTCAECProcessor.h"

namespace WAudio {

namespace {

// The canceller takes its frame size in samples, so 16000 Hz gives 160. A failed Init yields null,
// and the manager then runs without echo cancellation, which is why m_pAEC is checked before each
// use.
std::unique_ptr<IAECProcessor> MakeCanceller(int rate) {
    auto aec = std::make_unique<CWebRTCAECProcessor>();
    if (!aec->Init(rate, rate / 100)) return nullptr;
    return aec;
}

}  // namespace

CAudioManagerBase::CAudioManagerBase(int sampleRate)
    : CAudioManagerBase(sampleRate, MakeCanceller(sampleRate)) {}

// Two bytes per mono sample over a hundredth of a second: 16000 Hz gives 16000 * 2 / 100 = 320
// bytes.
CAudioManagerBase::CAudioManagerBase(int sampleRate, std::unique_ptr<IAECProcessor> canceller)
    : m_pAEC(std::move(canceller)),
      m_capFormat(MonoPcm16(static_cast<uint32_t>(sampleRate))),
      m_playFormat(MonoPcm16(static_cast<uint32_t>(sampleRate))),
      m_nBytesPer10Ms(static_cast<uint32_t>(sampleRate) * 2 / 100) {}

CAudioManagerBase::~CAudioManagerBase() {
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (m_pAEC) m_pAEC->Release();
}

bool CAudioManagerBase::StartCapture(int, void* user, WAudioCallback callback) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_pCapUser = user;
    m_pCapCallback = callback;
    if (m_pAEC && m_pAEC->GetAEC()) m_pAEC->Reset();
    return true;
}

bool CAudioManagerBase::StartPlay(int, void*, WAudioCallback) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    if (m_pAEC && m_pAEC->GetAEC()) m_pAEC->Reset();
    return true;
}

void CAudioManagerBase::StorePlayCallback(void* user, WAudioCallback callback) {
    ZARIVUVE::WAutoLock hold(&m_lock);
    m_pPlayUser = user;
    m_pPlayCallback = callback;
}

bool CAudioManagerBase::GetParam(int id, void* value, int size) {
    if (!value || size != 4) return false;
    int32_t out = 0;
    switch (id) {
        case AUDIO_PARAM_AEC:
        case AUDIO_PARAM_ANS:
        case AUDIO_PARAM_VAD:
        case AUDIO_PARAM_AGC: {
            ZARIVUVE::WAutoLock hold(&m_lock);
            if (m_pAEC) {
                out = id == AUDIO_PARAM_AEC   ? m_pAEC->GetAEC()
                      : id == AUDIO_PARAM_ANS ? m_pAEC->GetANS()
                      : id == AUDIO_PARAM_VAD ? m_pAEC->GetVAD()
                                              : m_pAEC->GetAGC();
            }
            break;
        }
        case AUDIO_PARAM_CAP_MUTE:
            out = m_bCapMute.load();
            break;
        case AUDIO_PARAM_PLAY_MUTE:
        case AUDIO_PARAM_PLAY_MUTE_STATE:
            out = m_bPlayMute.load();
            break;
        default:
            return false;
    }
    std::memcpy(value, &out, 4);
    return true;
}

bool CAudioManagerBase::SetParam(int id, void* value, int size) {
    if (!value || size != 4) return false;
    int32_t v;
    std::memcpy(&v, value, 4);
    switch (id) {
        case AUDIO_PARAM_AEC:
        case AUDIO_PARAM_ANS:
        case AUDIO_PARAM_VAD:
        case AUDIO_PARAM_AGC: {
            ZARIVUVE::WAutoLock hold(&m_lock);
            // With no canceller the value is dropped, yet the call succeeds; GetParam then reads
            // the switch as 0.
            if (!m_pAEC) return true;
            if (id == AUDIO_PARAM_AEC) m_pAEC->SetAEC(v);
            if (id == AUDIO_PARAM_ANS) m_pAEC->SetANS(v);
            if (id == AUDIO_PARAM_VAD) m_pAEC->SetVAD(v);
            if (id == AUDIO_PARAM_AGC) m_pAEC->SetAGC(v);
            return true;
        }
        case AUDIO_PARAM_CAP_MUTE:
            m_bCapMute.store(static_cast<uint8_t>(v));
            return true;
        case AUDIO_PARAM_PLAY_MUTE:
        case AUDIO_PARAM_PLAY_MUTE_STATE:
            m_bPlayMute.store(static_cast<uint8_t>(v));
            return true;
        default:
            return false;
    }
}

void CAudioManagerBase::HandleCapAudioData(uint8_t* data, uint32_t len) {
    if (!data) return;
    bool silent = false;
    void* user;
    WAudioCallback callback;
    // Asked before the lock is taken, so the device query does not hold up the play thread or a
    // parameter call.
    const int latency = CaptureLatencyMs();
    {
        ZARIVUVE::WAutoLock hold(&m_lock);
        if (len == m_nBytesPer10Ms && m_pAEC) {
            m_pAEC->SetCaptureLatency(latency);
            m_pAEC->ProcessCaptureData(reinterpret_cast<short*>(data), static_cast<int>(len / 2), silent);
        }
        user = m_pCapUser;
        callback = m_pCapCallback;
    }
    // The mute is tested after the canceller has run, so the canceller keeps getting captured
    // frames while capture is muted.
    if (silent || m_bCapMute.load()) return;
    // Called on copies, with the lock released: a frame under way may still reach the old pair
    // just after StartCapture has stored a new one.
    if (callback) callback(user, 0, data, len);
}

int CAudioManagerBase::HandlePlayAudioData(uint8_t* data, uint32_t len) {
    if (!data) return 0;
    void* user;
    WAudioCallback callback;
    {
        ZARIVUVE::WAutoLock hold(&m_lock);
        user = m_pPlayUser;
        callback = m_pPlayCallback;
    }
    const int result = callback ? callback(user, 0, data, len) : 0;
    // Muting comes after the callback, so the engine's data is still consumed and its result still
    // returned, and before the canceller, whose reference must be the silence that is played.
    if (m_bPlayMute.load()) std::memset(data, 0, len);
    if (len == m_nBytesPer10Ms) {
        const int latency = PlayLatencyMs();
        ZARIVUVE::WAutoLock hold(&m_lock);
        if (m_pAEC && m_pAEC->GetAEC()) {
            m_pAEC->SetPlayLatency(latency);
            m_pAEC->ProcessSoundData(reinterpret_cast<const short*>(data), static_cast<int>(len / 2));
        }
    }
    return result;
}

}  // namespace WAudio
