// The FFmpeg decoder plug-in against streams that the ffmpeg tool encodes
// (libx264, libvpx), against ffmpeg's own decode of them and against the raw
// source pictures; and its handling of damaged and hostile input.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AVCore/WImageFilter/tests/VideoTestUtil.h"
#include "AVCore/ffmpeg_dec/FFDecDecoder.h"
#include "AVCore/ffmpeg_dec/FFLock.h"

using videotest::Bytes;

namespace {

// The TryLocks that took it sit in assertions, which the analysis does not
// follow.
void ReleaseCodecLockTwice() QV_NO_THREAD_SAFETY_ANALYSIS {
    // One UnLock for each of the two successful TryLocks on the recursive lock.
    FFMPEG_DEC::g_lockCodec.UnLock();
    FFMPEG_DEC::g_lockCodec.UnLock();
}

// Builds an output format without checking it, so tests can ask for impossible ones. 176x144 at 12
// bits gives a biSizeImage of 38016.
tagBITMAPINFOHEADER Format(uint32_t compression, int bitCount, int w, int h) {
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

// Owns one decoder handle for a scope. `h` is null when the open was refused, and the close call
// accepts that.
struct Decoder {
    Decoder(int codecId, const tagBITMAPINFOHEADER& out) : h(_DllDecOpen2_FFMPEGDEC(&out, codecId)) {}
    ~Decoder() { _DllDecClose_FFMPEGDEC(h); }
    // Decodes one frame into `out` (capacity = its size); true when a picture came.
    bool Decode(const Bytes& in, Bytes& out, uint32_t* produced = nullptr) {
        // The cast only satisfies the struct's type: the decoder reads inData through a const
        // pointer. The output size goes in as capacity.
        Video_Code_Frame f{const_cast<uint8_t*>(in.data()), static_cast<uint32_t>(in.size()), out.data(),
                           static_cast<uint32_t>(out.size()), 0};
        bool ok = _DllDecode_FFMPEGDEC(h, &f);
        // Equals the bytes written after a success, but still the capacity after a failure.
        if (produced) *produced = f.outLen;
        return ok;
    }
    void* h;
};

// A short clip made by ffmpeg: the encoded frames, ffmpeg's own decode of
// them and the raw source, all in I420.
struct Clip {
    // Entry i of the three lists belongs to the same picture, which is what lets the tests compare
    // by index.
    std::vector<Bytes> frames;
    std::vector<Bytes> reference;  // ffmpeg's decode
    std::vector<Bytes> source;     // the pictures before encoding
};

// Base for tests that need real streams. Without the ffmpeg tool SetUp skips them, and the tests
// outside this fixture still run.
class FfmpegStreams : public ::testing::Test {
protected:
    void SetUp() override {
        if (!videotest::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    }

    // Cuts raw video into whole pictures; an incomplete one at the end is left out.
    static std::vector<Bytes> SplitPictures(const Bytes& raw, size_t pictureSize) {
        std::vector<Bytes> pics;
        for (size_t pos = 0; pos + pictureSize <= raw.size(); pos += pictureSize)
            pics.emplace_back(raw.begin() + pos, raw.begin() + pos + pictureSize);
        return pics;
    }

    // encoder: "h264" (libx264) or "vp8" (libvpx); pixFmt of the stream.
    Clip Make(const std::string& encoder, int w, int h, int count, const char* pixFmt = "yuv420p") {
        std::string size = std::to_string(w) + "x" + std::to_string(h);
        // Keeps the files of different clips in one test apart; a second clip with the same
        // settings overwrites the first.
        std::string tag = encoder + "-" + size + "-" + pixFmt;
        std::string src = dir.file(tag + "-src.yuv"), ref = dir.file(tag + "-ref.yuv");
        std::string stream = dir.file(tag + (encoder == "vp8" ? ".ivf" : ".h264"));
        // `-g 10` puts key frames at most ten frames apart, which the recovery test builds on, and
        // zerolatency keeps x264 from reordering pictures, so stream order is display order.
        std::string codec = encoder == "vp8"
                                ? "-c:v libvpx -deadline realtime -b:v 600k -g 10 -f ivf"
                                : "-c:v libx264 -preset medium -tune zerolatency -g 10 -pix_fmt " +
                                      std::string(pixFmt) + " -f h264";
        // Used twice in the command below, because ffmpeg applies -frames:v to the output file
        // that follows it and there are two.
        std::string frames = " -frames:v " + std::to_string(count) + " ";
        // A single run writes both the raw source and the encoded stream, so the two come from the
        // same generated pictures.
        std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=15" + frames +
                          "-pix_fmt yuv420p -f rawvideo " + src + frames + codec + " " + stream;
        EXPECT_EQ(videotest::RunCommand(cmd), 0) << cmd;
        // The reference is converted to yuv420p even when the stream itself is yuv444p.
        std::string decode = "ffmpeg -v error -y -i " + stream + " -f rawvideo -pix_fmt yuv420p " + ref;
        EXPECT_EQ(videotest::RunCommand(decode), 0) << decode;
        Clip clip;
        Bytes data = videotest::ReadFile(stream);
        clip.frames = encoder == "vp8" ? videotest::ReadIvf(data) : videotest::SplitAnnexB(data);
        size_t pic = size_t(w) * h * 3 / 2;
        clip.reference = SplitPictures(videotest::ReadFile(ref), pic);
        clip.source = SplitPictures(videotest::ReadFile(src), pic);
        // Checks that the splitter found one frame per picture; otherwise the indexes of the three
        // lists would no longer match.
        EXPECT_EQ(clip.frames.size(), size_t(count)) << tag;
        return clip;
    }

    videotest::TempDir dir;
};

TEST(PluginTable, ThreeDecoderRowsWithTheirInfo) {
    uint32_t count = 0;
    EXPECT_EQ(QVVCodecGetCount_FFMPEGDEC(&count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(QVVCodecGetCount_FFMPEGDEC(nullptr), 0);
    struct Row {
        uint32_t codec;
        const wchar_t* name;
    } rows[] = {{3, L"FFMPEG H264 Decoder"}, {2, L"FFMPEG WMV9 Decoder"}, {6, L"FFMPEG VP8 Decoder"}};
    // The expected rows stand in the order of the plug-in's own table, so reordering that table
    // fails here.
    for (int i = 0; i < 3; ++i) {
        VideoCodecDll dll{};
        ASSERT_EQ(QVVCodecGetInfo_FFMPEGDEC(i, &dll), 0);
        EXPECT_EQ(dll.EncOpen, nullptr);
        EXPECT_EQ(dll.Encode, nullptr);
        EXPECT_EQ(dll.EncConfig, nullptr);
        EXPECT_EQ(dll.EncClose, nullptr);
        EXPECT_EQ(dll.Decode, &_DllDecode_FFMPEGDEC);
        EXPECT_EQ(dll.DecClose, &_DllDecClose_FFMPEGDEC);
        ASSERT_NE(dll.DecOpen, nullptr);
        VideoCodecPluginInfo info;
        // Filled with ones first, so a zero found afterwards, such as the terminator at
        // szName[63], must have been written by GetInfo.
        memset(&info, 0xFF, sizeof(info));
        EXPECT_EQ(dll.GetInfo(&info), 0);
        EXPECT_EQ(info.dwVersion, 2u);
        EXPECT_EQ(info.dwCodecID, rows[i].codec);
        EXPECT_EQ(info.bCanEncode, 0);
        EXPECT_EQ(info.bCanDecode, 1);
        EXPECT_EQ(std::wstring(info.szName), rows[i].name);
        EXPECT_EQ(info.szName[63], L'\0');
        // Has no expectation on the result: the call merely has to survive a null info.
        dll.GetInfo(nullptr);
    }
    VideoCodecDll dll{};
    // Index 3 is the first past the table and -1 the first before it.
    EXPECT_EQ(QVVCodecGetInfo_FFMPEGDEC(3, &dll), static_cast<int>(0x80070057u));
    EXPECT_EQ(QVVCodecGetInfo_FFMPEGDEC(-1, &dll), static_cast<int>(0x80070057u));
    EXPECT_EQ(QVVCodecGetInfo_FFMPEGDEC(0, nullptr), static_cast<int>(0x80070057u));
    EXPECT_EQ(QVVCodec_FFMPEGDEC(&dll), 0);
    EXPECT_EQ(dll.GetInfo, &_DllGetInfoH264);
    EXPECT_EQ(QVVCodec_FFMPEGDEC(nullptr), 0);
}

TEST_F(FfmpegStreams, H264DecodesBitExactWithFfmpegAndCloseToTheSource) {
    Clip clip = Make("h264", 176, 144, 30);
    Decoder dec(3, Format(QV_FOURCC_I420, 12, 176, 144));
    ASSERT_NE(dec.h, nullptr);
    // 176 * 144 * 3 / 2 bytes, one I420 picture.
    Bytes out(38016);
    for (size_t i = 0; i < clip.frames.size(); ++i) {
        uint32_t produced = 0;
        ASSERT_TRUE(dec.Decode(clip.frames[i], out, &produced)) << i;
        EXPECT_EQ(produced, 38016u);
        ASSERT_LT(i, clip.reference.size());
        // Exact equality is possible because H.264 defines the decoded samples bit for bit; a
        // tolerance would hide a wrong stride or plane.
        EXPECT_EQ(out, clip.reference[i]) << "frame " << i;
        // Compares luma alone, the first 176 * 144 bytes, and with a threshold, since the encoder
        // is lossy. It guards against the plug-in and the reference being wrong in the same way.
        EXPECT_GT(videotest::Psnr(out.data(), clip.source[i].data(), 176 * 144), 32.0) << i;
    }
    EXPECT_EQ(FFMPEGDEC_GetDroppedCount(dec.h), 0u);
}

TEST_F(FfmpegStreams, VP8DecodesBitExactWithFfmpegAndCloseToTheSource) {
    Clip clip = Make("vp8", 320, 240, 20);
    Decoder dec(6, Format(QV_FOURCC_I420, 12, 320, 240));
    ASSERT_NE(dec.h, nullptr);
    Bytes out(320 * 240 * 3 / 2);
    // Asserted before the loop, which indexes the reference by frame number.
    ASSERT_EQ(clip.reference.size(), clip.frames.size());
    for (size_t i = 0; i < clip.frames.size(); ++i) {
        ASSERT_TRUE(dec.Decode(clip.frames[i], out)) << i;
        EXPECT_EQ(out, clip.reference[i]) << "frame " << i;
        // The bound is lower than for H.264, as this clip is made with a realtime preset and a
        // fixed bit rate.
        EXPECT_GT(videotest::Psnr(out.data(), clip.source[i].data(), 320 * 240), 28.0) << i;
    }
}

TEST_F(FfmpegStreams, YV12OutputPutsVBeforeU) {
    Clip clip = Make("h264", 176, 144, 3);
    Decoder dec(3, Format(QV_FOURCC_YV12, 12, 176, 144));
    Bytes out(38016);
    ASSERT_TRUE(dec.Decode(clip.frames[0], out));
    const Bytes& ref = clip.reference[0];
    // Luma takes 25344 bytes and each chroma plane 6336, so V is expected at 25344 and U at 31680,
    // the reverse of the I420 reference.
    size_t luma = 176 * 144, chroma = luma / 4;
    EXPECT_EQ(memcmp(out.data(), ref.data(), luma), 0);
    EXPECT_EQ(memcmp(out.data() + luma, ref.data() + luma + chroma, chroma), 0) << "V first";
    EXPECT_EQ(memcmp(out.data() + luma + chroma, ref.data() + luma, chroma), 0) << "then U";
}

TEST_F(FfmpegStreams, RgbOutputMatchesFfmpegConversionTopRowFirst) {
    Clip clip = Make("h264", 176, 144, 2);
    std::string refYuv = dir.file("rgbref.yuv"), refRgb = dir.file("rgbref.bgra");
    // The reference picture goes through ffmpeg's own BGRA conversion to get the expected pixels.
    videotest::WriteFile(refYuv, clip.reference[0]);
    ASSERT_EQ(videotest::RunCommand("ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s 176x144 -i " +
                                    refYuv + " -f rawvideo -pix_fmt bgra " + refRgb),
              0);
    Bytes expected = videotest::ReadFile(refRgb);
    // Plain 32-bit RGB: the plug-in's flip cancels the RGB mark, so rows stay in order.
    Decoder dec(3, Format(0, 32, 176, 144));
    ASSERT_NE(dec.h, nullptr);
    Bytes out(176 * 144 * 4);
    uint32_t produced = 0;
    ASSERT_TRUE(dec.Decode(clip.frames[0], out, &produced));
    EXPECT_EQ(produced, 176u * 144u * 4u);
    // A threshold rather than equality, because two converters may round differently. Rows in
    // reverse order would still fall far below it.
    EXPECT_GT(videotest::Psnr(out.data(), expected.data(), out.size()), 30.0);
}

TEST_F(FfmpegStreams, CodecIdsOtherThanWmv9AndVp8OpenH264) {
    Clip clip = Make("h264", 176, 144, 1);
    // None of these ids is 2 or 6, so each must end up with the H.264 decoder and show the first
    // key frame exactly.
    for (int id : {4, 0, 9, -3}) {
        Decoder dec(id, Format(QV_FOURCC_I420, 12, 176, 144));
        ASSERT_NE(dec.h, nullptr) << id;
        Bytes out(38016);
        EXPECT_TRUE(dec.Decode(clip.frames[0], out)) << id;
        EXPECT_EQ(out, clip.reference[0]) << id;
    }
}

// The size comes from the sender's frame header; a stream whose own size
// disagrees must never be written into a buffer sized from the header.
TEST_F(FfmpegStreams, PicturesOfAnotherSizeAreDroppedNotWritten) {
    Clip big = Make("h264", 320, 240, 3);
    videotest::ConsoleCapture console;
    // The stream is 320x240. The first size is smaller, where a copy would overrun the buffer; the
    // second is larger, where the picture would fit but must be refused all the same.
    for (auto [w, h] : {std::pair{176, 144}, std::pair{352, 288}}) {
        Decoder dec(3, Format(QV_FOURCC_I420, 12, w, h));
        ASSERT_NE(dec.h, nullptr);
        // The fill pattern shows any write: every byte must still be 0xA5 after the refused
        // frames.
        Bytes out(size_t(w) * h * 3 / 2, 0xA5);
        for (const Bytes& f : big.frames) EXPECT_FALSE(dec.Decode(f, out));
        for (uint8_t b : out) ASSERT_EQ(b, 0xA5);
        EXPECT_GT(FFMPEGDEC_GetDroppedCount(dec.h), 0u);
    }
    EXPECT_TRUE(console.contains("picture size differs from the opened size"));
}

TEST_F(FfmpegStreams, OnlyFourTwoZeroPicturesAreAccepted) {
    // The size matches the opened one, so the chroma layout is the sole reason for these drops.
    Clip clip = Make("h264", 176, 144, 3, "yuv444p");
    videotest::ConsoleCapture console;
    Decoder dec(3, Format(QV_FOURCC_I420, 12, 176, 144));
    Bytes out(38016, 0x11);
    for (const Bytes& f : clip.frames) EXPECT_FALSE(dec.Decode(f, out));
    for (uint8_t b : out) ASSERT_EQ(b, 0x11);
    EXPECT_TRUE(console.contains("not 4:2:0"));
}

TEST_F(FfmpegStreams, OutputCapacityBelowThePictureIsRefused) {
    Clip clip = Make("h264", 176, 144, 2);
    // Covers both output paths: I420 is copied directly and needs 38016 bytes, while compression 0
    // with 32 bits goes through the converter and needs 101376.
    for (uint32_t compression : {QV_FOURCC_I420, 0u}) {
        int bits = compression ? 12 : 32;
        Decoder dec(3, Format(compression, bits, 176, 144));
        size_t full = size_t(176) * 144 * bits / 8;
        // The 64 spare bytes are real memory that the decoder is not told about, so a write past
        // the announced capacity is caught by the pattern check instead of corrupting the heap.
        Bytes out(full + 64, 0x3C);
        // Announces one byte less than a picture needs, the closest refusal to the limit.
        Video_Code_Frame f{clip.frames[0].data(), static_cast<uint32_t>(clip.frames[0].size()), out.data(),
                           static_cast<uint32_t>(full - 1), 0};
        EXPECT_FALSE(_DllDecode_FFMPEGDEC(dec.h, &f));
        EXPECT_EQ(f.outLen, full - 1) << "output length untouched on failure";
        for (uint8_t b : out) ASSERT_EQ(b, 0x3C);
        // The second case has enough capacity but no buffer, which must be refused as well.
        f.outData = nullptr;
        f.outLen = static_cast<uint32_t>(full);
        EXPECT_FALSE(_DllDecode_FFMPEGDEC(dec.h, &f));
    }
}

// The frame sits at the very end of a heap block of its own size: FFmpeg must
// read its zeroed padding, not the bytes after the block (AddressSanitizer
// builds catch an over-read here).
TEST_F(FfmpegStreams, FramesAtTheEndOfAnExactBlockDecode) {
    Clip clip = Make("h264", 176, 144, 5);
    Decoder dec(3, Format(QV_FOURCC_I420, 12, 176, 144));
    Bytes out(38016);
    for (size_t i = 0; i < clip.frames.size(); ++i) {
        // Allocated at the frame's exact size, with no slack behind it as a vector might have.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[clip.frames[i].size()]);
        memcpy(exact.get(), clip.frames[i].data(), clip.frames[i].size());
        Video_Code_Frame f{exact.get(), static_cast<uint32_t>(clip.frames[i].size()), out.data(),
                           static_cast<uint32_t>(out.size()), 0};
        ASSERT_TRUE(_DllDecode_FFMPEGDEC(dec.h, &f));
        EXPECT_EQ(out, clip.reference[i]);
    }
}

// A damaged frame is dropped; pictures come back, exact, from the next key frame.
TEST_F(FfmpegStreams, ADamagedFrameIsDroppedAndTheNextKeyFrameRecovers) {
    Clip clip = Make("h264", 176, 144, 30);  // key frames at 0, 10, 20
    Decoder dec(3, Format(QV_FOURCC_I420, 12, 176, 144));
    Bytes out(38016);
    // Fixed seed, so each run damages the same bytes.
    std::mt19937 rng(7);
    for (size_t i = 0; i < clip.frames.size(); ++i) {
        // A copy, so the clip stays intact for the second half of the test.
        Bytes frame = clip.frames[i];
        if (i == 4) {
            frame.resize(frame.size() / 2);  // cut off half the slice data
        } else if (i == 6) {
            // The first eight bytes stay as encoded and the rest becomes noise.
            for (size_t k = 8; k < frame.size(); ++k) frame[k] = static_cast<uint8_t>(rng());
        }
        bool ok = dec.Decode(frame, out);
        if (i == 4 || i == 6) {
            EXPECT_FALSE(ok) << "damaged frame " << i << " was shown";
        } else if (i < 4 || i >= 10) {
            // Frames 5 and 7 to 9 are asserted neither way, as they depend on damaged pictures.
            // From frame 10, a key frame, every picture must be exact again.
            ASSERT_TRUE(ok) << i;
            EXPECT_EQ(out, clip.reference[i]) << "frame " << i;
        }
    }
    // At least frames 4 and 6; those refused while waiting for the key frame add to the count.
    EXPECT_GE(FFMPEGDEC_GetDroppedCount(dec.h), 2u);

    // Noise alone is dropped, and the stream goes on at its next key frame.
    Decoder fresh(3, Format(QV_FOURCC_I420, 12, 176, 144));
    for (int n = 0; n < 20; ++n) {
        // Between 1 and 3000 bytes, so that tiny packets are tried too.
        Bytes noise(1 + rng() % 3000);
        for (auto& b : noise) b = static_cast<uint8_t>(rng());
        EXPECT_FALSE(fresh.Decode(noise, out));
    }
    // Frame 10 is a key frame, so a decoder that has seen nothing but noise can start there.
    ASSERT_TRUE(fresh.Decode(clip.frames[10], out));
    EXPECT_EQ(out, clip.reference[10]);
}

TEST(DecoderOpen, RefusesFormatsItCannotServe) {
    videotest::ConsoleCapture console;
    EXPECT_EQ(_DllDecOpen2_FFMPEGDEC(nullptr, 3), nullptr);
    // The odd sizes, 175 and 143, fail the check for 4:2:0 pictures. The last two rows have a
    // usable size and a non-planar format, so they get as far as the converter setup and test the
    // clean-up of a half-open context.
    struct Row {
        const char* what;
        tagBITMAPINFOHEADER fmt;
    } rows[] = {
        {"zero size", Format(QV_FOURCC_I420, 12, 0, 144)},
        {"odd width", Format(QV_FOURCC_I420, 12, 175, 144)},
        {"odd height", Format(QV_FOURCC_I420, 12, 176, 143)},
        {"insane width", Format(QV_FOURCC_I420, 12, 100000, 16)},
        {"insane area", Format(QV_FOURCC_I420, 12, 8192, 8192)},
        {"unknown output format", Format(QV_FOURCC_YVYU, 16, 176, 144)},
        {"RGB of 8 bits", Format(0, 8, 176, 144)},
    };
    for (const Row& r : rows) {
        void* h = _DllDecOpen2_FFMPEGDEC(&r.fmt, 3);
        EXPECT_EQ(h, nullptr) << r.what;
        // Does nothing when the open was refused as expected, and frees the decoder if it was not.
        _DllDecClose_FFMPEGDEC(h);
    }
    // 808596553 is 0x30323449, the characters I420 read as a little-endian number. The line is
    // logged before the size check, so a refused open shows it too.
    EXPECT_TRUE(
        console.contains("_DllDecOpen,codecid = 3,width = 175,height = 144.compression = 808596553."));
    _DllDecClose_FFMPEGDEC(nullptr);
    EXPECT_FALSE(_DllDecode_FFMPEGDEC(nullptr, nullptr));
}

// WMV9 frames: 'I', a 32-bit little-endian length L (0..16) and L bytes of
// sequence header, then the frame; any other first byte: no header.
Bytes Wmv9Frame(const Bytes& privateData, const Bytes& body) {
    Bytes f;
    f.push_back('I');
    uint32_t len = static_cast<uint32_t>(privateData.size());
    // Lowest byte first: a 4-byte header gives 4, 0, 0, 0.
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(len >> (8 * i)));
    f.insert(f.end(), privateData.begin(), privateData.end());
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// Main-profile WMV3 sequence headers (four bytes) that FFmpeg accepts.
const Bytes kSeqHeaderA = {0x40, 0x00, 0x10, 0x81};
// Same length as the first header but one byte different, so a comparison of lengths alone would
// miss the change.
const Bytes kSeqHeaderB = {0x40, 0x01, 0x10, 0x81};

TEST(Wmv9Prefix, HeaderRulesOpenReopenAndRefuse) {
    videotest::ConsoleCapture console;
    Decoder dec(2, Format(QV_FOURCC_I420, 12, 176, 144));
    ASSERT_NE(dec.h, nullptr);
    Bytes out(38016, 0x77);
    Bytes body(200, 0x5A);

    // One byte longer than the body, to make room for the prefix byte set on the next line;
    // anything but 'I' would do there.
    Bytes noHeader(body.size() + 1, 0x5A);
    noHeader[0] = 0x00;
    EXPECT_FALSE(dec.Decode(noHeader, out)) << "a first frame without header is refused";
    // 17 is one above the limit of 16.
    EXPECT_FALSE(dec.Decode(Wmv9Frame(Bytes(17, 1), body), out)) << "17 bytes of header";
    // Declares 16 bytes, which needs a frame of at least 21, but has 7.
    EXPECT_FALSE(dec.Decode(Bytes{'I', 16, 0, 0, 0, 1, 2}, out)) << "header longer than the frame";
    // Four 0xFF bytes read as -1; taken as unsigned they would be a huge length.
    EXPECT_FALSE(dec.Decode(Bytes{'I', 0xFF, 0xFF, 0xFF, 0xFF}, out)) << "negative length";
    EXPECT_FALSE(dec.Decode(Bytes{'I', 4, 0}, out)) << "prefix cut short";
    EXPECT_FALSE(console.contains("Failed to open wmv9 codec.")) << "refused frames open nothing";

    console.clear();
    // The result is not checked, since the point is the open itself. The call also clears the
    // first-frame state, which is why the frame without a header further down gets through.
    dec.Decode(Wmv9Frame(kSeqHeaderA, body), out);  // opens the decoder; the body is noise
    EXPECT_FALSE(console.contains("Failed to open wmv9 codec."));
    dec.Decode(Wmv9Frame(kSeqHeaderA, body), out);  // same header: no reopen
    dec.Decode(noHeader, out);                      // later frames may omit it
    EXPECT_FALSE(console.contains("wmv9 codec private data changed."));
    dec.Decode(Wmv9Frame(kSeqHeaderB, body), out);
    EXPECT_TRUE(console.contains("wmv9 codec private data changed."));
    // The pattern has to survive all frames sent so far, refused ones and noise alike.
    for (uint8_t b : out) ASSERT_EQ(b, 0x77) << "noise produced a picture";

    // A header FFmpeg refuses leaves the context without a decoder for good.
    Decoder bad(2, Format(QV_FOURCC_I420, 12, 176, 144));
    console.clear();
    // An empty header passes the prefix rules, because a length of 0 is allowed, and as the first
    // frame it triggers an open without extradata, which FFmpeg refuses.
    EXPECT_FALSE(bad.Decode(Wmv9Frame({}, body), out));
    EXPECT_TRUE(console.contains("Failed to open wmv9 codec."));
    // Even a good header comes too late: the missing codec context is noticed before the prefix is
    // read.
    EXPECT_FALSE(bad.Decode(Wmv9Frame(kSeqHeaderA, body), out));
}

TEST_F(FfmpegStreams, DecodersOpenDecodeAndCloseOnManyThreadsAtOnce) {
    Clip clip = Make("h264", 176, 144, 10);
    // Counted atomically and checked after the joins, so the threads themselves make no test
    // assertions.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // Odd threads use id 4, which falls back to H.264, so all 30 decoders (6 threads,
                // 5 rounds) decode the same clip.
                Decoder dec(t % 2 ? 4 : 3, Format(QV_FOURCC_I420, 12, 176, 144));
                if (!dec.h) {
                    ++failures;
                    continue;
                }
                Bytes out(38016);
                for (size_t i = 0; i < clip.frames.size(); ++i)
                    if (!dec.Decode(clip.frames[i], out) || out != clip.reference[i]) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // The lock is free again and recursive.
    ASSERT_TRUE(FFMPEG_DEC::g_lockCodec.TryLock());
    // Succeeds on the same thread only because the lock is recursive.
    ASSERT_TRUE(FFMPEG_DEC::g_lockCodec.TryLock());
    ReleaseCodecLockTwice();
}

}  // namespace
