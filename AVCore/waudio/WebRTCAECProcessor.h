// The echo-cancellation processor over the WebRTC modules: gain analysis,
// noise suppression (aggressive), echo cancellation (aggressive non-linear
// processing, 40 ms reported device delay), adaptive digital gain control and
// voice detection, each only while its switch is on.
#pragma once

#include <cstdint>
#include <vector>

#include "AVCore/waudio/AECProcessor.h"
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

protected:
    bool CreateAECHandle() override;
    void DestroyAECHandle() override;
    void ResetAECHandle() override {}
    bool DoProcess(short* nearEnd, const short* farEnd, int samples, bool& silent) override;

private:
    VadInst* m_pVAD = nullptr;
    void* m_pAGC = nullptr;
    NsHandle* m_pNS = nullptr;
    std::vector<short> m_agcOut, m_nsOut;
    uint32_t m_nNonSpeech = 0;
    std::vector<float> m_fIn, m_fOut, m_fFar;
};

}  // namespace WAudio
