/*
 * Wraps the WebRTC voice detector and turns its verdict on single frames into a steadier silence
 * flag by counting consecutive non-speech frames. Open must succeed first; without a detector
 * DetectSilence reports false.
 */
#include "AVCore/waudiofilter/SilenceDetection.h"

namespace WAUDIOFILTER {

CSilenceDetectionWebRTC::~CSilenceDetectionWebRTC() {
    Close();
}

bool CSilenceDetectionWebRTC::Open(int frameSamples, int sampleRate) {
    (void)frameSamples;
    Close();
    m_pVad = WebRtcVad_Create();
    if (!m_pVad) return false;
    WebRtcVad_Init(m_pVad);
    WebRtcVad_set_mode(m_pVad, 3);
    m_nNonSpeechFrames = 0;
    m_nSampleRate = static_cast<uint32_t>(sampleRate);
    return true;
}

void CSilenceDetectionWebRTC::Close() {
    if (m_pVad) WebRtcVad_Free(m_pVad);
    m_pVad = nullptr;
}

bool CSilenceDetectionWebRTC::DetectSilence(const int16_t* samples, int count) {
    if (!m_pVad || !samples || count <= 0) return false;
    if (WebRtcVad_Process(m_pVad, static_cast<int>(m_nSampleRate), samples, static_cast<size_t>(count)) !=
        0) {
        // Speech, or a frame the detector cannot judge: not silent.
        m_nNonSpeechFrames = 0;
        return false;
    }
    // The count stops at the limit instead of running on, so the equality below holds for each
    // further non-speech frame.
    if (m_nNonSpeechFrames < kSilentAfterFrames) ++m_nNonSpeechFrames;
    return m_nNonSpeechFrames == kSilentAfterFrames;
}

}  // namespace WAUDIOFILTER
