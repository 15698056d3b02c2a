// The automatic adjustment's steps on fake encode sources: the video
// scaling of frame rate, bit rate, quality and key interval, the audio
// codec ladder, and the baselines taken after outside changes.
#include "AVCore/wmultiavmp/AVParamAdjust.h"

#include <gtest/gtest.h>

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"

namespace WMultiAVMP {
namespace {

template <class I>
class FakeUnknown : public I {
public:
    HRESULT QueryInterface(GUID const&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

class FakeAudio : public FakeUnknown<IAudioEncSource> {
public:
    int codec = 7;
    int sets = 0;
    HRESULT AddDataSink(IAudioDataSink*, uint64_t) override { return S_OK; }
    HRESULT RemoveDataSink(IAudioDataSink*) override { return S_OK; }
    HRESULT SetParam(int id, void* value, int size) override {
        if (id != AUDIO_PARAM_ENCODER || size != 4) return E_FAIL;
        codec = *static_cast<int*>(value);
        ++sets;
        return S_OK;
    }
    HRESULT GetParam(int id, void* value, int size) override {
        if (id != AUDIO_PARAM_ENCODER || size != 4) return E_FAIL;
        *static_cast<int*>(value) = codec;
        return S_OK;
    }
    HRESULT EnableDataSink(bool) override { return S_OK; }
};

class FakeVideo : public FakeUnknown<IVideoEncSource> {
public:
    Video_CapEnc_Param p{};
    int sets = 0;
    HRESULT AddDataSink(IVideoDataSink*, uint64_t) override { return S_OK; }
    HRESULT RemoveDataSink(IVideoDataSink*) override { return S_OK; }
    HRESULT SetParam(Video_CapEnc_Param const* in) override {
        p = *in;
        ++sets;
        return S_OK;
    }
    HRESULT GetParam(Video_CapEnc_Param* out) override {
        *out = p;
        return S_OK;
    }
    HRESULT EnableDataSink(bool) override { return S_OK; }
    HRESULT GetCapabilities(VideoEncSourceCaps*) override { return S_OK; }
    HRESULT AdjustVideoParamByWndSize(uint16_t, uint16_t) override { return S_OK; }
};

AVQOS_TRANSFER::AVQosState Bad() {
    AVQOS_TRANSFER::AVQosState s{};
    s.overload = 1;
    s.plr = 30;
    return s;
}
AVQOS_TRANSFER::AVQosState Good() {
    return AVQOS_TRANSFER::AVQosState{};
}

class Adjust : public ::testing::Test {
protected:
    void SetUp() override { CAVAutoAdjustParam::InitParam(); }
};

TEST_F(Adjust, VideoStepsDownTwiceThenUpWithinItsBounds) {
    FakeVideo v;
    v.p.capture.nWidth = 640;
    v.p.capture.nHeight = 480;
    v.p.encoder.nFrameRate = 15;
    v.p.encoder.nBitRate = 256000;
    v.p.encoder.nVBRQuality = 80;
    v.p.encoder.nKeyFrameInterval = 30;
    CVideoParamAdjust a;
    a.Init(&v);
    a.EnableAutoAdjust(true);
    const VideoMaxParam max{0, 0, 15, 256000};
    a.SetMaxParam(&max, sizeof max);
    const struct {
        int framerate, bitrate, quality, keyint;
    } down[] = {{7, 128000, 40, 14}, {5, 95921, 20, 10}};
    for (auto const& row : down) {
        auto s = Bad();
        a.OnQosState(&s);  // one overload report steps down (badcount 1)
        EXPECT_EQ(v.p.encoder.nFrameRate, row.framerate);
        EXPECT_EQ(v.p.encoder.nBitRate, row.bitrate);
        EXPECT_EQ(v.p.encoder.nVBRQuality, row.quality);
        EXPECT_EQ(v.p.encoder.nKeyFrameInterval, row.keyint);
        EXPECT_EQ(v.p.capture.nWidth, 640);
    }
    // The floor of 640 x 480 lies above 40,000 bit/s: not the minimum yet.
    EXPECT_FALSE(a.IsMinParam());
    for (int i = 0; i < 4; ++i) {
        auto s = Good();
        a.OnQosState(&s);
        EXPECT_EQ(v.p.encoder.nFrameRate, 5) << "stepped up after " << i + 1 << " good reports";
    }
    auto s = Good();
    a.OnQosState(&s);
    EXPECT_EQ(v.p.encoder.nFrameRate, 6);
    EXPECT_EQ(v.p.encoder.nBitRate, 105514);
    EXPECT_EQ(v.p.encoder.nVBRQuality, 22);
    EXPECT_EQ(v.p.encoder.nKeyFrameInterval, 12);
}

TEST_F(Adjust, VideoWithoutBoundsClimbsBackToTheReferenceNeverToZero) {
    FakeVideo v;
    v.p.capture.nWidth = 320;
    v.p.capture.nHeight = 240;
    v.p.encoder.nFrameRate = 15;
    v.p.encoder.nBitRate = 256000;
    v.p.encoder.nVBRQuality = 80;
    v.p.encoder.nKeyFrameInterval = 15;
    CVideoParamAdjust a;
    a.Init(&v);
    a.EnableAutoAdjust(true);
    auto bad = Bad();
    a.OnQosState(&bad);
    EXPECT_EQ(v.p.encoder.nFrameRate, 7);
    for (int i = 0; i < 60; ++i) {
        auto s = Good();
        a.OnQosState(&s);
        ASSERT_GT(v.p.encoder.nFrameRate, 0);
        ASSERT_GT(v.p.encoder.nBitRate, 0);
    }
    EXPECT_EQ(v.p.encoder.nFrameRate, 15);
    EXPECT_EQ(v.p.encoder.nBitRate, 256000);
    EXPECT_EQ(v.p.encoder.nVBRQuality, 80);
}

TEST_F(Adjust, VideoTakesAnOutsideChangeAsTheNewBaseline) {
    FakeVideo v;
    v.p.capture.nWidth = 320;
    v.p.capture.nHeight = 240;
    v.p.encoder.nFrameRate = 15;
    v.p.encoder.nBitRate = 256000;
    CVideoParamAdjust a;
    a.Init(&v);
    a.EnableAutoAdjust(true);
    v.p.encoder.nBitRate = 128000;  // the user chose less
    auto bad = Bad();
    a.OnQosState(&bad);
    EXPECT_EQ(v.sets, 0);  // only the baseline
    a.OnQosState(&bad);
    EXPECT_EQ(v.p.encoder.nBitRate, 64000);
    // Disabled: nothing.
    a.EnableAutoAdjust(false);
    a.OnQosState(&bad);
    EXPECT_EQ(v.p.encoder.nBitRate, 64000);
}

TEST_F(Adjust, AudioLadderDownAndUpNeverAboveTheCeiling) {
    FakeAudio au;
    CAudioParamAdjust a;
    a.Init(&au);
    a.EnableAutoAdjust(true);
    auto bad = Bad();
    auto good = Good();
    a.OnQosState(&bad);  // the first report takes the baseline (codec 7)
    const int down[] = {6, 9, 8};
    for (int expected : down) {
        a.OnQosState(&bad);
        a.OnQosState(&bad);  // two bad reports in a row (badcount 2)
        EXPECT_EQ(au.codec, expected);
    }
    a.OnQosState(&bad);
    a.OnQosState(&bad);
    EXPECT_EQ(au.codec, 8);  // the lowest rung
    const int up[] = {9, 6, 6};
    for (int expected : up) {
        for (int i = 0; i < 5; ++i) a.OnQosState(&good);
        EXPECT_EQ(au.codec, expected);
    }
}

TEST_F(Adjust, AudioCodecOutsideTheLadderStepsToTheLowest) {
    FakeAudio au;
    au.codec = 5;
    CAudioParamAdjust a;
    a.Init(&au);
    a.EnableAutoAdjust(true);
    auto bad = Bad();
    a.OnQosState(&bad);
    a.OnQosState(&bad);
    a.OnQosState(&bad);
    EXPECT_EQ(au.codec, 8);
}

}  // namespace
}  // namespace WMultiAVMP
