// The codec interface by codec id: the table, decoder choice and output
// conversion, our own encoder's frames decoded again, colour order and row
// order as the consumers read them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AVCore/H264Enc/VideoEncoderX264.h"
#include "AVCore/WImageFilter/TImageFilter.h"
#include "AVCore/WImageFilter/tests/VideoTestUtil.h"
#include "AVCore/WVideo/VideoCode/H264Config.h"
#include "AVCore/WVideo/VideoCode/VideoCoder.h"
#include "AVCore/WVideo/VideoCode/VideoDecoder.h"
#include "AVCore/WVideo/VideoCode/VideoEncoderX264.h"
#include "AVCore/WVideo/WVideoApi.h"

using videotest::Bytes;

namespace {

// Builds a 40-byte header for a picture without row padding. Compression 0 stands for plain RGB,
// told apart by the bit count.
tagBITMAPINFOHEADER Format(uint32_t compression, int bitCount, int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 1;
    f.biBitCount = static_cast<uint16_t>(bitCount);
    f.biCompression = compression;
    // The product is formed in 64 bits: 50000 x 50000 x 12 does not fit an int, yet the 3750000000
    // bytes left after the division fit the unsigned field.
    f.biSizeImage = static_cast<uint32_t>(int64_t(w) * h * bitCount / 8);
    return f;
}

// Defaults to codec id 3, the H264 encoder. The key frame interval equals the frame rate, which
// makes one key frame a second.
Video_Encoder_Param Param(int mode = 1, int bitRate = 512000, int fps = 15) {
    Video_Encoder_Param p{};
    p.nEncoderID = 3;
    p.nEncoderMode = mode;
    p.nFrameRate = fps;
    p.nVBRQuality = 80;
    p.nBitRate = bitRate;
    p.nKeyFrameInterval = fps;
    return p;
}

class CodecInterface : public ::testing::Test {
protected:
    // Encoders and decoders open only after initialisation, so every test of this fixture asks for
    // it first and stops if it fails.
    void SetUp() override { ASSERT_TRUE(WVideo_Initialize(nullptr, nullptr)); }
};

TEST(CodecTable, SevenCodecsByIndex) {
    EXPECT_EQ(VIDEO_Codec_GetCount(), 7);
    // Listed in index order; the id reported for each is its index plus one.
    const wchar_t* names[] = {L"Mpeg4 Codec 1", L"Mpeg4 Codec 2", L"H264 Codec", L"NAVX Codec",
                              L"XVID Codec",    L"VP8 Codec",     L"VP9 Codec"};
    for (int i = 0; i < 7; ++i) {
        wchar_t name[64];
        int id = -1;
        int len = VIDEO_Codec_GetInfo(i, name, 64, id);
        // The returned length leaves out the terminator.
        EXPECT_EQ(len, int(wcslen(names[i])));
        EXPECT_EQ(std::wstring(name), names[i]);
        EXPECT_EQ(id, i + 1);
    }
    wchar_t name[16];
    // The fill makes an untouched buffer recognisable after a refused call.
    wmemset(name, L'#', 16);
    int id = -1;
    // "VP8 Codec" has 9 characters and needs 10 places. With 10 it is copied whole; with 9 nothing
    // is cut short: the call returns 0 and leaves both name and id as they were.
    EXPECT_EQ(VIDEO_Codec_GetInfo(5, name, 10, id), 9);
    EXPECT_EQ(id, 6);
    id = -1;
    wmemset(name, L'#', 16);
    EXPECT_EQ(VIDEO_Codec_GetInfo(5, name, 9, id), 0) << "no room for the terminator";
    EXPECT_EQ(id, -1);
    EXPECT_EQ(name[0], L'#');
    // One past the last index and one before the first are both refused.
    EXPECT_EQ(VIDEO_Codec_GetInfo(7, name, 64, id), 0);
    EXPECT_EQ(VIDEO_Codec_GetInfo(-1, name, 64, id), 0);
}

TEST(DecoderConfig, LoadsTheThreePluginRowsOnce) {
    videotest::ConsoleCapture console;
    WVideo::CFFDecConfig config;
    // The row accessors give a valid row before loading; only its entry points are null. Callers
    // therefore have to test DecOpen and not the row.
    EXPECT_EQ(config.H264()->DecOpen, nullptr);
    ASSERT_TRUE(config.Init(nullptr));
    EXPECT_NE(config.H264()->DecOpen, nullptr);
    EXPECT_NE(config.WMV9()->DecOpen, nullptr);
    EXPECT_NE(config.VP8()->DecOpen, nullptr);
    EXPECT_TRUE(console.contains("FFDecConfig Load WMV9 Decoder Success."));
    EXPECT_TRUE(console.contains("FFDecConfig Load VP8 Decoder Success."));
    EXPECT_TRUE(console.contains("Init FFDecConfig Success.."));
    config.Release();
    // Releasing clears the entries, while the row itself can still be read.
    EXPECT_EQ(config.VP8()->DecOpen, nullptr);

    // A decoder over a table that is not loaded does not start.
    WVideo::CVideoPluginDecoder unloaded(config.H264(), "FFH264");
    EXPECT_FALSE(unloaded.StartDecompress(Format(QV_FOURCC_I420, 12, 176, 144)));
}

TEST(DecoderConfig, NothingOpensBeforeInitialisationOrAfterRelease) {
    // Earlier tests may have left the library initialised, so the uninitialised state is made here
    // on purpose.
    WVideo_Release();
    void* h = VIDEO_Decode_StartDecompress(3, Format(QV_FOURCC_I420, 12, 176, 144));
    EXPECT_EQ(h, nullptr);
    Video_Encoder_Param p = Param();
    void* e = VIDEO_Encode_StartCompress(p, Format(QV_FOURCC_I420, 12, 176, 144));
    EXPECT_EQ(e, nullptr);
    // Brings the library back, which also shows that it can be initialised again after a release.
    ASSERT_TRUE(WVideo_Initialize(nullptr, nullptr));
    h = VIDEO_Decode_StartDecompress(3, Format(QV_FOURCC_I420, 12, 176, 144));
    EXPECT_NE(h, nullptr);
    // Stopping takes the handle by reference and sets it to null, so a second stop on the same
    // variable has nothing left to close.
    VIDEO_Decode_StopDecompress(h);
    EXPECT_EQ(h, nullptr);
}

TEST_F(CodecInterface, DecodersAreChosenByCodecId) {
    tagBITMAPINFOHEADER i420 = Format(QV_FOURCC_I420, 12, 176, 144);
    // Ids 3 and 4 share the H264 decoder, 2 gets the WMV9 one and 6 the VP8 one.
    for (int id : {2, 3, 4, 6}) {
        void* h = VIDEO_Decode_StartDecompress(id, i420);
        EXPECT_NE(h, nullptr) << id;
        const char* expect = id == 6 ? "FFVP8" : id == 2 ? "FFWMV9" : "FFH264";
        // The handle is an untyped pointer to the decoder object, so it must be cast to exactly
        // this class before its name can be asked for.
        EXPECT_STREQ(static_cast<WVideo::CVideoPluginDecoder*>(h)->GetName(), expect);
        VIDEO_Decode_StopDecompress(h);
        EXPECT_EQ(h, nullptr);
    }
    // 1, 5 and 7 are codecs the table lists but for which no decoder opens; 0, 8 and -1 lie
    // outside the table's ids.
    for (int id : {0, 1, 5, 7, 8, -1}) EXPECT_EQ(VIDEO_Decode_StartDecompress(id, i420), nullptr) << id;
    void* none = nullptr;
    VIDEO_Decode_StopDecompress(none);
    Video_Code_Frame f{};
    EXPECT_FALSE(VIDEO_Decode_Decompress(nullptr, f));
    // I420 stores chroma at half width, so an odd width of 177 is refused.
    EXPECT_EQ(VIDEO_Decode_StartDecompress(3, Format(QV_FOURCC_I420, 12, 177, 144)), nullptr);
    // Even sizes can be refused too: these are far too large for a picture.
    EXPECT_EQ(VIDEO_Decode_StartDecompress(3, Format(QV_FOURCC_I420, 12, 50000, 50000)), nullptr);
}

TEST_F(CodecInterface, OnlyNonI420OutputsGetAConverterAndAnIntermediatePicture) {
    WVideo::CVideoDecoderFFH264 direct;
    // I420 output needs no conversion, hence no second buffer.
    ASSERT_TRUE(direct.StartDecompress(Format(QV_FOURCC_I420, 12, 320, 240)));
    EXPECT_FALSE(direct.HasConverter());
    EXPECT_EQ(direct.GetIntermediateSize(), 0u);

    WVideo::CVideoDecoderFFH264 rgb;
    ASSERT_TRUE(rgb.StartDecompress(Format(0, 32, 320, 240)));
    EXPECT_TRUE(rgb.HasConverter());
    // The intermediate picture is I420 at the output's size, 115200 bytes here, and is converted
    // to RGB from there. Stopping gives it up again.
    EXPECT_EQ(rgb.GetIntermediateSize(), 320u * 240u * 3u / 2u);
    rgb.StopDecompress();
    EXPECT_EQ(rgb.GetIntermediateSize(), 0u);
}

TEST_F(CodecInterface, EncoderOnlyForH264) {
    // Some of these ids can be decoded, such as 2, 4 and 6, but still have no encoder.
    for (int id : {0, 1, 2, 4, 6, 7}) {
        Video_Encoder_Param p = Param();
        p.nEncoderID = id;
        EXPECT_EQ(VIDEO_Encode_StartCompress(p, Format(QV_FOURCC_I420, 12, 320, 240)), nullptr) << id;
    }
    void* none = nullptr;
    VIDEO_Encode_StopCompress(none);
    Video_Code_Frame f{};
    EXPECT_FALSE(VIDEO_Encode_Compress(nullptr, f));
    Video_Encoder_Param p = Param();
    void* h = VIDEO_Encode_StartCompress(p, Format(QV_FOURCC_I420, 12, 320, 240));
    ASSERT_NE(h, nullptr);
    VIDEO_Encode_StopCompress(h);
    EXPECT_EQ(h, nullptr);
}

// Encodes pictures with our encoder and decodes them with our decoder.
struct RoundTrip {
    // Failures to open are not reported here; the handles stay null and each test checks the ones
    // it relies on.
    RoundTrip(const tagBITMAPINFOHEADER& in, const tagBITMAPINFOHEADER& out,
              Video_Encoder_Param p = Param()) {
        enc = VIDEO_Encode_StartCompress(p, in);
        dec = VIDEO_Decode_StartDecompress(3, out);
        encoded.resize(1 << 20);
    }
    // Both stops accept a null handle, so a pair that opened only halfway is cleaned up as well.
    ~RoundTrip() {
        VIDEO_Encode_StopCompress(enc);
        VIDEO_Decode_StopDecompress(dec);
    }
    // The frame record's last length works both ways: the room in the output buffer on entry, the
    // bytes written on return. That is why e.outLen can serve as the input length of the decoder.
    bool Run(Bytes& picture, Bytes& output, uint32_t* produced = nullptr) {
        Video_Code_Frame e{picture.data(), static_cast<uint32_t>(picture.size()), encoded.data(),
                           static_cast<uint32_t>(encoded.size()), 0};
        // When encoding fails nothing is decoded and produced keeps its old value.
        if (!VIDEO_Encode_Compress(enc, e)) return false;
        Video_Code_Frame d{encoded.data(), e.outLen, output.data(), static_cast<uint32_t>(output.size()), 0};
        bool ok = VIDEO_Decode_Decompress(dec, d);
        if (produced) *produced = d.outLen;
        return ok;
    }
    void* enc;
    void* dec;
    Bytes encoded;
};

TEST_F(CodecInterface, OurEncoderOutputDecodesCloseToTheSource) {
    // One encoder and one decoder serve all 30 pictures, so frames between key frames are decoded
    // from their predecessors and an error would build up.
    RoundTrip rt(Format(QV_FOURCC_I420, 12, 320, 240), Format(QV_FOURCC_I420, 12, 320, 240));
    ASSERT_NE(rt.enc, nullptr);
    ASSERT_NE(rt.dec, nullptr);
    Bytes out(115200);
    for (int i = 0; i < 30; ++i) {
        Bytes pic = videotest::MakeMovingI420(320, 240, i);
        uint32_t produced = 0;
        ASSERT_TRUE(rt.Run(pic, out, &produced)) << i;
        EXPECT_EQ(produced, 115200u);
        // Only the luma plane is compared: 320 x 240 is the first 76800 of the 115200 bytes.
        EXPECT_GT(videotest::Psnr(out.data(), pic.data(), 76800), 32.0) << i;
    }
}

// Top half red, bottom half blue, as the camera delivers it: 32-bit RGB, B,G,R,A in memory.
Bytes RedOverBlue32(int w, int h) {
    Bytes pic(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &pic[(size_t(y) * w + x) * 4];
            // For a height of 240, rows 0 to 119 are red and 120 to 239 blue.
            bool red = y < h / 2;
            p[0] = red ? 0 : 255;
            p[1] = 0;
            p[2] = red ? 255 : 0;
            p[3] = 255;
        }
    return pic;
}

TEST_F(CodecInterface, RedStaysRedAndRgbComesLastRowFirst) {
    const int w = 320, h = 240;
    // The camera's picture goes to I420 the way the video processor does it
    // (flip cancels the RGB mark), then through our encoder and decoder.
    Bytes camera = RedOverBlue32(w, h), i420(w * h * 3 / 2);
    void* conv = TImage_Convert_Create();
    ASSERT_TRUE(TImage_Convert_SetFormat(conv, Format(0, 32, w, h), Format(QV_FOURCC_I420, 12, w, h), true));
    // The strides are in bytes: 1280 for the 32-bit source, 320 for the luma plane of the target.
    ASSERT_TRUE(TImage_Convert_Convert(conv, camera.data(), camera.size(), w * 4, i420.data(), w));
    TImage_Convert_Destroy(conv);

    struct Row {
        const char* what;
        uint32_t compression;
        int bits;
    } rows[] = {{"RGB32", 0, 32}, {"RGB565", 0, 16}, {"RGB555", QV_FOURCC_RGB5, 16}};
    // Compression 0 with 16 bits means 5-6-5; the 5-5-5 layout has to be named by its own code.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        RoundTrip rt(Format(QV_FOURCC_I420, 12, w, h), Format(row.compression, row.bits, w, h));
        ASSERT_NE(rt.dec, nullptr);
        Bytes out(size_t(w) * h * row.bits / 8);
        uint32_t produced = 0;
        // The same still picture goes through three times, and the pixels are read from the last
        // result.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(rt.Run(i420, out, &produced));
        EXPECT_EQ(produced, uint32_t(w * h * row.bits / 8)) << "the output format's biSizeImage";
        // Memory row 0 is the picture's last (blue) row; the last memory row is its top (red) row.
        auto pixel = [&](int memRow) {
            // Takes the middle column. For row 239 at 32 bits that is (239 x 320 + 160) x 4 = byte
            // 306560.
            size_t at = (size_t(memRow) * w + w / 2) * (row.bits / 8);
            int r, g, b;
            if (row.bits == 32) {
                b = out[at], g = out[at + 1], r = out[at + 2];
            } else {
                // 16-bit pixels are stored low byte first. Each field is then scaled to 0..255 so
                // that one set of limits suits all three formats: 31 of 31 becomes 255.
                int v = out[at] | (out[at + 1] << 8);
                if (row.compression == QV_FOURCC_RGB5) {
                    r = ((v >> 10) & 31) * 255 / 31, g = ((v >> 5) & 31) * 255 / 31, b = (v & 31) * 255 / 31;
                } else {
                    r = ((v >> 11) & 31) * 255 / 31, g = ((v >> 5) & 63) * 255 / 63, b = (v & 31) * 255 / 31;
                }
            }
            return std::tuple<int, int, int>(r, g, b);
        };
        auto [r0, g0, b0] = pixel(0);
        EXPECT_LT(r0, 40);
        EXPECT_LT(g0, 40);
        EXPECT_GT(b0, 215) << "first memory row is the bottom (blue) row";
        auto [r1, g1, b1] = pixel(h - 1);
        EXPECT_GT(r1, 215) << "last memory row is the top (red) row";
        EXPECT_LT(g1, 40);
        EXPECT_LT(b1, 40);
    }
}

