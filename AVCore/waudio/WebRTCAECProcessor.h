// The echo-cancellation processor over the WebRTC modules: gain analysis,
// noise suppression (aggressive), echo cancellation (conservative non-linear
// processing, so that double talk comes through), adaptive digital gain
// control and voice detection, each only while its switch is on.
//
// The canceller is told the devices' delay that the pairing left over, plus
// whatever its own delay estimator finds beyond it (the room, a sound
// server's loopback): when the estimate moves the delay, the canceller
// starts afresh from there rather than unlearn the old place.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "AVCore/waudio/AECProcessor.h"
#include "AVCore/waudio/EchoDelayEstimator.h"
#include "AVCore/waudiofilter/WebRtcAudioProcessing.h"

namespace WAudio {

class CWebRTCAECProcessor : public CAECProcessor {
public:
    static constexpr uint32_t kSilentAfterFrames = 300;  // 3 s of 10-ms frames

    using CAECProcessor::CAECProcessor;
    ~CWebRTCAECProcessor() override;

    void SetAGC(int value) override;
    void SetANS(int value) override;
    void SetVAD(int value) override;

    const void* AGCInstance() const { return m_pAGC; }
    const void* NSInstance() const { return m_pNS; }
    const void* VADInstance() const { return m_pVAD; }
    // The delay the canceller was last told, in ms.
    int CancellerDelayMs() const { return m_nCancellerDelayMs; }
    // What the estimate adds to the devices' delay, in ms (0 until it has one).
    int EstimatedExtraMs() const { return m_nExtraMs; }

protected:
    int EchoBeyondDevicesMs() const override { return std::max(m_nExtraMs, 0); }
    bool CreateAECHandle() override;
    void DestroyAECHandle() override;
    // The canceller stays; the estimate of where the echo lies starts over.
    void ResetAECHandle() override;
    bool DoProcess(short* nearEnd, const short* farEnd, int samples, bool& silent) override;
    void AddFarFrame(const short* farEnd, int samples) override;

private:
    // Init and configuration of the canceller instance.
    bool StartCanceller(void* aec);
    // The delay to tell the canceller now; the estimate first follows `farEnd`
    // and `nearEnd`. A moved estimate starts the canceller afresh.
    int CancellerDelay(const short* farEnd, const short* nearEnd);

    VadInst* m_pVAD = nullptr;
    void* m_pAGC = nullptr;
    NsHandle* m_pNS = nullptr;
    std::vector<short> m_agcOut, m_nsOut;
    uint32_t m_nNonSpeech = 0;
    std::vector<float> m_fIn, m_fOut, m_fFar;
    CEchoDelayEstimator m_estimator;
    int m_nExtraMs = 0;
    int m_nCancellerDelayMs = kDefaultReportedDelayMs;
};

}  // namespace WAudio
