// The x264 plug-in: its fixed settings, and its output as ffprobe and ffmpeg see it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "AVCore/H264Enc/H264Enc.h"
#include "AVCore/H264Enc/VideoEncoderX264.h"
#include "AVCore/WImageFilter/tests/VideoTestUtil.h"

using videotest::Bytes;
using videotest::I420;

namespace {

// The defaults describe a working set-up, 256000 bit/s ABR at 15 fps, so a test passes only the
// arguments it is about. Fields not named here are zero.
Video_Encoder_Param Param(int mode = 1, int bitRate = 256000, int fps = 15, int keyInterval = 15,
                          int quality = 80) {
    Video_Encoder_Param p{};
    p.nEncoderID = 3;
    p.nEncoderMode = mode;
    p.nFrameRate = fps;
    p.nVBRQuality = quality;
    p.nBitRate = bitRate;
    p.nKeyFrameInterval = keyInterval;
    return p;
}

TEST(H264Plugin, TableAndInfoOfferEncodingOnly) {
    VideoCodecDll t;
    // Filled with 0xFF so that the null checks on the decoder entries prove the table was cleared,
    // and did not pass on memory that happened to be zero.
    memset(&t, 0xFF, sizeof(t));
    EXPECT_EQ(QVVCodec_H264ENC(&t), 0);
    EXPECT_EQ(t.GetInfo, &_DllGetInfo_H264ENC);
    EXPECT_EQ(t.EncOpen, &_DllEncOpen_H264ENC);
    EXPECT_EQ(t.Encode, &_DllEncode_H264ENC);
    EXPECT_EQ(t.EncConfig, &EncConfig_H264ENC);
    EXPECT_EQ(t.EncClose, &_DllEncClose_H264ENC);
    EXPECT_EQ(t.DecOpen, nullptr);
    EXPECT_EQ(t.Decode, nullptr);
    EXPECT_EQ(t.DecClose, nullptr);
    EXPECT_EQ(QVVCodec_H264ENC(nullptr), 0);

    VideoCodecPluginInfo info;
    memset(&info, 0xFF, sizeof(info));
    t.GetInfo(&info);
    EXPECT_EQ(info.dwVersion, 103u);
    EXPECT_EQ(info.dwCodecID, 3u);
    EXPECT_EQ(info.bCanEncode, 1);
    EXPECT_EQ(info.bCanDecode, 0);
    EXPECT_EQ(std::wstring(info.szName), L"H264 Codec");
    _DllGetInfo_H264ENC(nullptr);

    // Null handles and arguments have to be turned away before the cast to the encoder. The info
    // and close calls return nothing to check, so surviving them is the test.
    EXPECT_EQ(_DllEncOpen_H264ENC(nullptr, nullptr), nullptr);
    EXPECT_FALSE(_DllEncode_H264ENC(nullptr, nullptr));
    EXPECT_FALSE(EncConfig_H264ENC(nullptr, nullptr));
    _DllEncClose_H264ENC(nullptr);
    EXPECT_EQ(_DllDecOpen_H264ENC(nullptr), nullptr);
}

TEST(H264Settings, RateControlKeyIntervalAndPresetFollowTheParameters) {
    // A row gives the input parameters and the x264 fields expected from them. A qp or kbps of -1
    // marks a value that the row's rate control does not use, and its check is skipped.
    struct Row {
        const char* what;
        Video_Encoder_Param param;
        int method, qp, kbps;
        int keyMax, keyMin;
    } rows[] = {
        {"CQP quality 80", Param(0, 0, 15, 15, 80), X264_RC_CQP, 11, -1, 15, 15},
        {"CQP quality 100", Param(0, 0, 15, 15, 100), X264_RC_CQP, 1, -1, 15, 15},
        {"CQP quality 0", Param(0, 0, 15, 15, 0), X264_RC_CQP, 51, -1, 15, 15},
        {"steered quality 35", Param(2, 256000, 15, 15, 35), X264_RC_CQP, 33, -1, 15, 15},
        {"ABR 256 kbit/s", Param(1, 256000), X264_RC_ABR, -1, 256, 15, 15},
        {"ABR just under 257 kbit/s", Param(1, 256999), X264_RC_ABR, -1, 256, 15, 15},
        {"key interval below the frame rate", Param(1, 256000, 15, 5), X264_RC_ABR, -1, 256, 15, 15},
        {"key interval above the frame rate", Param(1, 512000, 30, 90), X264_RC_ABR, -1, 512, 90, 30},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CVideoEncoderX264 enc;
        ASSERT_TRUE(enc.StartCompress(I420(320, 240), r.param));
        // Two views are checked for each row: ParseParam computes the requested settings afresh,
        // while GetEffectiveParam further down reads what the open encoder really uses.
        x264_param_t p;
        ASSERT_TRUE(enc.ParseParam(p));
        EXPECT_EQ(p.rc.i_rc_method, r.method);
        // Expected quantizers follow (100 - quality) / 2 + 1 in whole numbers, so 80 gives 11 and
        // 35 gives 33.
        if (r.qp >= 0) {
            EXPECT_EQ(p.rc.i_qp_constant, r.qp);
        }
        if (r.kbps >= 0) {
            EXPECT_EQ(p.rc.i_bitrate, r.kbps);
            EXPECT_FLOAT_EQ(p.rc.f_rate_tolerance, 0.1f);
        }
        EXPECT_EQ(p.i_keyint_max, r.keyMax);
        EXPECT_EQ(p.i_keyint_min, r.keyMin);
        EXPECT_EQ(p.i_fps_num, uint32_t(r.param.nFrameRate * 1000));
        EXPECT_EQ(p.i_fps_den, 1000u);
        EXPECT_EQ(p.i_timebase_num, uint32_t(r.param.nFrameRate * 1000));
        EXPECT_EQ(p.i_timebase_den, 1000u);
        EXPECT_EQ(p.b_vfr_input, 0);
        EXPECT_EQ(p.b_opencl, 1);
        EXPECT_EQ(p.i_width, 320);
        EXPECT_EQ(p.i_height, 240);
        EXPECT_EQ(p.i_log_level, X264_LOG_INFO);
        // "zerolatency": no B-frames, no lookahead, sliced threads.
        EXPECT_EQ(p.i_bframe, 0);
        EXPECT_EQ(p.rc.i_lookahead, 0);
        EXPECT_EQ(p.b_sliced_threads, 1);
        // "medium": CABAC and 8x8 transforms, which make the stream High profile.
        EXPECT_EQ(p.b_cabac, 1);
        EXPECT_EQ(p.analyse.b_transform_8x8, 1);

        x264_param_t eff;
        ASSERT_TRUE(enc.GetEffectiveParam(eff));
        EXPECT_EQ(eff.rc.i_rc_method, r.method);
        EXPECT_EQ(eff.i_keyint_max, r.keyMax);
        // ParseParam asked for OpenCL with 1, as checked above; the open encoder reports 0, which
        // shows the difference between the two views.
        EXPECT_EQ(eff.b_opencl, 0) << "no lookahead, so x264 leaves OpenCL off";
    }
}

TEST(H264Settings, RefusesInputsItCannotEncode) {
    CVideoEncoderX264 enc;
    // A compression of 0 is plain RGB, which StartCompress turns down by format before it touches
    // any encoder.
    tagBITMAPINFOHEADER rgb = I420(320, 240, 0);
    rgb.biBitCount = 32;
    EXPECT_FALSE(enc.StartCompress(rgb, Param()));
    EXPECT_FALSE(enc.StartCompress(I420(320, 240, QV_FOURCC_NV12), Param()));
    EXPECT_FALSE(enc.StartCompress(I420(321, 240), Param())) << "x264 needs even sizes for 4:2:0";
    EXPECT_FALSE(enc.StartCompress(I420(320, 240), Param(1, 256000, 0))) << "frame rate 0";
    // Both sides are even and the frame rate is valid, so what remains to stop this picture is its
    // width.
    EXPECT_FALSE(enc.StartCompress(I420(100000, 16), Param()));
    // The same object opens after the refusals above, so a failed start must leave it usable.
    EXPECT_TRUE(enc.StartCompress(I420(320, 240, QV_FOURCC_IYUV), Param()));
    Video_Encoder_Param param = Param();
    EXPECT_EQ(_DllEncOpen_H264ENC(&param, &rgb), nullptr);
    tagBITMAPINFOHEADER i420 = I420(320, 240);
    void* handle = _DllEncOpen_H264ENC(&param, &i420);
    EXPECT_NE(handle, nullptr);
    _DllEncClose_H264ENC(handle);
}

class EncodedStream : public ::testing::Test {
protected:
    // Encodes `count` moving pictures; returns the byte stream and the key flags.
    Bytes Encode(CVideoEncoderX264& enc, int w, int h, int count, std::vector<bool>* keys = nullptr,
                 std::vector<Bytes>* sources = nullptr) {
        // One output buffer of 1 MiB serves all pictures. Its capacity is passed anew for each
        // one, because Compress replaces outLen with the size of the encoded frame.
        Bytes stream, out(1 << 20);
        for (int i = 0; i < count; ++i) {
            Bytes pic = videotest::MakeMovingI420(w, h, i);
            Video_Code_Frame f{pic.data(), static_cast<uint32_t>(pic.size()), out.data(),
                               static_cast<uint32_t>(out.size()), 0};
            // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and
            // so cannot be used in a function that returns one.
            EXPECT_TRUE(enc.Compress(f)) << i;
            stream.insert(stream.end(), out.begin(), out.begin() + f.outLen);
            if (keys) keys->push_back(f.keyFrame != 0);
            if (sources) sources->push_back(pic);
        }
        return stream;
    }
    videotest::TempDir dir;
};

TEST_F(EncodedStream, FfprobeSeesHighProfileOfTheRightSizeAndFrameCount) {
    if (!videotest::HaveTool("ffprobe") || !videotest::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg not installed";
    CVideoEncoderX264 enc;
    ASSERT_TRUE(enc.StartCompress(I420(320, 240), Param(1, 256000, 15, 15)));
    std::vector<bool> keys;
    std::vector<Bytes> sources;
    Bytes stream = Encode(enc, 320, 240, 60, &keys, &sources);
    std::string path = dir.file("ours.h264");
    ASSERT_TRUE(videotest::WriteFile(path, stream));

    std::string out;
    ASSERT_EQ(videotest::RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=codec_name,profile,width,height,pix_fmt,nb_read_frames -of "
                                    "default=noprint_wrappers=1 " +
                                        path,
                                    &out),
              0)
        << out;
    // ffprobe prints one name=value pair per line. A field it did not print reads as an empty
    // string from the map and fails its comparison.
    std::map<std::string, std::string> fields;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(fields["codec_name"], "h264");
    // The encoder asks for "high444", but that is only an upper limit: 8-bit 4:2:0 with 8x8
    // transforms needs no more than High.
    EXPECT_EQ(fields["profile"], "High");
    EXPECT_EQ(fields["width"], "320");
    EXPECT_EQ(fields["height"], "240");
    EXPECT_EQ(fields["pix_fmt"], "yuv420p");
    EXPECT_EQ(fields["nb_read_frames"], "60");

    // Every key frame carries its own parameter sets: SPS and PPS before each IDR.
    std::vector<int> types = videotest::NalTypes(stream);
    int idr = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        // NAL type 5 is a slice of an IDR picture, 1 a slice of another picture, 7 an SPS and 8 a
        // PPS. Sliced threads can cut one picture into several slices, so a run of 5s counts as
        // one IDR picture.
        if (types[i] != 5 || (i > 0 && types[i - 1] == 5)) continue;
        ++idr;
        bool sps = false, pps = false;
        // Walks back from the IDR to the slice before it. Testing k-- > 0 lets the unsigned index
        // stop at 0 without wrapping round.
        for (size_t k = i; k-- > 0 && types[k] != 1 && types[k] != 5;) {
            sps |= types[k] == 7;
            pps |= types[k] == 8;
        }
        EXPECT_TRUE(sps && pps) << "IDR at NAL " << i;
    }
    int flagged = 0;
    for (bool k : keys) flagged += k;
    EXPECT_TRUE(keys[0]);
    EXPECT_EQ(flagged, idr) << "key-frame flags match the IDR pictures";
    // Sixty pictures with key frames at most 15 apart need at least those at 0, 15, 30 and 45.
    EXPECT_GE(idr, 4) << "a key frame at least every 15 frames";