TEST_F(CodecInterface, RgbOutputBelowTheCallersCapacityIsRefused) {
    RoundTrip rt(Format(QV_FOURCC_I420, 12, 176, 144), Format(0, 32, 176, 144));
    Bytes pic = videotest::MakeMovingI420(176, 144, 0);
    // The buffer has its full size and a known fill, while the decoder is told of one byte less. A
    // write in spite of the refusal would change the fill and be seen.
    Bytes out(176 * 144 * 4, 0x6B);
    Bytes small(176 * 144 * 4 - 1);
    // Encoded directly and not through Run, because the test has to set the decoder's capacity
    // itself.
    Video_Code_Frame e{pic.data(), static_cast<uint32_t>(pic.size()), rt.encoded.data(), 1 << 20, 0};
    ASSERT_TRUE(VIDEO_Encode_Compress(rt.enc, e));
    Video_Code_Frame d{rt.encoded.data(), e.outLen, out.data(), static_cast<uint32_t>(out.size() - 1), 0};
    EXPECT_FALSE(VIDEO_Decode_Decompress(rt.dec, d));
    EXPECT_EQ(d.outLen, out.size() - 1) << "the caller's record is left as it was";
    for (uint8_t b : out) ASSERT_EQ(b, 0x6B);
}

TEST_F(CodecInterface, RgbInputIsConvertedBeforeEveryEncode) {
    // Set up before the encoder opens, so that its messages are caught.
    videotest::ConsoleCapture console;
    Video_Encoder_Param p = Param();
    void* enc = VIDEO_Encode_StartCompress(p, Format(0, 24, 320, 240));
    ASSERT_NE(enc, nullptr);
    Bytes rgb(320 * 240 * 3, 0x40), out(1 << 20);
    for (int i = 0; i < 3; ++i) {
        Video_Code_Frame f{rgb.data(), static_cast<uint32_t>(rgb.size()), out.data(), 1 << 20, 0};
        EXPECT_TRUE(VIDEO_Encode_Compress(enc, f));
        EXPECT_GT(f.outLen, 0u);
    }
    EXPECT_TRUE(console.contains("CVideoEncoderX264::Compress TImage_Convert_Convert."));
    // One 24-bit pixel short. The encoder sets the output length to 0 when it refuses, whereas the
    // decoder in the test above leaves the record alone.
    Video_Code_Frame shortFrame{rgb.data(), static_cast<uint32_t>(rgb.size() - 3), out.data(), 1 << 20, 0};
    EXPECT_FALSE(VIDEO_Encode_Compress(enc, shortFrame));
    EXPECT_EQ(shortFrame.outLen, 0u);
    VIDEO_Encode_StopCompress(enc);
}

