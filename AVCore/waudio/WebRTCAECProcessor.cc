#include "AVCore/waudio/WebRTCAECProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "AVCore/waudiofilter/AudioLog.h"

namespace WAudio {

using WAUDIOFILTER::AudioLog;

namespace {

void ToFloat(const short* in, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = in[i];
}

void ToShort(const float* in, short* out, int n) {
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<short>(std::lrint(std::clamp(in[i], -32768.0f, 32767.0f)));
}

}  // namespace

CWebRTCAECProcessor::~CWebRTCAECProcessor() {
    SetAGC(0);
    SetANS(0);
    SetVAD(0);
    DestroyAECHandle();
}

void CWebRTCAECProcessor::SetAGC(int value) {
    if (static_cast<uint32_t>(value) == m_nAGC) return;
    m_nAGC = static_cast<uint32_t>(value);
    void* old = m_pAGC;
    m_pAGC = nullptr;
    if (value != 0) {
        // The new instance is made before the old one goes, so it is new.
        void* agc = WebRtcAgc_Create();
        if (agc) {
            WebRtcAgc_Init(agc, 0, 100, kAgcModeAdaptiveDigital, m_nSampleRate);
            m_pAGC = agc;
            m_agcOut.assign(m_nFrameSamples, 0);
        }
    } else {
        m_agcOut.clear();
    }
    if (old) WebRtcAgc_Free(old);
}

void CWebRTCAECProcessor::SetANS(int value) {
    if (static_cast<uint32_t>(value) == m_nANS) return;
    m_nANS = static_cast<uint32_t>(value);
    NsHandle* old = m_pNS;
    m_pNS = nullptr;
    if (value != 0) {
        NsHandle* ns = WebRtcNs_Create();
        if (ns) {
            WebRtcNs_Init(ns, m_nSampleRate);
            WebRtcNs_set_policy(ns, 2);
            m_pNS = ns;
            m_nsOut.assign(m_nFrameSamples, 0);
        }
    } else {
        m_nsOut.clear();
    }
    if (old) WebRtcNs_Free(old);
}

void CWebRTCAECProcessor::SetVAD(int value) {
    if (static_cast<uint32_t>(value) == m_nVAD) return;
    m_nVAD = static_cast<uint32_t>(value);
    VadInst* old = m_pVAD;
    m_pVAD = nullptr;
    if (value != 0) {
        VadInst* vad = WebRtcVad_Create();
        if (vad) {
            WebRtcVad_Init(vad);
            m_pVAD = vad;
        }
    }
    if (old) WebRtcVad_Free(old);
    m_nNonSpeech = 0;
}

bool CWebRTCAECProcessor::StartCanceller(void* aec) {
    // 48,000 Hz is the sound card's rate.
    if (WebRtcAec_Init(aec, static_cast<int32_t>(m_nSampleRate), 48000) != 0) return false;
    // Conservative non-linear processing: once the far end is placed, the
    // filter takes the echo out as well as with aggressive processing,
    // which also takes 4 to 8 dB out of a near talker who speaks at the
    // same time (conservative: at most about 2 dB).
    const int16_t nlp = m_eDelayMode == EchoDelayMode::kFixed ? kAecNlpAggressive : kAecNlpConservative;
    AecConfig config{nlp, kAecFalse, kAecFalse, kAecFalse};
    WebRtcAec_set_config(aec, config);
    return true;
}

bool CWebRTCAECProcessor::CreateAECHandle() {
    void* aec = WebRtcAec_Create();
    if (!aec) return false;
    StartCanceller(aec);
    DestroyAECHandle();
    m_pAEC = aec;
    // Without an estimator the canceller works from the devices' delay alone.
    if (m_eDelayMode == EchoDelayMode::kMeasured)
        m_estimator.Create(static_cast<int>(m_nFrameSamples), static_cast<int>(m_nFrameDuration));
    m_nExtraMs = 0;
    return true;
}

void CWebRTCAECProcessor::DestroyAECHandle() {
    if (m_pAEC) WebRtcAec_Free(m_pAEC);
    m_pAEC = nullptr;
    m_estimator.Free();
}

void CWebRTCAECProcessor::ResetAECHandle() {
    // The frames paired from now on are new to the estimate. The echo's
    // place beyond the devices stays, unless it was measured against a
    // pairing made before their delay was known.
    m_estimator.Reset();
    if (m_bPairedBlind) m_nExtraMs = 0;
}

int CWebRTCAECProcessor::CancellerDelay(const short* farEnd, const short* nearEnd) {
    // Not clamped on its own: a pairing longer than the devices' delay
    // shortens what the estimate found beyond it.
    const int devices = UnclampedReportedDelayMs();
    if (farEnd && m_estimator.Exists() && m_estimator.Process(farEnd, nearEnd)) {
        // The estimate is of the whole delay behind the paired far frame;
        // what the devices account for is what the pairing left over.
        const int extra = m_estimator.DelayMs() - (devices + kMarginMs);
        const int before = std::clamp(devices + m_nExtraMs, 0, kMaxReportedDelayMs);
        m_nExtraMs = extra;
        const int now = std::clamp(devices + m_nExtraMs, 0, kMaxReportedDelayMs);
        AudioLog("CWebRTCAECProcessor::DoProcess,the echo lies %d ms behind its far frame,delay %d ms.\n",
                 m_estimator.DelayMs(), now);
        // A filter taught far from the new place would cancel nothing there;
        // within a couple of frames the canceller follows the delay itself.
        if (std::abs(now - before) > 2 * static_cast<int>(m_nFrameDuration)) StartCanceller(m_pAEC);
    }
    return std::clamp(devices + m_nExtraMs, 0, kMaxReportedDelayMs);
}

void CWebRTCAECProcessor::AddFarFrame(const short* farEnd, int samples) {
    if (samples != static_cast<int>(m_nFrameSamples)) return;
    if (m_pAGC) WebRtcAgc_AddFarend(m_pAGC, farEnd, samples);
    if (!m_nAEC || !m_pAEC) return;
    m_estimator.AddFar(farEnd);
    m_fFar.resize(samples);
    ToFloat(farEnd, m_fFar.data(), samples);
    WebRtcAec_BufferFarend(m_pAEC, m_fFar.data(), samples);
}

bool CWebRTCAECProcessor::DoProcess(short* nearEnd, const short* farEnd, int samples, bool& silent) {
    if (samples != static_cast<int>(m_nFrameSamples)) return false;
    short* current = nearEnd;
    // 1. Gain analysis of both ends.
    if (m_pAGC) {
        if (farEnd) WebRtcAgc_AddFarend(m_pAGC, farEnd, samples);
        int16_t* mic[1] = {nearEnd};
        WebRtcAgc_AddMic(m_pAGC, mic, 1, samples);
    }
    // 2. Noise suppression (the library works on floats in the 16-bit range).
    if (m_pNS && !m_nsOut.empty()) {
        m_fIn.resize(samples);
        m_fOut.resize(samples);
        ToFloat(current, m_fIn.data(), samples);
        WebRtcNs_Analyze(m_pNS, m_fIn.data());
        const float* in[1] = {m_fIn.data()};
        float* out[1] = {m_fOut.data()};
        WebRtcNs_Process(m_pNS, in, 1, out);
        ToShort(m_fOut.data(), m_nsOut.data(), samples);
        current = m_nsOut.data();
    }
    // 3. Echo cancellation against the paired far frame (or, when it is
    // late, against those the canceller has).
    if ((farEnd || FarFrameOwed()) && m_nAEC && m_pAEC) {
        m_fIn.resize(samples);
        m_fOut.resize(samples);
        m_nCancellerDelayMs = CancellerDelay(farEnd, current);
        ToFloat(current, m_fIn.data(), samples);
        if (farEnd) {
            m_fFar.resize(samples);
            ToFloat(farEnd, m_fFar.data(), samples);
            WebRtcAec_BufferFarend(m_pAEC, m_fFar.data(), samples);
        }
        const float* in[1] = {m_fIn.data()};
        float* out[1] = {m_fOut.data()};
        if (WebRtcAec_Process(m_pAEC, in, 1, out, samples, static_cast<int16_t>(m_nCancellerDelayMs), 0) ==
            0) {
            ToShort(m_fOut.data(), m_workBuffer.data(), samples);
            current = m_workBuffer.data();
        }
    }
    // 4. Gain control.
    if (m_pAGC && !m_agcOut.empty()) {
        const int16_t* in[1] = {current};
        int16_t* out[1] = {m_agcOut.data()};
        int32_t level = 0;
        uint8_t saturation = 0;
        if (WebRtcAgc_Process(m_pAGC, in, 1, samples, out, 80, &level, 1, &saturation) == 0) {
            current = m_agcOut.data();
        }
    }
    // 5. Voice detection: silent after 300 non-speech frames in a row.
    if (m_pVAD) {
        if (WebRtcVad_Process(m_pVAD, static_cast<int>(m_nSampleRate), current, samples) != 0) {
            m_nNonSpeech = 0;
        } else if (m_nNonSpeech < kSilentAfterFrames) {
            ++m_nNonSpeech;
        }
        silent = m_nNonSpeech > kSilentAfterFrames - 1;
    }
    if (current != nearEnd) std::memcpy(nearEnd, current, sizeof(short) * samples);
    return true;
}

}  // namespace WAudio