    // ffmpeg's decode is close to what went in.
    std::string raw = dir.file("ours.yuv");
    ASSERT_EQ(videotest::RunCommand("ffmpeg -v error -y -i " + path + " -f rawvideo -pix_fmt yuv420p " + raw),
              0);
    Bytes decoded = videotest::ReadFile(raw);
    // At 115200 bytes a picture this is 6912000. Only when no picture is missing does decoded
    // picture i line up with sources[i] in the comparison below.
    ASSERT_EQ(decoded.size(), size_t(60) * 320 * 240 * 3 / 2);
    for (int i = 0; i < 60; ++i)
        EXPECT_GT(videotest::Psnr(decoded.data() + size_t(i) * 115200, sources[i].data(), 115200), 30.0) << i;
}

TEST_F(EncodedStream, YV12InputGivesTheSameStreamAsI420) {
    CVideoEncoderX264 a, b;
    // With one thread each, both encoders divide the work alike and their streams can be compared
    // byte for byte. It has to be set before StartCompress, which reads the count when it opens
    // x264.
    a.SetThreads(1);
    b.SetThreads(1);
    ASSERT_TRUE(a.StartCompress(I420(320, 240), Param()));
    ASSERT_TRUE(b.StartCompress(I420(320, 240, QV_FOURCC_YV12), Param()));
    Bytes outA(1 << 20), outB(1 << 20);
    for (int i = 0; i < 10; ++i) {
        Bytes pic = videotest::MakeMovingI420(320, 240, i), yv12 = pic;
        // The luma plane takes 76800 bytes and each chroma plane 19200. The two copies exchange
        // the chroma planes, which turns the I420 picture into the same picture as YV12.
        memcpy(yv12.data() + 76800, pic.data() + 76800 + 19200, 19200);
        memcpy(yv12.data() + 76800 + 19200, pic.data() + 76800, 19200);
        Video_Code_Frame fa{pic.data(), 115200, outA.data(), 1 << 20, 0};
        Video_Code_Frame fb{yv12.data(), 115200, outB.data(), 1 << 20, 0};
        ASSERT_TRUE(a.Compress(fa));
        ASSERT_TRUE(b.Compress(fb));
        ASSERT_EQ(fa.outLen, fb.outLen) << i;
        EXPECT_EQ(memcmp(outA.data(), outB.data(), fa.outLen), 0) << i;
    }
}

