// Box-filter scaling against an independent 2x2 average and against ffmpeg's
// area scaler, and the checks of sizes and capacities.
#include <gtest/gtest.h>

#include <string>

#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/tests/VideoTestUtil.h"

using videotest::Bytes;

namespace {

// At exactly half size each target pixel covers four source pixels, so the result can be checked
// for equality and not just closeness.
TEST(I420Scale, HalvingIsTheRoundedAverageOfEachTwoByTwoBlock) {
    const int w = 640, h = 480;
    Bytes src = videotest::MakeMovingI420(w, h, 5);
    Bytes dst(w / 2 * h / 2 * 3 / 2);
    ASSERT_TRUE(TImage_I420Scale(src.data(), src.size(), w, h, dst.data(), dst.size(), w / 2, h / 2));
    // Adding 2 before dividing by 4 rounds halves up: 10, 11, 11 and 10 sum to 42, and 44 / 4
    // gives 11 for the exact mean 10.5.
    auto box = [](const uint8_t* plane, int stride, int x, int y) {
        int s = plane[y * 2 * stride + x * 2] + plane[y * 2 * stride + x * 2 + 1] +
                plane[(y * 2 + 1) * stride + x * 2] + plane[(y * 2 + 1) * stride + x * 2 + 1];
        return (s + 2) / 4;
    };
    // sw and sh are source plane sizes, and the target plane is half of each. For 640x480 the
    // source chroma planes start at 307200 and 384000, the target ones at 76800 and 96000.
    struct Plane {
        const uint8_t* src;
        const uint8_t* dst;
        int sw, sh;
    } planes[] = {
        {src.data(), dst.data(), w, h},
        {src.data() + w * h, dst.data() + w * h / 4, w / 2, h / 2},
        {src.data() + w * h * 5 / 4, dst.data() + w * h / 4 * 5 / 4, w / 2, h / 2},
    };
    for (const Plane& p : planes)
        for (int y = 0; y < p.sh / 2; ++y)
            for (int x = 0; x < p.sw / 2; ++x)
                ASSERT_EQ(p.dst[y * (p.sw / 2) + x], box(p.src, p.sw, x, y)) << x << "," << y;
}

TEST(I420Scale, EncodeSizesMatchFfmpegAreaScaling) {
    if (!videotest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    videotest::TempDir dir;
    // The first two rows have ratios that are not whole numbers, such as 1920 / 720 = 2.67, where
    // a target pixel covers parts of source pixels. The others are exact halvings.
    struct Row {
        int sw, sh, dw, dh;
    } rows[] = {{1920, 1080, 720, 400},
                {640, 480, 400, 296},
                {640, 480, 320, 240},
                {1280, 720, 640, 360},
                {352, 288, 176, 144}};
    for (const Row& r : rows) {
        std::string tag = std::to_string(r.sw) + "x" + std::to_string(r.sh) + "-" + std::to_string(r.dw) +
                          "x" + std::to_string(r.dh);
        SCOPED_TRACE(tag);
        // The tag holds both sizes, so rows with the same source size still get files of their
        // own.
        std::string srcPath = dir.file("src-" + tag + ".yuv"), refPath = dir.file("ref-" + tag + ".yuv");
        std::string size = std::to_string(r.sw) + "x" + std::to_string(r.sh);
        ASSERT_EQ(videotest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size +
                                        ":rate=1 -frames:v 1 -f rawvideo -pix_fmt yuv420p " + srcPath),
                  0);
        // The reference is scaled from the same raw file that is read back below, so both scalers
        // start from identical bytes.
        ASSERT_EQ(videotest::RunCommand("ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s " + size +
                                        " -i " + srcPath + " -vf scale=" + std::to_string(r.dw) + ":" +
                                        std::to_string(r.dh) + ":flags=area -f rawvideo -pix_fmt yuv420p " +
                                        refPath),
                  0);
        Bytes src = videotest::ReadFile(srcPath), ref = videotest::ReadFile(refPath);
        Bytes ours(ref.size());
        ASSERT_TRUE(
            TImage_I420Scale(src.data(), src.size(), r.sw, r.sh, ours.data(), ours.size(), r.dw, r.dh));
        size_t luma = size_t(r.dw) * r.dh;
        double py = videotest::Psnr(ours.data(), ref.data(), luma);
        // U and V are compared as one block of luma / 2 bytes: 720x400 has 288000 luma bytes and
        // 144000 chroma bytes after them.
        double pc = videotest::Psnr(ours.data() + luma, ref.data() + luma, luma / 2);
        printf("%s Y %.1f dB  UV %.1f dB\n", tag.c_str(), py, pc);
        // 30 dB corresponds to a mean squared error of about 65, or roughly 8 levels per sample,
        // which leaves room for differences in rounding and weighting.
        EXPECT_GT(py, 30.0);
        EXPECT_GT(pc, 30.0);
    }
}

// Each row breaks one condition and keeps the rest valid, so a failure points to a single check.
// The short buffers miss by one byte: 460799 of 460800 for the source, 115199 of 115200 for the
// target.
TEST(I420Scale, RefusesOddSizesShortBuffersAndNulls) {
    Bytes src(640 * 480 * 3 / 2, 1), dst(320 * 240 * 3 / 2 + 8, 0xCD);
    struct Row {
        const char* what;
        const uint8_t* s;
        size_t sl;
        int sw, sh;
        uint8_t* d;
        size_t dc;
        int dw, dh;
    } rows[] = {
        {"odd target", src.data(), src.size(), 640, 480, dst.data(), dst.size(), 319, 240},
        {"odd source", src.data(), src.size(), 639, 480, dst.data(), dst.size(), 320, 240},
        {"short source", src.data(), src.size() - 1, 640, 480, dst.data(), dst.size(), 320, 240},
        {"small target", src.data(), src.size(), 640, 480, dst.data(), 320 * 240 * 3 / 2 - 1, 320, 240},
        {"zero size", src.data(), src.size(), 0, 480, dst.data(), dst.size(), 320, 240},
        {"null source", nullptr, src.size(), 640, 480, dst.data(), dst.size(), 320, 240},
        {"null target", src.data(), src.size(), 640, 480, nullptr, dst.size(), 320, 240},
    };
    for (const Row& r : rows) {
        EXPECT_FALSE(TImage_I420Scale(r.s, r.sl, r.sw, r.sh, r.d, r.dc, r.dw, r.dh)) << r.what;
        // A refused call must not write at all. The target is shared by the rows and never
        // refilled, so the check runs after each one, over the 8 spare bytes too.
        for (uint8_t b : dst) ASSERT_EQ(b, 0xCD) << r.what;
    }
}

}  // namespace
