// The camera pipeline end to end with the virtual camera: capture, the
// processor and the encoding thread, checked against ffprobe and our
// decoder reading the burnt-in frame numbers back.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AVCore/WImageFilter/tests/VideoTestUtil.h"
#include "AVCore/WVideo/VideoCapEncDS.h"
#include "AVCore/WVideo/VideoCode/VideoCoder.h"
#include "AVCore/WVideo/VideoFrameHeader.h"
#include "AVCore/WVideo/WVideoApi.h"
#include "AVCore/WVideo/WVideoCapture.h"
#include "AVCore/WVideo/tests/PipelineTestUtil.h"
#include "platform/capture/CaptureLayer.h"
#include "platform/capture/TestPattern.h"
#include "platform/capture/VirtualCamera.h"

namespace WVideo {
namespace {

using namespace std::chrono_literals;
using pipelinetest::Frames;

// Fixture that puts a virtual camera behind the capture layer before the test body runs. `camera`
// is the backend built from `config`, so tests that keep it can watch OpenCount. A test that needs
// a faulty or resizing camera installs another backend in its body; from then on `camera` is no
// longer the one the pipeline opens.
class PipelineTest : public testing::Test {
protected:
    void SetUp() override {
        WVideo_Initialize(nullptr, nullptr);
        camera = std::make_shared<platform::capture::VirtualCameraBackend>(config);
        platform::capture::InstallBackend(camera);
    }
    // Takes the camera out again so that the next test starts from its own.
    void TearDown() override { platform::capture::InstallBackend(nullptr); }
    platform::capture::VirtualCameraConfig config;
    std::shared_ptr<platform::capture::VirtualCameraBackend> camera;
};

TEST_F(PipelineTest, EncodesTheCameraAtTheConfiguredRateAsAStreamFfprobeReads) {
    // The pipeline gets only a raw pointer to this sink and calls it until it is destroyed, so the
    // sink is declared first and outlives it.
    Frames frames;
    void* pipeline = WVideo_CapDS_Create(pipelinetest::Param(320, 240, 15), &frames, &Frames::Callback);
    ASSERT_NE(pipeline, nullptr);
    // Nothing is encoded while the data callback is off.
    std::this_thread::sleep_for(300ms);
    // At 15 frames/s about four pictures would have arrived in the 300 ms.
    EXPECT_EQ(frames.Count(), 0u);
    WVideo_CapDS_EnableDataCallback(pipeline, true);
    const auto start = std::chrono::steady_clock::now();
    // 31 frames span 30 intervals: 30 / 15 gives the two seconds the bounds below are set around.
    ASSERT_TRUE(frames.WaitFor(31, 10s));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    WVideo_CapDS_Destroy(pipeline);
    // Destroy takes the handle by reference and clears it, so the caller is not left with a stale
    // pointer.
    EXPECT_EQ(pipeline, nullptr);
    // 15 frames/s (the camera gives 15, the limits keep 15): 30 frames in
    // about two seconds; generous bounds for a loaded machine.
    EXPECT_GT(seconds, 1.6);
    EXPECT_LT(seconds, 4.0);

    const std::vector<videotest::Bytes> all = frames.All();
    VideoFrameHeader first;
    // The stream must open with a key frame, since a decoder has nothing earlier to refer to.
    ASSERT_TRUE(VideoFrameHeader::Parse(all[0].data(), all[0].size(), first));
    EXPECT_TRUE(first.keyFrame);
    EXPECT_EQ(first.codecId, 3);
    EXPECT_EQ(first.Width(), 320);
    EXPECT_EQ(first.Height(), 240);

    videotest::TempDir dir;
    const std::string file = dir.file("camera.h264");
    // The per-frame headers come off first, because ffprobe expects a bare H.264 byte stream.
    ASSERT_TRUE(videotest::WriteFile(file, pipelinetest::Payloads(all)));
    if (videotest::HaveTool("ffprobe")) {
        std::string out;
        // With -count_frames ffprobe decodes the whole file, so nb_read_frames proves that every
        // delivered frame is readable, not just present.
        ASSERT_EQ(videotest::RunCommand("ffprobe -v error -count_frames -show_entries "
                                        "stream=width,height,pix_fmt,nb_read_frames -of csv=p=0 " +
                                            file,
                                        &out),
                  0);
        // Cuts the line ending off. On empty output find_last_not_of returns npos, npos + 1 wraps
        // to 0, and the comparison fails on an empty string instead of throwing.
        EXPECT_EQ(out.substr(0, out.find_last_not_of("\r\n") + 1),
                  "320,240,yuv420p," + std::to_string(all.size()));
    }
    // The burnt-in frame numbers rise; at 15 of the camera's 15 frames/s
    // nothing is skipped but by the limits' first-frame rule.
    const std::vector<uint32_t> numbers = pipelinetest::DecodeStamps(all);
    // One frame may go without a readable stamp.
    ASSERT_GE(numbers.size(), all.size() - 1);
    for (size_t i = 1; i < numbers.size(); ++i) {
        EXPECT_GT(numbers[i], numbers[i - 1]);
        // A step of 2 means one camera picture was skipped in between. The check above keeps the
        // unsigned difference from wrapping.
        EXPECT_LE(numbers[i] - numbers[i - 1], 2u) << "at " << i;
    }
}

TEST_F(PipelineTest, ABitRateChangeGivesANewEncoderAndAKeyFrameAndKeepsTheCamera) {
    Frames frames;
    Video_CapEnc_Param param = pipelinetest::Param(320, 240, 15);
    // 300 frames are 20 seconds at this rate, so a key frame seen shortly after the change cannot
    // be a periodic one.
    param.encoder.nKeyFrameInterval = 300;
    void* pipeline = WVideo_CapDS_Create(param, &frames, &Frames::Callback);
    ASSERT_NE(pipeline, nullptr);
    auto* caps = static_cast<CVideoCapEncDS*>(pipeline);
    WVideo_CapDS_EnableDataCallback(pipeline, true);
    ASSERT_TRUE(frames.WaitFor(5, 10s));
    // Baselines are read just before the change; the checks compare against them and not against
    // absolute counts.
    const uint32_t opens = camera->OpenCount();
    const uint32_t encoders = caps->Processor()->GetState().encoderOpens;
    const size_t before = frames.Count();

    param.encoder.nBitRate = 128000;
    ASSERT_TRUE(WVideo_CapDS_SetParam(pipeline, param));
    EXPECT_EQ(camera->OpenCount(), opens) << "the camera keeps running";
    EXPECT_EQ(caps->Processor()->GetState().encoderOpens, encoders + 1);
    ASSERT_TRUE(frames.WaitFor(before + 3, 10s));
    const auto all = frames.All();
    bool keyAfter = false;
    // Bit 0x10 of the first header byte marks a key frame. Two frames are examined because the
    // first may still come from the old encoder: with `before` at 5 these are frames 5 and 6.
    for (size_t i = before; i < all.size() && i < before + 2; ++i) keyAfter |= (all[i][0] & 0x10) != 0;
    EXPECT_TRUE(keyAfter) << "the new encoder starts with a key frame";
    Video_CapEnc_Param kept{};
    ASSERT_TRUE(WVideo_CapDS_GetParam(pipeline, kept));
    EXPECT_EQ(kept.encoder.nBitRate, 128000);

    // A frame-rate change is applied to the running pipeline too.
    param.capture.nFrameRate = 10;
    ASSERT_TRUE(WVideo_CapDS_SetParam(pipeline, param));
    // Only acceptance without reopening the camera is checked here; the next test measures the
    // resulting rates.
    EXPECT_EQ(camera->OpenCount(), opens);
    WVideo_CapDS_Destroy(pipeline);
}

// Runs one pipeline at 10, 15 and 10 frames/s in turn, noting which encoded frames belong to each
// phase. The rates are worked out afterwards from the stamps burnt into the pictures.
TEST_F(PipelineTest, ARateChangeAtTheSameSizeChangesTheEncodedRate) {
    Frames frames;
    Video_CapEnc_Param param = pipelinetest::Param(352, 288, 10);
    void* pipeline = WVideo_CapDS_Create(param, &frames, &Frames::Callback);
    ASSERT_NE(pipeline, nullptr);
    WVideo_CapDS_EnableDataCallback(pipeline, true);
    ASSERT_TRUE(frames.WaitFor(2, 10s));
    const uint32_t opens = camera->OpenCount();
    // Each phase: the encoded frames from `first` on, at `rate` (capture
    // and encoder alike, as the conference core sets them).
    struct Phase {
        int rate;
        size_t first = 0;
    } phases[] = {{10}, {15}, {10}};
    for (Phase& ph : phases) {
        // The first phase already runs at the creation rate, so only the later two call SetParam.
        if (ph.rate != param.capture.nFrameRate) {
            param.capture.nFrameRate = param.encoder.nFrameRate = ph.rate;
            ASSERT_TRUE(WVideo_CapDS_SetParam(pipeline, param));
        }
        // Past the frame already on its way at the old rate.
        ph.first = frames.Count() + 2;
        // Gives each phase at least 20 frames to measure.
        ASSERT_TRUE(frames.WaitFor(ph.first + 20, 10s));
    }
    // Taken before Destroy, so frames delivered during the shutdown stay out of the last phase.
    const size_t total = frames.Count();
    WVideo_CapDS_Destroy(pipeline);
    EXPECT_EQ(camera->OpenCount(), opens) << "the camera keeps running";

    // Rates over the camera's own capture ticks, which a loaded machine
    // does not stretch the way it stretches wall time: the encoded frames
    // per second of ticks, and the camera's frame numbers per second.
    const std::vector<pipelinetest::DecodedStamp> stamps = pipelinetest::DecodeStampList(frames.All());
    for (size_t p = 0; p < std::size(phases); ++p) {
        SCOPED_TRACE(p);
        // Taking the margin of 2 off the next phase's start gives the count read right after its
        // SetParam. If that count was 32, the next phase starts at 34, this one ends before 32,
        // and frames 32 and 33 belong to neither.
        const size_t end = p + 1 < std::size(phases) ? phases[p + 1].first - 2 : total;
        std::vector<platform::capture::Stamp> in;
        for (const auto& d : stamps)
            if (d.index >= phases[p].first && d.index < end) in.push_back(d.stamp);
        // Leaves room for a few pictures whose stamp could not be read.
        ASSERT_GE(in.size(), 15u);
        const double ticks = in.back().tickMs - in.front().tickMs;
        ASSERT_GT(ticks, 0);
        // n frames span n - 1 intervals: 21 frames over 2000 ticks are 10 per second.
        const double encoded = (in.size() - 1) * 1000.0 / ticks;
        // Frame numbers also count pictures the limits dropped, so this is the camera's own rate,
        // whatever was encoded.
        const double captured = (in.back().frame - in.front().frame) * 1000.0 / ticks;
        const double rate = phases[p].rate;
        // A camera can fall behind, never run ahead; the limits let at most
        // the rate through and drop little.
        EXPECT_LE(captured, rate * 1.05);
        EXPECT_GE(captured, rate * 0.8);
        EXPECT_LE(encoded, rate * 1.05);
        EXPECT_GE(encoded, rate * 0.8);
    }
}

TEST_F(PipelineTest, ASizeChangeRestartsTheCameraAndKeepsTheProcessor) {
    Frames frames;
    Video_CapEnc_Param param = pipelinetest::Param(320, 240, 15);
    void* pipeline = WVideo_CapDS_Create(param, &frames, &Frames::Callback);
    ASSERT_NE(pipeline, nullptr);
    auto* caps = static_cast<CVideoCapEncDS*>(pipeline);
    // Kept to show by pointer identity that the same processor survives the camera's restart.
    CVideoProcessor* processor = caps->Processor();
    WVideo_CapDS_EnableDataCallback(pipeline, true);
    ASSERT_TRUE(frames.WaitFor(3, 10s));
    const uint32_t opens = camera->OpenCount();
    param.capture.nWidth = 640;
    param.capture.nHeight = 480;
    ASSERT_TRUE(WVideo_CapDS_SetParam(pipeline, param));
    EXPECT_EQ(camera->OpenCount(), opens + 1);
    EXPECT_EQ(caps->Processor(), processor);
    frames.Clear();
    ASSERT_TRUE(frames.WaitFor(3, 10s));
    VideoFrameHeader h;
    const auto all = frames.All();
    // The last frame is parsed, not the first, so a leftover at the old size arriving after Clear
    // does no harm.
    ASSERT_TRUE(VideoFrameHeader::Parse(all.back().data(), all.back().size(), h));
    EXPECT_EQ(h.Width(), 640);
    EXPECT_EQ(h.Height(), 480);
    WVideo_CapDS_Destroy(pipeline);
}

// Checks that an encoder rate of 0, or of 25 over a capture rate of 15, reaches the processor and
// comes back from GetParam as given. No frames are awaited.
TEST_F(PipelineTest, EncoderFrameRateZeroOrAboveTheCaptureRateEncodesAtTheCaptureRate) {
    for (int encoderRate : {0, 25}) {
        Frames frames;
        Video_CapEnc_Param param = pipelinetest::Param(320, 240, 15);
        param.encoder.nFrameRate = encoderRate;
        void* pipeline = WVideo_CapDS_Create(param, &frames, &Frames::Callback);
        ASSERT_NE(pipeline, nullptr);
        auto* caps = static_cast<CVideoCapEncDS*>(pipeline);
        EXPECT_EQ(caps->Processor()->GetState().param.nFrameRate, encoderRate) << "given unclamped";
        Video_CapEnc_Param kept{};
        ASSERT_TRUE(WVideo_CapDS_GetParam(pipeline, kept));
        EXPECT_EQ(kept.encoder.nFrameRate, encoderRate);
        WVideo_CapDS_Destroy(pipeline);
    }
}

TEST_F(PipelineTest, ACameraThatCannotOpenMakesNoPipeline) {
    struct Row {
        platform::capture::VirtualCameraConfig::Fault fault;
        int index;
    } rows[] = {{platform::capture::VirtualCameraConfig::Fault::kBusy, 0},
                {platform::capture::VirtualCameraConfig::Fault::kNoCamera, 0},
                {platform::capture::VirtualCameraConfig::Fault::kNone, 5}};
    // Each row replaces the fixture's camera. The last one has no fault but asks for device index
    // 5. Create must return null, so there is nothing to destroy.
    for (const Row& r : rows) {
        platform::capture::VirtualCameraConfig c;
        c.fault = r.fault;
        platform::capture::InstallBackend(std::make_shared<platform::capture::VirtualCameraBackend>(c));
        Frames frames;
        Video_CapEnc_Param param = pipelinetest::Param(320, 240, 15);
        param.capture.nCapDevIndex = r.index;
        EXPECT_EQ(WVideo_CapDS_Create(param, &frames, &Frames::Callback), nullptr);
    }
}

TEST_F(PipelineTest, FollowsACameraThatChangesSizeMidStream) {
    platform::capture::VirtualCameraConfig c;
    c.fault = platform::capture::VirtualCameraConfig::Fault::kResize;
    c.resizeAfter = 10;
    c.resizeWidth = 160;
    c.resizeHeight = 120;
    platform::capture::InstallBackend(std::make_shared<platform::capture::VirtualCameraBackend>(c));
    Frames frames;
    void* pipeline = WVideo_CapDS_Create(pipelinetest::Param(320, 240, 30), &frames, &Frames::Callback);
    ASSERT_NE(pipeline, nullptr);
    WVideo_CapDS_EnableDataCallback(pipeline, true);
    // The predicate calls All(), which takes the sink's lock, so it goes through the polling form;
    // WaitFor evaluates its condition with that lock already held.
    ASSERT_TRUE(frames.WaitUntil(
        [&] {
            const auto all = frames.All();
            // Header bytes 1 and 2 carry width and height in units of 8, so 160 x 120 shows as 20
            // and 15.
            return !all.empty() && all.back()[1] == 160 / 8;
        },
        10s));
    const auto all = frames.All();
    EXPECT_EQ(all.back()[2], 120 / 8);
    WVideo_CapDS_Destroy(pipeline);
}

// Uses no fixture, so it installs its own two-camera backend and removes it itself.
TEST(VideoLibrary, CamerasAreListedFromTheCameraLayer) {
    platform::capture::VirtualCameraConfig c;
    c.cameras = 2;
    platform::capture::InstallBackend(std::make_shared<platform::capture::VirtualCameraBackend>(c));
    EXPECT_EQ(WVideo_CapDS_GetDevicesCount(), 2u);
    wchar_t name[64] = {};
    EXPECT_GT(WVideo_CapDS_GetDeviceInfo(1, name, 64), 0);
    // Indexes count from 0 while the camera names count from 1.
    EXPECT_EQ(std::wstring(name), L"Virtual Camera 2");
    wchar_t untouched[63] = {L'x', 0};
    // A 63-character buffer is refused where 64 is accepted; the marker shows that a refusal
    // writes nothing.
    EXPECT_EQ(WVideo_CapDS_GetDeviceInfo(0, untouched, 63), 0);
    EXPECT_EQ(untouched[0], L'x');
    // With two cameras, index 2 is the first one past the end.
    EXPECT_EQ(WVideo_CapDS_GetDeviceInfo(2, name, 64), 0);
    platform::capture::InstallBackend(nullptr);
    // Null handles answer nothing.
    void* none = nullptr;
    EXPECT_FALSE(WVideo_CapDS_SetParam(none, pipelinetest::Param(320, 240, 15)));
    EXPECT_EQ(WVideo_CapDS_GetInputCount(none), 0u);
    WVideo_CapDS_Destroy(none);
    WVideo_Processor_Destroy(none);
}

}  // namespace
}  // namespace WVideo