TEST_F(EncodedStream, AFrameLargerThanTheOutputIsDroppedAndAKeyFrameFollows) {
    CVideoEncoderX264 enc;
    ASSERT_TRUE(enc.StartCompress(I420(320, 240), Param()));
    Encode(enc, 320, 240, 3);
    // Picture 40 comes straight after pictures 0 to 2, a jump in the sequence, and its encoded
    // form has to exceed the 20 bytes offered below.
    Bytes pic = videotest::MakeMovingI420(320, 240, 40);
    // The buffer really has 4096 bytes although the frame claims 20, so a write past the claimed
    // end would show in the pattern instead of damaging other memory.
    Bytes out(4096, 0xC3);
    Video_Code_Frame f{pic.data(), 115200, out.data(), 20, 0};
    EXPECT_FALSE(enc.Compress(f));
    EXPECT_EQ(f.outLen, 0u);
    for (uint8_t b : out) ASSERT_EQ(b, 0xC3) << "nothing written past (or within) a too-small output";
    EXPECT_EQ(enc.GetOversizeDrops(), 1u);

    Bytes big(1 << 20);
    // keyFrame goes in as 0, so a key frame here can only come from the encoder's own request
    // after the drop.
    Video_Code_Frame g{pic.data(), 115200, big.data(), 1 << 20, 0};
    ASSERT_TRUE(enc.Compress(g));
    EXPECT_EQ(g.keyFrame, 1u) << "the receiver lost a reference: restart with a key frame";
    // The key frame just delivered must have cleared the request, or each later picture would be a
    // key frame too.
    Video_Code_Frame h{pic.data(), 115200, big.data(), 1 << 20, 0};
    ASSERT_TRUE(enc.Compress(h));
    EXPECT_EQ(h.keyFrame, 0u);
}