TEST_F(CodecInterface, ModeTwoStartsFromTheTableQuality) {
    struct Row {
        int bitRate, quality, qp;
    } rows[] = {{256000, 60, 21}, {20000, 10, 46}, {10000, 10, 46}, {5120000, 95, 3}};
    // Quality and quantiser run in opposite directions: 60 gives 21 and 95 gives 3. The two lowest
    // bit rates share quality 10.
    for (const Row& r : rows) {
        Video_Encoder_Param p = Param(2, r.bitRate, 15);
        WVideo::CVideoEncoderX264 enc;
        ASSERT_TRUE(enc.StartCompress(Format(QV_FOURCC_I420, 12, 320, 240), p));
        EXPECT_EQ(enc.GetQuality(), r.quality) << r.bitRate;
        // Two classes carry this name: the one in WVideo drives the encoding, and the global one
        // is the plugin it holds, which knows the parameters x264 really uses.
        auto* plugin = static_cast<::CVideoEncoderX264*>(enc.GetPluginHandle());
        x264_param_t eff;
        ASSERT_TRUE(plugin->GetEffectiveParam(eff));
        // With a constant quantiser x264 does not steer the bit rate itself; in this mode that is
        // done by changing the quality.
        EXPECT_EQ(eff.rc.i_rc_method, X264_RC_CQP);
        EXPECT_EQ(eff.rc.i_qp_constant, r.qp) << r.bitRate;
    }
}

