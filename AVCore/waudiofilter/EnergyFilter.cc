/*
 * Measures loudness as the mean absolute sample value, not a root mean square. CEnergyFilter adds
 * each buffer to a running sum and count; the first buffer to arrive after a window has run out
 * turns them into a level and starts the next window. Init comes before Process, because it picks
 * the sum function and starts the window.
 */
#include "AVCore/waudiofilter/EnergyFilter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "AVCore/waudiofilter/AudioTick.h"

namespace WAUDIOFILTER {
namespace {

constexpr uint32_t kWindowMs = 100;
constexpr uint32_t kStaleMs = 500;

int16_t Sample16(const uint8_t* data, int index) {
    int16_t s;
    // Copied bytewise, so the buffer need not be aligned for int16_t.
    std::memcpy(&s, data + 2 * index, 2);
    return s;
}

}  // namespace

uint64_t SumEnergy1_16(const uint8_t* data, int samples) {
    uint64_t sum = 0;
    for (int i = 0; i < samples; ++i)
        sum += static_cast<uint64_t>(std::abs(static_cast<int>(Sample16(data, i))));
    return sum;
}

uint64_t SumEnergy2_16(const uint8_t* data, int samples) {
    uint64_t sum = 0;
    // samples counts both channels together; an odd last sample is left out, so 5 samples sum only
    // 4.
    for (int i = 0; i + 1 < samples; i += 2) {
        sum += static_cast<uint64_t>(std::abs(static_cast<int>(Sample16(data, i))));
        sum += static_cast<uint64_t>(std::abs(static_cast<int>(Sample16(data, i + 1))));
    }
    return sum;
}

uint64_t SumEnergy1_8(const uint8_t* data, int samples) {
    uint64_t sum = 0;
    for (int i = 0; i < samples; ++i) sum += data[i] & 0x7F;
    return sum;
}

uint64_t SumEnergy2_8(const uint8_t* data, int samples) {
    uint64_t sum = 0;
    for (int i = 0; i + 1 < samples; i += 2) sum += (data[i] & 0x7F) + (data[i + 1] & 0x7F);
    return sum;
}

SumEnergyFunction GetSumEnergyFunction(int channels, int bits) {
    if (channels == 1 && bits == 16) return SumEnergy1_16;
    if (channels == 2 && bits == 16) return SumEnergy2_16;
    if (channels == 1 && bits == 8) return SumEnergy1_8;
    if (channels == 2 && bits == 8) return SumEnergy2_8;
    return nullptr;
}

uint32_t EnergyLevelOfMean(uint64_t mean) {
    if (mean == 0) return 0;
    // A mean of 328 gives 56.01 dB, cut to 56, and (5600 - 2000) / 76 = 47. A mean of 1 gives 5,
    // which ends up negative and is clamped to 0.
    const double db = 20.0 * std::log10(static_cast<double>(mean) / 32768.0) + 96.0;
    const int l = static_cast<int>(std::trunc(db));
    int level = (l * 100 - 2000) / 76;
    if (level < 0) level = 0;
    if (level > 100) level = 100;
    return static_cast<uint32_t>(level);
}

void CEnergyFilter::Init() {
    m_nLastUpdate = AudioTickMs();
    m_pSum = SumEnergy1_16;
    m_nSum = 0;
    m_nCount = 0;
}

void CEnergyFilter::Process(const uint8_t* pcm, uint32_t bytes) {
    if (!pcm) return;
    const uint32_t now = AudioTickMs();
    // The unsigned difference stays right when the tick count wraps. The buffer in hand is counted
    // in the next window, not the one closing here.
    if (now - m_nLastUpdate >= kWindowMs) {
        const uint64_t mean = m_nCount > 0 ? m_nSum / static_cast<uint64_t>(m_nCount) : 0;
        m_nLevel = EnergyLevelOfMean(mean);
        m_nSum = 0;
        m_nCount = 0;
        m_nLastUpdate = now;
    }
    const int samples = static_cast<int>(bytes / 2);
    m_nCount += samples;
    if (m_pSum) m_nSum += m_pSum(pcm, samples);
}

uint32_t CEnergyFilter::GetEnergy() const {
    if (AudioTickMs() - m_nLastUpdate > kStaleMs) return 0;
    return m_nLevel;
}

}  // namespace WAUDIOFILTER