TEST_F(EncodedStream, ShortInputsAndClosedEncodersAreRefused) {
    CVideoEncoderX264 enc;
    Bytes pic = videotest::MakeMovingI420(320, 240, 0), out(1 << 20);
    Video_Code_Frame f{pic.data(), 115200, out.data(), 1 << 20, 0};
    EXPECT_FALSE(enc.Compress(f)) << "not started";
    ASSERT_TRUE(enc.StartCompress(I420(320, 240), Param()));
    // One byte less than the 115200 that a 320x240 picture needs.
    f.inLen = 115199;
    EXPECT_FALSE(enc.Compress(f));
    EXPECT_EQ(f.outLen, 0u);
    f.inLen = 115200;
    // The refusal above set outLen to 0, so the capacity is restored and the null input is the
    // only fault left.
    f.outLen = 1 << 20;
    f.inData = nullptr;
    EXPECT_FALSE(enc.Compress(f));
    enc.StopCompress();
    f.inData = pic.data();
    EXPECT_FALSE(enc.Compress(f));
}

TEST_F(EncodedStream, ConfigReopensWithNewRatesAndStartsWithAKeyFrame) {
    CVideoEncoderX264 enc;
    ASSERT_TRUE(enc.StartCompress(I420(320, 240), Param(1, 256000)));
    std::vector<bool> keys;
    Encode(enc, 320, 240, 4, &keys);
    // With a key interval of 15, the fourth picture lies well inside the first group. A key frame
    // straight after Config therefore comes from the reopened encoder and not from the interval.
    EXPECT_FALSE(keys[3]);
    Video_Encoder_Param next = Param(1, 128000);
    // The plug-in function casts its handle straight to the encoder class, so the address of a
    // local object serves as a handle.
    ASSERT_TRUE(EncConfig_H264ENC(&enc, &next));
    x264_param_t eff;
    ASSERT_TRUE(enc.GetEffectiveParam(eff));
    EXPECT_EQ(eff.rc.i_bitrate, 128);
    keys.clear();
    Encode(enc, 320, 240, 2, &keys);
    EXPECT_TRUE(keys[0]);
    EXPECT_FALSE(keys[1]);
}

}  // namespace