TEST_F(CodecInterface, ModeTwoLowersQualityWhenFramesRunOverTheTarget) {
    videotest::ConsoleCapture console;
    // 64 kbit/s at 320 x 240 / 15 frames/s: quality 35 gives frames far above it.
    Video_Encoder_Param p = Param(2, 64000, 15);
    WVideo::CVideoEncoderX264 enc;
    ASSERT_TRUE(enc.StartCompress(Format(QV_FOURCC_I420, 12, 320, 240), p));
    ASSERT_EQ(enc.GetQuality(), 35);
    Bytes out(1 << 20);
    int skipped = 0;
    for (int i = 0; i < 60; ++i) {
        // Noise: expensive for any encoder.
        Bytes pic(115200);
        uint32_t seed = 12345u + i;
        // A linear congruential generator whose unsigned overflow is intended. The top byte is
        // taken because it is the most random one, and the seed depends on the picture number, so
        // pictures differ but every run sees the same ones.
        for (auto& b : pic) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        Video_Code_Frame f{pic.data(), 115200, out.data(), 1 << 20, 0};
        // The target is 64000 / 15, about 4267 bits or 533 bytes a frame, against 115200 bytes of
        // noise. A dropped frame shows as a false return.
        if (!enc.Compress(f)) ++skipped;
    }
    EXPECT_GT(skipped, 0) << "frames past twice the target are dropped";
    EXPECT_LT(enc.GetQuality(), 35);
    EXPECT_TRUE(console.contains("Adjust X264 Encoder ABRQuality Success,Quality = "));
}

}  // namespace
