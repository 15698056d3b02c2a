// The libyuv converter against pictures made by ffmpeg's swscale, the flip
// rule, the colour orders that consumers read, and the checks of sizes,
// strides and formats.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AVCore/WImageFilter/ImgConverter.h"
#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/tests/VideoTestUtil.h"

using videotest::Bytes;

namespace {

// At this size a tight I420 picture is 76800 luma bytes and two chroma planes of 19200, 115200 in
// all.
constexpr int kW = 320;
constexpr int kH = 240;

// Describes a tight picture, with the byte count worked out in 64 bits: Format(0, 24) gives
// 230400. biPlanes stays 1 for planar formats as well.
tagBITMAPINFOHEADER Format(uint32_t compression, int bitCount, int w = kW, int h = kH) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 1;
    f.biBitCount = static_cast<uint16_t>(bitCount);
    f.biCompression = compression;
    f.biSizeImage = static_cast<uint32_t>(int64_t(w) * h * bitCount / 8);
    return f;
}

tagBITMAPINFOHEADER I420(int w = kW, int h = kH) {
    return Format(QV_FOURCC_I420, 12, w, h);
}

// Owns one handle for a scope, so it is also destroyed when a failed ASSERT leaves the test early.
struct Converter {
    void* h = TImage_Convert_Create();
    ~Converter() { TImage_Convert_Destroy(h); }
};

// One row per format the system names, with the ffmpeg pixel format that has
// the same memory layout.
struct FormatRow {
    const char* name;
    uint32_t compression;
    int bitCount;
    const char* ffmpegFormat;
    int bytesPerPixel;  // 0 for 4:2:0 layouts
    // Doubles as the flip argument: flip XOR RGB is then false and the rows keep their order.
    bool rgb;
};

// libyuv names 32-bit formats from the highest byte of a little-endian word, ffmpeg by byte order
// in memory, so RGBA pairs with abgr and BGRA with argb. With compression 0 the bit count picks
// the layout: 15 means 5-5-5 and 16 means 5-6-5, both two bytes per pixel.
const FormatRow kFormats[] = {
    {"RGB24", 0, 24, "bgr24", 3, true},
    {"RGB32", 0, 32, "bgra", 4, true},
    {"BITFIELDS32", 3, 32, "bgra", 4, true},
    {"RGB15", 0, 15, "rgb555le", 2, true},
    {"RGB16", 0, 16, "rgb565le", 2, true},
    {"RGB5", QV_FOURCC_RGB5, 16, "rgb555le", 2, true},
    {"RGB6", QV_FOURCC_RGB6, 16, "rgb565le", 2, true},
    {"RGBA", QV_FOURCC_RGBA, 32, "abgr", 4, true},
    {"BGRA", QV_FOURCC_BGRA, 32, "argb", 4, true},
    {"YUY2", QV_FOURCC_YUY2, 16, "yuyv422", 2, false},
    {"YUYV", QV_FOURCC_YUYV, 16, "yuyv422", 2, false},
    {"V422", QV_FOURCC_V422, 16, "yuyv422", 2, false},
    {"UYVY", QV_FOURCC_UYVY, 16, "uyvy422", 2, false},
    {"HDYC", QV_FOURCC_HDYC, 16, "uyvy422", 2, false},
    {"NV12", QV_FOURCC_NV12, 12, "nv12", 0, false},
};

class FfmpegReference : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running.
    void SetUp() override {
        if (!videotest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    }

    // One testsrc2 picture in the given pixel format.
    Bytes Source(const char* pixFmt) {
        std::string out = dir.file(std::string("src-") + pixFmt + ".raw");
        std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::to_string(kW) + "x" +
                          std::to_string(kH) + ":rate=1 -frames:v 1 -f rawvideo -pix_fmt " + pixFmt + " " +
                          out;
        // EXPECT, not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns Bytes. A failed command therefore carries on to the read, and
        // callers have to look at the size.
        EXPECT_EQ(videotest::RunCommand(cmd), 0) << cmd;
        return videotest::ReadFile(out);
    }

    // swscale's conversion of a raw picture from one pixel format to another.
    Bytes Swscale(const Bytes& in, const char* from, const char* to) {
        // The output name carries both formats, the input name only the source format, so a second
        // call from the same format overwrites the first call's input. The first result is already
        // in memory by then.
        std::string inPath = dir.file(std::string("in-") + from + ".raw");
        std::string outPath = dir.file(std::string("out-") + from + "-" + to + ".raw");
        videotest::WriteFile(inPath, in);
        // Raw video has no header, so ffmpeg must be told the input's pixel format and size before
        // -i.
        std::string cmd = std::string("ffmpeg -v error -y -f rawvideo -pix_fmt ") + from + " -s " +
                          std::to_string(kW) + "x" + std::to_string(kH) + " -i " + inPath +
                          " -sws_flags bilinear+accurate_rnd -f rawvideo -pix_fmt " + to + " " + outPath;
        EXPECT_EQ(videotest::RunCommand(cmd), 0) << cmd;
        return videotest::ReadFile(outPath);
    }

    videotest::TempDir dir;
};

