// Level meter: the mean sample magnitude of each 100-ms window, in decibels
// above the 16-bit floor, mapped linearly to 0 to 100 (20 dB -> 0, full
// scale -> 100).
#pragma once

#include <cstdint>

namespace WAUDIOFILTER {

using SumEnergyFunction = uint64_t (*)(const uint8_t* data, int samples);

uint64_t SumEnergy1_16(const uint8_t* data, int samples);
uint64_t SumEnergy2_16(const uint8_t* data, int samples);
uint64_t SumEnergy1_8(const uint8_t* data, int samples);
uint64_t SumEnergy2_8(const uint8_t* data, int samples);
// Null for formats without a sum function.
SumEnergyFunction GetSumEnergyFunction(int channels, int bits);

// The level (0 to 100) of a mean sample magnitude.
uint32_t EnergyLevelOfMean(uint64_t mean);

class CEnergyFilter {
public:
    CEnergyFilter() = default;
    virtual ~CEnergyFilter() = default;

    void Init();
    void Process(const uint8_t* pcm, uint32_t bytes);
    // The last level, 0 when none was computed in the last 500 ms.
    uint32_t GetEnergy() const;

private:
    uint64_t m_nSum = 0;
    int32_t m_nCount = 0;
    uint32_t m_nLevel = 0;
    uint32_t m_nLastUpdate = 0;
    SumEnergyFunction m_pSum = nullptr;
};

}  // namespace WAUDIOFILTER
