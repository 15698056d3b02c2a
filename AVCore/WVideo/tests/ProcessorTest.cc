#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WVideo/VideoProcessor.h"
#include "AVCore/WVideo/tests/EncodeTestUtil.h"

namespace WVideo {
namespace {

TEST(VideoProcessor, ChoosesTheEncodeSizeFromTheViewersWindow) {
    struct Row {
        int W, H, w, h, wantW, wantH;
    } rows[] = {
        {640, 480, 300, 200, 320, 240},    // wider window: height in eighths of 480
        {1920, 1080, 640, 360, 720, 400},  // same aspect: width in eighths, height rounded down to 8
        {640, 480, 400, 300, 400, 296},
        {640, 480, 0, 0, 640, 480},  // no window yet
        {640, 480, 0, 300, 640, 480},
        {640, 480, 800, 600, 640, 480},  // larger window
        {4096, 2160, 0, 0, 2040, 2040},  // capped at 2040
        {322, 242, 0, 0, 320, 240},      // multiples of 8
        // Window units from the network never give an encoder nothing to open.
        {640, 480, 1, 1, 80, 56},
        {320, 240, 1, 65535, 40, 24},
        {32, 30, 1, 1, 16, 16},
    };
    for (const Row& r : rows) {
        int w = 0, h = 0;
        CVideoProcessor::CalVideoSizeByWndSize(r.W, r.H, r.w, r.h, w, h);
        EXPECT_EQ(w, r.wantW) << r.W << "x" << r.H << " in " << r.w << "x" << r.h;
        EXPECT_EQ(h, r.wantH) << r.W << "x" << r.H << " in " << r.w << "x" << r.h;
        EXPECT_GE(w, CVideoProcessor::kMinEncodeSide);
        EXPECT_GE(h, CVideoProcessor::kMinEncodeSide);
    }
}

TEST(VideoProcessor, AdaptsTheBitRateToASmallerEncodeSize) {
    struct Row {
        int bitRate, fps;
        int64_t encodeArea, inputArea;
        int want;
    } rows[] = {
        // 640 x 480 camera at 320 x 240: the cap 10 kbit/s x 15 wins over the floor.
        {256000, 15, 320 * 240, 640 * 480, 150000},
        // The cap never exceeds the requested rate.
        {100000, 15, 320 * 240, 640 * 480, 100000},
        // The floor B / 4^0.63 (about 106.75 kbit/s) wins at a low frame rate.
        {256000, 5, 320 * 240, 640 * 480, 106753},
        // No area: the rate as given.
        {256000, 15, 0, 640 * 480, 256000},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(CVideoProcessor::AdjustBitrate(r.bitRate, r.fps, r.encodeArea, r.inputArea), r.want, 2)
            << r.bitRate << " " << r.fps;
}

tagBITMAPINFOHEADER Rgb32(int w, int h) {
    tagBITMAPINFOHEADER f{};
    TImage_GetBitmapInfoHeader(8, w, h, f);
    return f;
}

// The capture rate limit: pictures offered every 10 ms on a test clock.
TEST(VideoProcessor, LetsThroughAtMostTheCaptureFrameRate) {
    struct Row {
        int captureRate;
        int wantMin, wantMax;  // pictures queued in one second of 100 offers
    } rows[] = {{15, 14, 15}, {5, 4, 5}, {30, 29, 30}, {60, 29, 30}};
    for (const Row& r : rows) {
        std::atomic<uint32_t> now{1000};
        CVideoProcessor processor(nullptr, nullptr, [&] { return now.load(); });
        ASSERT_TRUE(processor.Start());
        const tagBITMAPINFOHEADER input = Rgb32(64, 48);
        ASSERT_TRUE(
            processor.SetParam(input, r.captureRate, false, false, false, encodetest::Param(r.captureRate)));
        std::vector<uint8_t> picture(input.biSizeImage, 0x40);
        for (int i = 0; i < 100; ++i) {
            // The limit decides before the one-picture queue does.
            processor.WriteVideoSample(0, picture.data(), input.biSizeImage);
            now += 10;
        }
        const auto c = processor.GetCounters();
        const uint32_t passed = 100 - c.droppedByRate;
        EXPECT_GE(passed, uint32_t(r.wantMin)) << r.captureRate;
        EXPECT_LE(passed, uint32_t(r.wantMax)) << r.captureRate;
        // A picture one byte short is refused before the limit.
        processor.WriteVideoSample(0, picture.data(), input.biSizeImage - 1);
        EXPECT_EQ(processor.GetCounters().wrongSize, 1u);
        processor.Stop();
    }
}

TEST(VideoProcessor, DecidesConversionAndFormatsFromTheInput) {
    CVideoProcessor processor(nullptr, nullptr);
    ASSERT_TRUE(processor.Start());
    // Plain 32-bit RGB from the camera: converted into I420 of its size.
    ASSERT_TRUE(processor.SetParam(Rgb32(320, 240), 15, false, false, false, encodetest::Param()));
    auto s = processor.GetState();
    EXPECT_TRUE(s.converter);
    EXPECT_EQ(s.processing.biCompression, QV_FOURCC_I420);
    EXPECT_EQ(s.processing.biSizeImage, 320u * 240 * 3 / 2);
    EXPECT_EQ(s.encoder.biWidth, 320);
    // I420 the right way up needs no converter; upside down it does.
    tagBITMAPINFOHEADER i420{};
    TImage_GetBitmapInfoHeader(1, 320, 240, i420);
    ASSERT_TRUE(processor.SetParam(i420, 15, false, false, false, encodetest::Param()));
    EXPECT_FALSE(processor.GetState().converter);
    i420.biHeight = -240;
    ASSERT_TRUE(processor.SetParam(i420, 15, false, false, false, encodetest::Param()));
    EXPECT_TRUE(processor.GetState().converter);
    EXPECT_EQ(processor.GetState().input.biHeight, 240);
    // Refusals.
    EXPECT_FALSE(processor.SetParam(Rgb32(0, 240), 15, false, false, false, encodetest::Param()));
    EXPECT_FALSE(processor.SetParam(Rgb32(320, 240), 0, false, false, false, encodetest::Param()));
    processor.Stop();
    // A stopped processor has forgotten its formats.
    EXPECT_EQ(processor.GetState().input.biWidth, 0);
}

TEST(VideoProcessor, AWindowChangeReopensTheEncoderAtTheNewSizeWithAnAdaptedRate) {
    CVideoProcessor processor(nullptr, nullptr);
    ASSERT_TRUE(processor.Start());
    ASSERT_TRUE(processor.SetParam(Rgb32(640, 480), 15, false, false, false, encodetest::Param()));
    const uint32_t opens = processor.GetState().encoderOpens;
    EXPECT_TRUE(processor.AdjustVideoParamByWndSize(300, 200));
    auto s = processor.GetState();
    EXPECT_EQ(s.encoder.biWidth, 320);
    EXPECT_EQ(s.encoder.biHeight, 240);
    EXPECT_EQ(s.encoderOpens, opens + 1);
    EXPECT_NEAR(s.applied.nBitRate, 150000, 2);
    EXPECT_EQ(s.param.nBitRate, 256000) << "the kept parameters stay as given";
    // The same window again changes nothing.
    EXPECT_TRUE(processor.AdjustVideoParamByWndSize(300, 200));
    EXPECT_EQ(processor.GetState().encoderOpens, opens + 1);
    // A zero-sized window from the network goes back to the full size.
    EXPECT_TRUE(processor.AdjustVideoParamByWndSize(0, 0));
    EXPECT_EQ(processor.GetState().encoder.biWidth, 640);
    processor.Stop();
}

}  // namespace
}  // namespace WVideo
