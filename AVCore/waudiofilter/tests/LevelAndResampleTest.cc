/*
 * Checks the loudness meter as plain functions first, the level table and the magnitude sums per
 * format, then as a CEnergyFilter fed on a hand-driven clock. The rest drives CAudioResample: a
 * tone goes through in 20 ms pieces, the returned byte counts join the output, and the result is
 * compared with the same tone generated at the target rate. Refused calls must give 0 or false.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AVCore/waudiofilter/AudioResample.h"
#include "AVCore/waudiofilter/EnergyFilter.h"
#include "AVCore/waudiofilter/tests/AudioTestSupport.h"

namespace {

using audiotest::Samples;
using namespace WAUDIOFILTER;

TEST(EnergyLevel, MeanMagnitudeMapsLinearlyInDecibels) {
    const struct {
        uint64_t mean;
        uint32_t level;
    } rows[] = {{0, 0},     {1, 0},     {3, 0},      {10, 6},     {100, 32},
                {1000, 59}, {3277, 73}, {10000, 85}, {32767, 98}, {32768, 100}};
    // Each tenfold step of the mean adds 26 or 27 to the level: 10 gives 6, 100 gives 32, 1000
    // gives 59, 10000 gives 85. Level 100 belongs to 32768, the magnitude of the lowest 16-bit
    // sample.
    for (const auto& row : rows) EXPECT_EQ(EnergyLevelOfMean(row.mean), row.level) << row.mean;
}

TEST(EnergyLevel, SumFunctionsByFormat) {
    // -32768 has no positive 16-bit counterpart, so its magnitude needs a wider type.
    const int16_t s16[4] = {-3, 5, -32768, 7};
    EXPECT_EQ(SumEnergy1_16(reinterpret_cast<const uint8_t*>(s16), 4), 3u + 5 + 32768 + 7);
    EXPECT_EQ(SumEnergy2_16(reinterpret_cast<const uint8_t*>(s16), 4), 3u + 5 + 32768 + 7);
    // The expected terms are the low seven bits of each byte: 0x81 counts 1 and 0xFF counts 127,
    // 255 in all. Reading the bytes as offset by 128 would give 257.
    const uint8_t s8[4] = {0x81, 0x7F, 0x00, 0xFF};
    EXPECT_EQ(SumEnergy1_8(s8, 4), 1u + 127 + 0 + 127);
    EXPECT_EQ(SumEnergy2_8(s8, 4), 1u + 127 + 0 + 127);
    EXPECT_EQ(GetSumEnergyFunction(1, 16), &SumEnergy1_16);
    EXPECT_EQ(GetSumEnergyFunction(2, 16), &SumEnergy2_16);
    EXPECT_EQ(GetSumEnergyFunction(1, 8), &SumEnergy1_8);
    EXPECT_EQ(GetSumEnergyFunction(2, 8), &SumEnergy2_8);
    EXPECT_EQ(GetSumEnergyFunction(1, 24), nullptr);
}

TEST(EnergyLevel, LevelOfEachWindowAndStaleAfterHalfASecond) {
    audiotest::ManualClock clock;
    CEnergyFilter meter;
    meter.Init();
    const Samples frame(160, 1000);  // mean magnitude 1000 -> level 59
    // Ten frames go in at 0 to 90 ms; the eleventh, at 100 ms, closes the window and makes its
    // level readable.
    for (int i = 0; i < 10; ++i) {
        meter.Process(reinterpret_cast<const uint8_t*>(frame.data()), 320);
        clock.Advance(10);
    }
    EXPECT_EQ(meter.GetEnergy(), 0u);  // first window not closed yet
    meter.Process(reinterpret_cast<const uint8_t*>(frame.data()), 320);
    EXPECT_EQ(meter.GetEnergy(), 59u);
    clock.Advance(500);
    EXPECT_EQ(meter.GetEnergy(), 59u);
    clock.Advance(1);
    EXPECT_EQ(meter.GetEnergy(), 0u);
}

TEST(Resample, EightKilohertzToSixteenKeepsTheTone) {
    libresample::CAudioResample rs;
    ASSERT_TRUE(rs.Open(8000, 16000));
    EXPECT_DOUBLE_EQ(rs.GetFactor(), 2.0);
    const Samples in = audiotest::Tone(1000.0, 10000.0, 8000, 8000.0);
    Samples out;
    std::vector<uint8_t> buf(4096);
    for (size_t pos = 0; pos + 160 <= in.size(); pos += 160) {
        const int n = rs.Resample(reinterpret_cast<const uint8_t*>(&in[pos]), 320, buf.data(),
                                  static_cast<int>(buf.size()));
        const auto* s = reinterpret_cast<const int16_t*>(buf.data());
        out.insert(out.end(), s, s + n / 2);
    }
    // 8000 samples at factor 2 give at most 16000; the lower limit leaves room for samples the
    // filter still holds back.
    EXPECT_GT(out.size(), 15000u);
    EXPECT_LE(out.size(), 16000u);
    // A 1 kHz tone at 16 kHz, up to the filter's delay (within one period).
    const Samples ref = audiotest::Tone(1000.0, 10000.0, 16000);
    const int lag = audiotest::BestLag(ref, out, 16, 2000, 14000);
    EXPECT_GT(audiotest::CorrelationAt(ref, out, lag, 2000, 14000), 0.99);
    EXPECT_NEAR(audiotest::Rms(out, 2000, 14000), audiotest::Rms(ref, 2000, 14000), 300.0);
}

TEST(Resample, RefusesBadArguments) {
    libresample::CAudioResample rs;
    uint8_t in[16] = {}, out[64];
    EXPECT_EQ(rs.Resample(in, 16, out, 64), 0);  // not open
    EXPECT_FALSE(rs.Open(0, 16000));
    EXPECT_FALSE(rs.Open(16000, 0));
    ASSERT_TRUE(rs.Open(16000, 8000));
    EXPECT_EQ(rs.Resample(nullptr, 16, out, 64), 0);
    EXPECT_EQ(rs.Resample(in, 16, nullptr, 64), 0);
    std::vector<uint8_t> big(8194);
    EXPECT_EQ(rs.Resample(big.data(), 8194, out, 64), 0);
}

}  // namespace
