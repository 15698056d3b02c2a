// The automatic adjustment's steps on fake encode sources: the video
// scaling of frame rate, bit rate, quality and key interval, the audio
// codec ladder, and the baselines taken after outside changes.
#include "AVCore/wmultiavmp/AVParamAdjust.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>
#include <vector>

#include "AVCore/WAVDevice/AudioDeviceInterfaces.h"
#include "AVCore/WAVDevice/VideoDeviceInterfaces.h"

namespace WMultiAVMP {
namespace {

// Drives the video and audio adjusters with fake encode sources that merely store what they are
// given. A test sets the starting values, attaches the adjuster with Init, enables it, then feeds
// quality reports through Report; the adjuster reads and writes the fake, and the test compares
// the stored values. Reports accumulate, since a step may need several in a row, so the order and
// number of letters matter. The reference counts are constant because the tests own the fakes and
// Release must not delete them.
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
        // Accepts only the encoder parameter at the size of an int, which is what makes the cast
        // below valid.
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
    // Counts calls to SetParam only. Tests that write `p` directly leave it alone, so it shows
    // whether the adjuster itself wrote anything.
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

// Reports both an overload and a loss of 30, with the other fields zero; a state that is zero
// throughout counts as good.
AVQOS_TRANSFER::AVQosState Bad() {
    AVQOS_TRANSFER::AVQosState s{};
    s.overload = 1;
    s.plr = 30;
    return s;
}
AVQOS_TRANSFER::AVQosState Good() {
    return AVQOS_TRANSFER::AVQosState{};
}

// Hands `adjuster` one report per letter of `reports`: B bad, G good.
template <class Adjuster>
void Report(Adjuster& adjuster, std::string_view reports) {
    for (char c : reports) {
        auto s = c == 'B' ? Bad() : Good();
        adjuster.OnQosState(&s);
    }
}

// The four values the video adjuster scales, grouped so that a step can be compared in one check
// and printed readably on failure.
struct Encoder {
    int framerate, bitrate, quality, keyint;
    bool operator==(Encoder const&) const = default;
};
std::ostream& operator<<(std::ostream& o, Encoder const& e) {
    return o << e.framerate << " fps, " << e.bitrate << " bit/s, quality " << e.quality << ", key every "
             << e.keyint;
}

// A video source of this capture size and encoder setting under automatic
// adjustment.
struct AdjustedVideo {
    // The start values go in before Init and EnableAutoAdjust, so the first bad report already
    // steps down from them. Written afterwards, they would count as an outside change and cost one
    // report.
    AdjustedVideo(int width, int height, Encoder start) {
        v.p.capture.nWidth = width;
        v.p.capture.nHeight = height;
        v.p.encoder.nFrameRate = start.framerate;
        v.p.encoder.nBitRate = start.bitrate;
        v.p.encoder.nVBRQuality = start.quality;
        v.p.encoder.nKeyFrameInterval = start.keyint;
        a.Init(&v);
        a.EnableAutoAdjust(true);
    }
    // The adjuster works on this object's own `v`; a copied adjuster would go on driving the
    // source of the original.
    AdjustedVideo(AdjustedVideo const&) = delete;
    Encoder Now() const {
        return {v.p.encoder.nFrameRate, v.p.encoder.nBitRate, v.p.encoder.nVBRQuality,
                v.p.encoder.nKeyFrameInterval};
    }
    // Declared before the adjuster so that it is destroyed after it.
    FakeVideo v;
    CVideoParamAdjust a;
};

class Adjust : public ::testing::Test {
protected:
    void SetUp() override { CAVAutoAdjustParam::InitParam(); }
};

// A step down halves the values: 15 fps becomes 7, and the key interval follows the truncated
// rate, 30 * 7 / 15 = 14. The second would give 3 fps and 64000 bit/s, but the floors hold them at
// 5 and 95921. The step up adds a tenth: 5.5 becomes 6, 105513.1 becomes 105514, quality 20
// becomes 22, and the key interval 10 * 6 / 5 = 12.
TEST_F(Adjust, VideoStepsDownTwiceThenUpWithinItsBounds) {
    AdjustedVideo video(640, 480, {15, 256000, 80, 30});
    // Frame rate and bit rate are capped at their start values. The zero width and height don't
    // shrink the picture, which stays 640 wide below.
    const VideoMaxParam max{0, 0, 15, 256000};
    video.a.SetMaxParam(&max, sizeof max);
    const struct {
        char const* reports;
        Encoder after;
    } steps[] = {
        {"B", {7, 128000, 40, 14}},  // one overload report steps down (badcount 1)
        {"B", {5, 95921, 20, 10}},
        // Four good reports are not enough to step up; the fifth is.
        {"G", {5, 95921, 20, 10}},
        {"G", {5, 95921, 20, 10}},
        {"G", {5, 95921, 20, 10}},
        {"G", {5, 95921, 20, 10}},
        {"G", {6, 105514, 22, 12}},
    };
    int n = 0;
    for (auto const& step : steps) {
        Report(video.a, step.reports);
        ++n;
        EXPECT_EQ(video.Now(), step.after) << "after report " << n;
        EXPECT_EQ(video.v.p.capture.nWidth, 640) << "after report " << n;
        // The floor of 640 x 480 lies above 40,000 bit/s: never the minimum here.
        EXPECT_FALSE(video.a.IsMinParam()) << "after report " << n;
    }
}

// SetMaxParam is not called here, and the missing bounds must not act as limits of zero. Sixty
// good reports leave room to spare: at five a step and a tenth more each time, 128000 bit/s passes
// 256000 on the eighth step, after 40 reports, and is held there.
TEST_F(Adjust, VideoWithoutBoundsClimbsBackToTheReferenceNeverToZero) {
    AdjustedVideo video(320, 240, {15, 256000, 80, 15});
    Report(video.a, "B");
    EXPECT_EQ(video.v.p.encoder.nFrameRate, 7);
    for (int i = 0; i < 60; ++i) {
        Report(video.a, "G");
        ASSERT_GT(video.v.p.encoder.nFrameRate, 0);
        ASSERT_GT(video.v.p.encoder.nBitRate, 0);
    }
    EXPECT_EQ(video.v.p.encoder.nFrameRate, 15);
    EXPECT_EQ(video.v.p.encoder.nBitRate, 256000);
    EXPECT_EQ(video.v.p.encoder.nVBRQuality, 80);
}

// When the source no longer holds what the adjuster last knew, the next report only adopts the new
// values, even if it is a bad one. The one after it halves 128000 to 64000; working from the old
// 256000 would have given 128000.
TEST_F(Adjust, VideoTakesAnOutsideChangeAsTheNewBaseline) {
    AdjustedVideo video(320, 240, {15, 256000, 0, 0});
    video.v.p.encoder.nBitRate = 128000;  // the user chose less
    Report(video.a, "B");
    EXPECT_EQ(video.v.sets, 0);  // only the baseline
    Report(video.a, "B");
    EXPECT_EQ(video.v.p.encoder.nBitRate, 64000);
    // Disabled: nothing.
    video.a.EnableAutoAdjust(false);
    Report(video.a, "B");
    EXPECT_EQ(video.v.p.encoder.nBitRate, 64000);
}

// The ladder runs 7, 6, 9, 8 from top to bottom, so codec numbers can't be compared to tell which
// is higher. Climbing takes five good reports a rung and ends at 6, although the source began at
// 7. A codec outside the ladder goes straight to the lowest rung, 8.
TEST_F(Adjust, AudioWalksTheCodecLadderNeverAboveTheCeiling) {
    struct Step {
        char const* reports;
        int codec;
    };
    const struct {
        char const* what;
        int start;
        // Steps build on one another: each starts from the codec and the report counts the
        // previous one left.
        std::vector<Step> steps;
    } cases[] = {
        {"down and up the ladder from its top",
         7,
         {{"B", 7},   // the first report takes the baseline
          {"BB", 6},  // two bad reports in a row (badcount 2) step down
          {"BB", 9},
          {"BB", 8},
          {"BB", 8},  // the lowest rung
          {"GGGGG", 9},
          {"GGGGG", 6},
          {"GGGGG", 6}}},
        {"a codec outside the ladder", 5, {{"BBB", 8}}},
    };
    for (auto const& c : cases) {
        // New for each case, so neither codec nor counts carry over, and declared before the
        // adjuster so that it outlives it.
        FakeAudio au;
        au.codec = c.start;
        CAudioParamAdjust a;
        a.Init(&au);
        a.EnableAutoAdjust(true);
        int n = 0;
        for (Step const& step : c.steps) {
            Report(a, step.reports);
            EXPECT_EQ(au.codec, step.codec) << c.what << ", step " << ++n;
        }
    }
}

}  // namespace
}  // namespace WMultiAVMP