// Compares two I420 pictures plane by plane, U from byte 76800 and V from 96000, so an error in a
// small chroma plane is not averaged away by luma. The size check comes first because the
// comparisons read both buffers up to the same offsets.
void ExpectPlanesClose(const Bytes& ours, const Bytes& ref, const char* what) {
    ASSERT_EQ(ours.size(), ref.size()) << what;
    size_t luma = kW * kH, chroma = luma / 4;
    double py = videotest::Psnr(ours.data(), ref.data(), luma);
    double pu = videotest::Psnr(ours.data() + luma, ref.data() + luma, chroma);
    double pv = videotest::Psnr(ours.data() + luma + chroma, ref.data() + luma + chroma, chroma);
    // libyuv and swscale differ in chroma filtering and in how 5- and 6-bit
    // channels are widened; a swapped plane, channel or row lands far below.
    EXPECT_GT(py, 36.0) << what;
    EXPECT_GT(pu, 33.0) << what;
    EXPECT_GT(pv, 33.0) << what;
    // Catches an even brightness shift: with a peak of 255, an offset of 4 everywhere is about
    // 36.1 dB and passes the luma limit above, but its mean difference of 4 fails here.
    EXPECT_LE(videotest::MeanAbsDiff(ours.data(), ref.data(), luma), 3.5) << what;
    printf("%-12s Y %.1f dB  U %.1f dB  V %.1f dB\n", what, py, pu, pv);
}

// Both converters start from the same source bytes, so whatever the source format lost, such as
// the low bits of 5-bit channels, is missing from both results and does not count as a difference.
TEST_F(FfmpegReference, EveryFormatIntoI420MatchesSwscale) {
    for (const FormatRow& row : kFormats) {
        SCOPED_TRACE(row.name);
        Bytes src = Source(row.ffmpegFormat);
        Bytes ref = Swscale(src, row.ffmpegFormat, "yuv420p");
        ASSERT_FALSE(src.empty());
        Converter c;
        // RGB sources are top row first here, so the flip flag cancels the RGB mark.
        ASSERT_TRUE(TImage_Convert_SetFormat(c.h, Format(row.compression, row.bitCount), I420(), row.rgb));
        Bytes ours(kW * kH * 3 / 2);
        // 4:2:0 layouts pass the luma row, 320 bytes; packed ones the whole row, such as 960 for
        // 24-bit RGB.
        int stride = row.bytesPerPixel ? row.bytesPerPixel * kW : kW;
        ASSERT_TRUE(TImage_Convert_Convert(c.h, src.data(), static_cast<uint32_t>(src.size()), stride,
                                           ours.data(), kW));
        ExpectPlanesClose(ours, ref, row.name);
    }
}

