/*
 * Converts 16-bit PCM by way of float arrays: Open fixes the ratio and gets the library handle,
 * Resample runs one block through it, and Close gives it back.
 */
#include "AVCore/waudiofilter/AudioResample.h"

#include <libresample.h>

#include <algorithm>
#include <cstring>

namespace libresample {

CAudioResample::~CAudioResample() {
    Close();
}

bool CAudioResample::Open(int inRate, int outRate) {
    Close();
    if (inRate <= 0 || outRate <= 0) return false;
    m_dFactor = static_cast<double>(outRate) / inRate;
    // The factor is passed as both minimum and maximum, since the ratio never varies between
    // opens; 16000 to 8000 gives 0.5.
    m_pHandle = resample_open(1, m_dFactor, m_dFactor);
    return m_pHandle != nullptr;
}

int CAudioResample::Resample(const uint8_t* in, int inBytes, uint8_t* out, int outBytes) {
    if (!in || !out || !m_pHandle || inBytes < 0 || inBytes > kMaxInputBytes || outBytes < 0) return 0;
    const int inSamples = inBytes / 2;
    for (int i = 0; i < inSamples; ++i) {
        int16_t s;
        std::memcpy(&s, in + 2 * i, 2);
        m_fInput[i] = s;
    }
    int used = 0;
    const int limit = std::min(outBytes / 2, kMaxOutputSamples);
    // The 0 marks this as not the last block, so the library holds back its filter tail and early
    // calls may yield fewer samples than the factor suggests.
    const int produced =
        resample_process(m_pHandle, m_dFactor, m_fInput, inSamples, 0, &used, m_fOutput, limit);
    if (produced <= 0) return 0;
    for (int i = 0; i < produced; ++i) {
        // Truncation toward zero, clamped to the symmetric 16-bit range.
        float v = std::clamp(m_fOutput[i], -32767.0f, 32767.0f);
        const int16_t s = static_cast<int16_t>(v);
        std::memcpy(out + 2 * i, &s, 2);
    }
    return produced * 2;
}

void CAudioResample::Close() {
    if (m_pHandle) resample_close(m_pHandle);
    m_pHandle = nullptr;
}

}  // namespace libresample
