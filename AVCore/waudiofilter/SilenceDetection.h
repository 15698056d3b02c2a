// Voice activity on 20-ms frames: a frame is silent once it ends a run of 50
// non-speech frames (one second); the first speech frame ends the silence.
#pragma once

#include <cstdint>

#include "AVCore/waudiofilter/WebRtcAudioProcessing.h"

namespace WAUDIOFILTER {

class CSilenceDetection {
public:
    virtual ~CSilenceDetection() = default;
    virtual bool Open(int frameSamples, int sampleRate) = 0;
    virtual void Close() = 0;
    virtual bool DetectSilence(const int16_t* samples, int count) = 0;
};

class CSilenceDetectionWebRTC : public CSilenceDetection {
public:
    static constexpr uint32_t kSilentAfterFrames = 50;

    ~CSilenceDetectionWebRTC() override;
    // Aggressiveness mode 3; false when the detector cannot be created.
    bool Open(int frameSamples, int sampleRate) override;
    void Close() override;
    bool DetectSilence(const int16_t* samples, int count) override;

private:
    VadInst* m_pVad = nullptr;
    uint32_t m_nNonSpeechFrames = 0;
    uint32_t m_nSampleRate = 16000;
};

}  // namespace WAUDIOFILTER
