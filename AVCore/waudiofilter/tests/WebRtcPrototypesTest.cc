// Links and runs every WebRTC audio-processing function our header declares,
// so a prototype that does not match the library shows here first.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AVCore/waudiofilter/WebRtcAudioProcessing.h"
#include "tests/support/AudioSignals.h"

namespace {

using audiotest::Samples;

TEST(WebRtcPrototypes, VoiceActivityDetector) {
    VadInst* vad = WebRtcVad_Create();
    ASSERT_NE(vad, nullptr);
    ASSERT_EQ(WebRtcVad_Init(vad), 0);
    EXPECT_EQ(WebRtcVad_set_mode(vad, 3), 0);
    EXPECT_EQ(WebRtcVad_set_mode(vad, 7), -1);
    const Samples speech = audiotest::SpeechLike(16000);
    int speechFrames = 0;
    for (size_t pos = 0; pos + 320 <= speech.size(); pos += 320) {
        // The detector returns 1 for speech, 0 for none and -1 for an error; comparing with 1
        // keeps an error from lowering the count.
        speechFrames += WebRtcVad_Process(vad, 16000, &speech[pos], 320) == 1;
    }
    EXPECT_GT(speechFrames, 30);  // of 50
    const Samples silence(320, 0);
    // After a short hangover, silence reads as non-speech.
    for (int i = 0; i < 20; ++i) WebRtcVad_Process(vad, 16000, silence.data(), 320);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(WebRtcVad_Process(vad, 16000, silence.data(), 320), 0);
    EXPECT_EQ(WebRtcVad_Process(vad, 16000, silence.data(), 100), -1);  // not 10, 20 or 30 ms
    WebRtcVad_Free(vad);
}

TEST(WebRtcPrototypes, EchoCanceller) {
    void* aec = WebRtcAec_Create();
    ASSERT_NE(aec, nullptr);
    ASSERT_EQ(WebRtcAec_Init(aec, 16000, 48000), 0);
    AecConfig config{kAecNlpAggressive, kAecFalse, kAecFalse, kAecFalse};
    EXPECT_EQ(WebRtcAec_set_config(aec, config), 0);
    // 9 is no valid suppression mode. The call itself returns just -1; the reason stays in the
    // instance for the error code query.
    AecConfig bad{9, kAecFalse, kAecFalse, kAecFalse};
    EXPECT_EQ(WebRtcAec_set_config(aec, bad), -1);
    EXPECT_NE(WebRtcAec_get_error_code(aec), 0);
    const Samples far = audiotest::SpeechLike(16000);
    std::vector<float> farF(160), nearF(160), outF(160);
    for (size_t pos = 0; pos + 160 <= far.size(); pos += 160) {
        for (int i = 0; i < 160; ++i) {
            // The floats keep the 16-bit scale and are not brought to -1..1. The near end is the
            // far end at half level, so it is pure echo with no local talker.
            farF[i] = far[pos + i];
            nearF[i] = 0.5f * far[pos + i];
        }
        // The far block must be in before the near block that holds its echo is processed, 10 ms
        // at a time. In the Process call, 40 is the sound card delay in ms and 0 the clock skew.
        ASSERT_EQ(WebRtcAec_BufferFarend(aec, farF.data(), 160), 0);
        const float* nearBands[1] = {nearF.data()};
        float* outBands[1] = {outF.data()};
        ASSERT_EQ(WebRtcAec_Process(aec, nearBands, 1, outBands, 160, 40, 0), 0);
        for (float v : outF) ASSERT_TRUE(std::isfinite(v));
    }
    WebRtcAec_Free(aec);
}

TEST(WebRtcPrototypes, DelayEstimator) {
    EXPECT_EQ(WebRtc_CreateDelayEstimatorFarend(10, 20), nullptr);  // fewer bins than it compares
    void* far = WebRtc_CreateDelayEstimatorFarend(65, 20);
    ASSERT_NE(far, nullptr);
    // The near estimator reads the far one's history without owning it, so the far one is created
    // first and freed last.
    void* near = WebRtc_CreateDelayEstimator(far, 0);
    ASSERT_NE(near, nullptr);
    ASSERT_EQ(WebRtc_InitDelayEstimatorFarend(far), 0);
    ASSERT_EQ(WebRtc_InitDelayEstimator(near), 0);
    EXPECT_EQ(WebRtc_enable_robust_validation(near, 1), 0);
    // Random spectra; the near end hears each three blocks later.
    audiotest::Lcg rng(3);
    std::vector<std::vector<float>> spectra(400, std::vector<float>(65));
    for (auto& s : spectra)
        for (float& v : s) v = static_cast<float>(1000.0 * rng.Uniform());
    // The estimator itself gives -2 while it has too little data, so a run that never settles
    // fails the final check too.
    int last = -2;
    // Starting at 3 keeps k - 3 a valid index. Far block k is added first, then the near end gets
    // block k - 3, three behind the newest. Processing before adding would find it two behind.
    for (size_t k = 3; k < spectra.size(); ++k) {
        ASSERT_EQ(WebRtc_AddFarSpectrumFloat(far, spectra[k].data(), 65), 0);
        last = WebRtc_DelayEstimatorProcessFloat(near, spectra[k - 3].data(), 65);
    }
    EXPECT_EQ(last, 3);
    WebRtc_FreeDelayEstimator(near);
    WebRtc_FreeDelayEstimatorFarend(far);
}

TEST(WebRtcPrototypes, GainControl) {
    void* agc = WebRtcAgc_Create();
    ASSERT_NE(agc, nullptr);
    ASSERT_EQ(WebRtcAgc_Init(agc, 0, 100, kAgcModeAdaptiveDigital, 16000), 0);
    const Samples quiet = audiotest::SpeechLike(16000 * 3, 800);
    Samples out(quiet.size());
    std::vector<int16_t> mic(160), far(160, 0);
    for (size_t pos = 0; pos + 160 <= quiet.size(); pos += 160) {
        // AddMic takes a writable buffer and may change the samples in place, so it works on a
        // copy. Process then reads that same copy, which must have passed through AddMic first.
        std::copy(&quiet[pos], &quiet[pos] + 160, mic.begin());
        EXPECT_EQ(WebRtcAgc_AddFarend(agc, far.data(), 160), 0);
        int16_t* micBands[1] = {mic.data()};
        EXPECT_EQ(WebRtcAgc_AddMic(agc, micBands, 1, 160), 0);
        const int16_t* inBands[1] = {mic.data()};
        int16_t* outBands[1] = {&out[pos]};
        int32_t level = 0;
        uint8_t saturation = 0;
        // The microphone level goes in as 80 each time and the suggested level is dropped, so the
        // rise in loudness has to come from the digital gain.
        ASSERT_EQ(WebRtcAgc_Process(agc, inBands, 1, 160, outBands, 80, &level, 1, &saturation), 0);
    }
    // The first second is left out, as the gain is still adapting there.
    EXPECT_GT(audiotest::Rms(out, 16000), audiotest::Rms(quiet, 16000));
    WebRtcAgc_Free(agc);
}

TEST(WebRtcPrototypes, NoiseSuppressor) {
    NsHandle* ns = WebRtcNs_Create();
    ASSERT_NE(ns, nullptr);
    ASSERT_EQ(WebRtcNs_Init(ns, 16000), 0);
    EXPECT_EQ(WebRtcNs_set_policy(ns, 2), 0);
    EXPECT_EQ(WebRtcNs_set_policy(ns, 5), -1);
    const Samples noise = audiotest::WhiteNoise(2000, 16000 * 2, 5);
    Samples out(noise.size());
    std::vector<float> in(160), res(160);
    for (size_t pos = 0; pos + 160 <= noise.size(); pos += 160) {
        for (int i = 0; i < 160; ++i) in[i] = noise[pos + i];
        // Analyze updates the noise estimate from the frame, and Process then applies it, so both
        // get the same input in this order.
        WebRtcNs_Analyze(ns, in.data());
        const float* inBands[1] = {in.data()};
        float* outBands[1] = {res.data()};
        WebRtcNs_Process(ns, inBands, 1, outBands);
        for (int i = 0; i < 160; ++i) out[pos + i] = audiotest::ClampSample(res[i]);
    }
    // Measured over the second half, once the noise estimate has had a second to form; half the
    // RMS is a drop of about 6 dB.
    EXPECT_LT(audiotest::Rms(out, 16000), 0.5 * audiotest::Rms(noise, 16000));
    WebRtcNs_Free(ns);
}

}  // namespace
