// Sample-rate conversion of 16-bit mono PCM through libresample, at a fixed
// factor (output rate / input rate) chosen when opened.
#pragma once

#include <cstdint>

namespace libresample {

class CAudioResample {
public:
    static constexpr int kMaxInputBytes = 8192;
    static constexpr int kMaxOutputSamples = 8192;

    CAudioResample() = default;
    virtual ~CAudioResample();
    CAudioResample(const CAudioResample&) = delete;
    CAudioResample& operator=(const CAudioResample&) = delete;

    // False when a rate is 0 or the library refuses.
    bool Open(int inRate, int outRate);
    // Converts inBytes (at most 8,192) of input; writes at most outBytes.
    // Returns the bytes written, 0 on failure.
    int Resample(const uint8_t* in, int inBytes, uint8_t* out, int outBytes);
    double GetFactor() const { return m_dFactor; }
    void Close();

private:
    void* m_pHandle = nullptr;
    double m_dFactor = 1.0;
    float m_fInput[kMaxInputBytes / 2];
    float m_fOutput[kMaxOutputSamples];
};

}  // namespace libresample