TEST_F(FfmpegReference, I420IntoEveryFormatMatchesSwscale) {
    Bytes src = Source("yuv420p");
    // Source only records a failed command, so this stops the test before a short picture is used
    // as input.
    ASSERT_EQ(src.size(), size_t(kW * kH * 3 / 2));
    for (const FormatRow& row : kFormats) {
        SCOPED_TRACE(row.name);
        Bytes ref = Swscale(src, "yuv420p", row.ffmpegFormat);
        Converter c;
        ASSERT_TRUE(TImage_Convert_SetFormat(c.h, I420(), Format(row.compression, row.bitCount), row.rgb));
        int stride = row.bytesPerPixel ? row.bytesPerPixel * kW : kW;
        Bytes ours(ref.size());
        ASSERT_TRUE(TImage_Convert_Convert(c.h, src.data(), static_cast<uint32_t>(src.size()), kW,
                                           ours.data(), stride));
        // Compare through swscale again, in I420, so that packed RGB of any depth
        // is measured the same way.
        Bytes oursBack = Swscale(ours, row.ffmpegFormat, "yuv420p");
        // The reference takes the same trip back, so losses of the format and of swscale fall on
        // both sides.
        Bytes refBack = Swscale(ref, row.ffmpegFormat, "yuv420p");
        ExpectPlanesClose(oursBack, refBack, row.name);
    }
}

TEST_F(FfmpegReference, YV12AndIYUVAreTheI420LayoutWithTheirChromaOrder) {
    Bytes i420 = Source("yuv420p");
    size_t luma = kW * kH, chroma = luma / 4;
    // Same luma, then V before U: the bytes from 96000 go to 76800 and those from 76800 to 96000.
    Bytes yv12(i420.size());
    memcpy(yv12.data(), i420.data(), luma);
    memcpy(yv12.data() + luma, i420.data() + luma + chroma, chroma);
    memcpy(yv12.data() + luma + chroma, i420.data() + luma, chroma);

    Bytes rgbRef = Swscale(i420, "yuv420p", "bgra");
    for (uint32_t fourcc : {QV_FOURCC_I420, QV_FOURCC_IYUV, QV_FOURCC_YV12}) {
        SCOPED_TRACE(fourcc);
        const Bytes& src = fourcc == QV_FOURCC_YV12 ? yv12 : i420;
        Converter out;
        // Flip true with RGB on the other side keeps the top row first, as in ffmpeg's reference.
        ASSERT_TRUE(TImage_Convert_SetFormat(out.h, Format(fourcc, 12), Format(0, 32), true));
        Bytes rgb(kW * kH * 4);
        ASSERT_TRUE(TImage_Convert_Convert(out.h, const_cast<uint8_t*>(src.data()), src.size(), kW,
                                           rgb.data(), kW * 4));
        EXPECT_GT(videotest::Psnr(rgb.data(), rgbRef.data(), rgb.size()), 30.0);

        Converter in;
        // Sends the RGB just made back into the same format, so the result must have the chroma
        // order of src, V first for YV12.
        ASSERT_TRUE(TImage_Convert_SetFormat(in.h, Format(0, 32), Format(fourcc, 12), true));
        Bytes back(src.size());
        ASSERT_TRUE(TImage_Convert_Convert(in.h, rgb.data(), rgb.size(), kW * 4, back.data(), kW));
        // One run of 38400 bytes spans both chroma planes, so swapped planes lower the figure.
        EXPECT_GT(videotest::Psnr(back.data() + luma, src.data() + luma, 2 * chroma), 35.0)
            << "chroma planes in the wrong order";
    }
}

// A pure-red picture must come out red in the byte order each consumer reads:
// the camera's and the sharing viewer's 32-bit RGB is B,G,R,A in memory.
TEST(ColourOrder, PureRedLandsWhereEachConsumerReadsIt) {
    Bytes red32(kW * kH * 4);
    for (size_t i = 0; i < red32.size(); i += 4) {
        red32[i] = 0;        // B
        red32[i + 1] = 0;    // G
        red32[i + 2] = 255;  // R
        red32[i + 3] = 255;  // A
    }
    Converter in;
    ASSERT_TRUE(TImage_Convert_SetFormat(in.h, Format(0, 32), I420(), true));
    Bytes yuv(kW * kH * 3 / 2);
    ASSERT_TRUE(TImage_Convert_Convert(in.h, red32.data(), red32.size(), kW * 4, yuv.data(), kW));
    // BT.601 limited range red: Y 82, U 90, V 240.
    EXPECT_NEAR(yuv[0], 82, 1);
    // First byte of the U plane; the 5 / 4 in the next check reaches the first byte of V, at
    // 96000.
    EXPECT_NEAR(yuv[kW * kH], 90, 1);
    EXPECT_NEAR(yuv[kW * kH * 5 / 4], 240, 1);

    // Expected bytes follow memory order: full red in 5-6-5 is the word 0xF800, stored as 00 F8.
    // The length of pixel also serves as the bytes per pixel below.
    struct Row {
        const char* name;
        uint32_t compression;
        int bitCount;
        std::vector<int> pixel;  // expected bytes of one pixel
    } rows[] = {
        {"RGB32 = B,G,R,A", 0, 32, {0, 0, 255, 255}},
        {"RGB24 = B,G,R", 0, 24, {0, 0, 255}},
        {"RGB16 = 5-6-5 LE", 0, 16, {0x00, 0xF8}},
        {"RGB6 = 5-6-5 LE", QV_FOURCC_RGB6, 16, {0x00, 0xF8}},
        {"libyuv BGRA = A,R,G,B", QV_FOURCC_BGRA, 32, {255, 255, 0, 0}},
        {"libyuv RGBA = A,B,G,R", QV_FOURCC_RGBA, 32, {255, 0, 0, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Converter out;
        ASSERT_TRUE(TImage_Convert_SetFormat(out.h, I420(), Format(row.compression, row.bitCount), true));
        int bpp = static_cast<int>(row.pixel.size());
        Bytes pic(kW * kH * bpp);
        ASSERT_TRUE(TImage_Convert_Convert(out.h, yuv.data(), yuv.size(), kW, pic.data(), kW * bpp));
        // First pixel, column 7 of row 120, and last pixel: an error that builds up along the
        // picture shows in the later ones. The tolerance of 3 leaves room for rounding through
        // YUV.
        for (size_t pixel : {size_t(0), size_t(kW * kH / 2 + 7), size_t(kW * kH - 1)})
            for (int b = 0; b < bpp; ++b) EXPECT_NEAR(pic[pixel * bpp + b], row.pixel[b], 3) << "byte " << b;
    }
    // 5-5-5: red is bits 10-14 of the little-endian word (bit 15 is alpha).
    Converter out;
    ASSERT_TRUE(TImage_Convert_SetFormat(out.h, I420(), Format(QV_FOURCC_RGB5, 16), true));
    Bytes pic(kW * kH * 2);
    ASSERT_TRUE(TImage_Convert_Convert(out.h, yuv.data(), yuv.size(), kW, pic.data(), kW * 2));
    // The mask drops bit 15, leaving 31 << 10 = 0x7C00: red full, green and blue 0.
    EXPECT_EQ((pic[0] | (pic[1] << 8)) & 0x7FFF, 0x7C00);
}

// The converter's rotation is flip XOR "the other side is RGB": 180 degrees
// into I420, rows in reverse order out of it.
TEST(FlipRule, RotationFollowsFlipXorRgb) {
    // A 32-bit RGB picture with one white pixel at the top left, else black.
    Bytes rgb(kW * kH * 4, 0);
    rgb[0] = rgb[1] = rgb[2] = 255;
    auto lumaAt = [](const Bytes& yuv, int x, int y) { return yuv[y * kW + x]; };
    // The input is RGB, so flip true cancels out and the pixel stays at 0,0; flip false turns the
    // picture by 180 degrees, to 319,239. A mere row reversal would leave it at x = 0 and fail.
    struct Row {
        bool flip;
        int expectX, expectY;  // where the white pixel lands in I420
    } rows[] = {{true, 0, 0}, {false, kW - 1, kH - 1}};
    for (const Row& row : rows) {
        Converter c;
        ASSERT_TRUE(TImage_Convert_SetFormat(c.h, Format(0, 32), I420(), row.flip));
        Bytes yuv(kW * kH * 3 / 2);
        ASSERT_TRUE(TImage_Convert_Convert(c.h, rgb.data(), rgb.size(), kW * 4, yuv.data(), kW));
        EXPECT_GT(lumaAt(yuv, row.expectX, row.expectY), 200) << row.flip;
        EXPECT_LT(lumaAt(yuv, kW / 2, kH / 2), 20);
    }

    // Out of I420 into RGB: no flip requested means last row first (bottom-up RGB).
    Bytes yuv(kW * kH * 3 / 2, 128);
    // Chroma of 128 is neutral, so only luma, 16 for black and 235 for white, decides the RGB.
    memset(yuv.data(), 16, kW * kH);
    memset(yuv.data(), 235, kW);  // top row white
    for (bool flip : {false, true}) {
        Converter c;
        ASSERT_TRUE(TImage_Convert_SetFormat(c.h, I420(), Format(0, 32), flip));
        Bytes out(kW * kH * 4);
        ASSERT_TRUE(TImage_Convert_Convert(c.h, yuv.data(), yuv.size(), kW, out.data(), kW * 4));
        // Row 239 at 1280 bytes a row starts at 305920; the white row lands there unless flip is
        // set.
        size_t lastRow = size_t(kH - 1) * kW * 4;
        EXPECT_EQ(out[flip ? 0 : lastRow], 255) << flip;
        EXPECT_EQ(out[flip ? lastRow : 0], 0) << flip;
    }

    // I420 to I420 (YUV on both sides): flip alone decides; rows reversed.
    for (bool flip : {false, true}) {
        Converter c;
        ASSERT_TRUE(TImage_Convert_SetFormat(c.h, I420(), I420(), flip));
        Bytes out(yuv.size());
        ASSERT_TRUE(TImage_Convert_Convert(c.h, yuv.data(), yuv.size(), kW, out.data(), kW));
        // With no RGB side, flip true moves the white row to the last one, at byte 76480.
        EXPECT_EQ(out[flip ? size_t(kH - 1) * kW : 0], 235) << flip;
    }
}

TEST(Convert2, InPlaceConvertsOrLeavesAlone) {
    Bytes yuv = videotest::MakeMovingI420(kW, kH, 3);
    Bytes copy = yuv;
    {
        Converter c;  // same format, no flip: nothing happens
        ASSERT_TRUE(TImage_Convert_SetFormat(c.h, I420(), I420(), false));
        EXPECT_TRUE(TImage_Convert_Convert(c.h, yuv.data(), yuv.size(), kW));
        EXPECT_EQ(yuv, copy);
    }
    {
        Converter c;  // flipped in place: rows in reverse order
        ASSERT_TRUE(TImage_Convert_SetFormat(c.h, I420(), I420(), true));
        EXPECT_TRUE(TImage_Convert_Convert(c.h, yuv.data(), yuv.size(), kW));
        // yuv still equalled copy before this call, so row r must now match row 239 - r. Only luma
        // rows are compared.
        for (int r = 0; r < kH; ++r) ASSERT_EQ(memcmp(&yuv[r * kW], &copy[(kH - 1 - r) * kW], kW), 0) << r;
    }
    {
        Converter c;  // a result larger than the block is refused, the block untouched
        ASSERT_TRUE(TImage_Convert_SetFormat(c.h, I420(), Format(0, 32), true));
        // Taken afresh, as yuv was flipped by the block above. The 32-bit result would need 307200
        // bytes against the 115200 held.
        Bytes before = yuv;
        EXPECT_FALSE(TImage_Convert_Convert(c.h, yuv.data(), yuv.size(), kW));
        EXPECT_EQ(yuv, before);
    }
}

TEST(ConverterSetup, RefusesPairsSizesAndFormatsItCannotServe) {
    videotest::ConsoleCapture console;
    struct Row {
        const char* what;
        tagBITMAPINFOHEADER in, out;
    } rows[] = {
        {"neither side I420", Format(0, 32), Format(QV_FOURCC_YUY2, 16)},
        {"YVYU has no libyuv name", Format(QV_FOURCC_YVYU, 16), I420()},
        {"RGB of 8 bits", Format(0, 8), I420()},
        {"odd width", Format(0, 32, 321, 240), I420(321, 240)},
        {"odd height", I420(320, 239), Format(0, 32, 320, 239)},
        {"zero size", Format(0, 32, 0, 0), I420(0, 0)},
        {"output larger than input", Format(0, 32, 160, 120), I420(320, 240)},
        {"insane size", Format(0, 32, 100000, 2), I420(100000, 2)},
    };
    for (const Row& row : rows) {
        Converter c;
        EXPECT_FALSE(TImage_Convert_SetFormat(c.h, row.in, row.out, false)) << row.what;
        // A converter that could not be set up converts nothing.
        uint8_t buf[64] = {};
        // The refusal has to come before pixels are touched: buf is only 64 bytes, far less than a
        // picture of 320x240 needs.
        EXPECT_FALSE(TImage_Convert_Convert(c.h, buf, sizeof(buf), 4, buf, 4)) << row.what;
    }
    EXPECT_TRUE(console.contains(
        "TlibyuvConverter::SetBmpInfo,failed to set converter format,invalid input or output compression."));

    // A named variable, because TImage_Convert_Destroy takes its handle by reference.
    void* none = nullptr;
    // Drops the lines of the loop, so the next match can only come from the null handle.
    console.clear();
    EXPECT_FALSE(TImage_Convert_SetFormat(none, Format(0, 32), I420(), false));
    EXPECT_TRUE(console.contains("Failed to set converter format,input compression = 0,bitcount = 32"));
    uint8_t b[4];
    EXPECT_FALSE(TImage_Convert_Convert(none, b, 4, 4, b, 4));
    EXPECT_FALSE(TImage_Convert_Convert(none, b, 4, 4));
    TImage_Convert_Destroy(none);
}

TEST(ConverterChecks, ShortInputsWrongStridesAndNullBuffersAreRefused) {
    videotest::ConsoleCapture console;
    Converter in;
    ASSERT_TRUE(TImage_Convert_SetFormat(in.h, Format(0, 32), I420(), true));
    // yuv has 16 spare bytes and a fill value, so the loop below also notices writes just past the
    // end of the picture.
    Bytes rgb(kW * kH * 4, 7), yuv(kW * kH * 3 / 2 + 16, 0xEE);
    EXPECT_FALSE(TImage_Convert_Convert(in.h, rgb.data(), rgb.size() - 1, kW * 4, yuv.data(), kW));
    EXPECT_FALSE(TImage_Convert_Convert(in.h, rgb.data(), rgb.size(), kW * 4 + 4, yuv.data(), kW));
    EXPECT_FALSE(TImage_Convert_Convert(in.h, rgb.data(), rgb.size(), kW * 4, yuv.data(), kW - 2));
    EXPECT_FALSE(TImage_Convert_Convert(in.h, nullptr, rgb.size(), kW * 4, yuv.data(), kW));
    EXPECT_FALSE(TImage_Convert_Convert(in.h, rgb.data(), rgb.size(), kW * 4, nullptr, kW));
    EXPECT_FALSE(TImage_Convert_Convert(in.h, rgb.data(), 0, kW * 4, yuv.data(), kW));
    EXPECT_TRUE(console.contains("TlibyuvConverter::Convert,failed to convert data,invalid param."));
    for (size_t i = 0; i < yuv.size(); ++i) ASSERT_EQ(yuv[i], 0xEE) << "written despite refusal";

    Converter out;
    ASSERT_TRUE(TImage_Convert_SetFormat(out.h, I420(), Format(0, 24), true));
    // The length is passed by hand because yuv itself is 16 bytes longer than the picture.
    EXPECT_FALSE(TImage_Convert_Convert(out.h, yuv.data(), kW * kH * 3 / 2 - 1, kW, rgb.data(), kW * 3));
    EXPECT_FALSE(TImage_Convert_Convert(out.h, yuv.data(), kW * kH * 3 / 2, kW - 2, rgb.data(), kW * 3));
    EXPECT_FALSE(TImage_Convert_Convert(out.h, yuv.data(), kW * kH * 3 / 2, kW, rgb.data(), kW * 3 - 1));
    // The same converter accepts the exact sizes, so the three refusals above come from the one
    // value changed in each.
    EXPECT_TRUE(TImage_Convert_Convert(out.h, yuv.data(), kW * kH * 3 / 2, kW, rgb.data(), kW * 3));
}

// Only acceptance is checked: the picture is one flat value, so it could not show a change of row
// order.
TEST(ConverterChecks, ANegativeHeightDescribesTheSameSize) {
    tagBITMAPINFOHEADER bottomUp = Format(0, 32);
    bottomUp.biHeight = -kH;
    Converter c;
    ASSERT_TRUE(TImage_Convert_SetFormat(c.h, bottomUp, I420(), true));
    Bytes rgb(kW * kH * 4, 0x80), yuv(kW * kH * 3 / 2);
    EXPECT_TRUE(TImage_Convert_Convert(c.h, rgb.data(), rgb.size(), kW * 4, yuv.data(), kW));
}

}  // namespace
