// Video rectangles through the media engine's decoder: pictures right side
// up in the connection's format, one decoder while codec, size and format
// stay, and the rectangles that are skipped or refused. Frames come from
// Debian's ffmpeg.
#include "appshare/rfb/VideoDecoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AVCore/WVideo/WVideoApi.h"
#include "appshare/rdr/Exception.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/testing/RecordingHandler.h"

namespace {

using Bytes = std::vector<uint8_t>;
using rfb::PixelFormat;
using rfb::Rect;

const PixelFormat kNative = rfb::nativeRenderFormat();
// Arguments run bits per pixel, depth, big-endian, true colour, the three maxima and the three
// shifts, red first: here red takes bits 11-15, green 5-10 and blue 0-4.
const PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const PixelFormat kRgb555(16, 15, false, true, 31, 31, 31, 10, 5, 0);
const PixelFormat kBgr32(32, 24, false, true, 255, 255, 255, 0, 8, 16);

// H.264 access units of a picture w x h whose top half is red and bottom
// half blue: a key frame, then a predicted one.
std::vector<Bytes> EncodeTopRedBottomBlue(int w, int h) {
    char dir[] = "/tmp/video-rect-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so dir has to be a writable array and not a
    // pointer to a literal.
    if (!mkdtemp(dir)) return {};
    std::string ppm = std::string(dir) + "/in.ppm", out = std::string(dir) + "/out.h264";
    {
        // The inner block closes the file, so that its buffered bytes are on disk before ffmpeg
        // opens it.
        std::ofstream f(ppm, std::ios::binary);
        f << "P6\n" << w << " " << h << "\n255\n";
        // The length 3 is passed explicitly because both literals contain zero bytes. With h = 32,
        // rows 0-15 are red and 16-31 blue.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) f.write(y < h / 2 ? "\xff\x00\x00" : "\x00\x00\xff", 3);
    }
    // -loop 1 repeats the single picture to give two frames, -g 100 keeps the second from being a
    // key frame, and -bf 0 keeps out B-frames. The raw h264 output has the start codes that the
    // cutting below looks for.
    std::string cmd = "ffmpeg -y -loglevel error -loop 1 -i " + ppm +
                      " -frames:v 2 -c:v libx264 -pix_fmt yuv420p -g 100 -bf 0 -f h264 " + out;
    // The result is judged only after the output is read and the temporary files are removed, so a
    // failed run leaves nothing behind either.
    int rc = system(cmd.c_str());
    std::ifstream in(out, std::ios::binary);
    Bytes stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(ppm.c_str());
    std::remove(out.c_str());
    rmdir(dir);
    if (rc != 0 || stream.empty()) return {};
    // Cut after each slice (NAL types 1 and 5).
    std::vector<Bytes> frames(1);
    size_t i = 0;
    // Matches 00 00 01 as well as 00 00 00 01, and is false when fewer than four bytes remain.
    auto startCode = [&](size_t at) {
        return at + 3 < stream.size() && stream[at] == 0 && stream[at + 1] == 0 &&
               (stream[at + 2] == 1 || (stream[at + 2] == 0 && stream[at + 3] == 1));
    };
    while (i < stream.size()) {
        // Searching from i + 3 steps over the unit's own start code; from i + 1, a four-byte code
        // would match again as its three-byte form.
        size_t next = i + 3;
        while (next < stream.size() && !startCode(next)) next++;
        // The NAL header follows the three- or four-byte start code, and its low five bits are the
        // type.
        size_t header = stream[i + 2] == 1 ? i + 3 : i + 4;
        int type = stream[header] & 0x1F;
        // Units that are not slices stay in front of the next slice, so the parameter sets travel
        // in the same access unit as the key frame.
        frames.back().insert(frames.back().end(), stream.begin() + i, stream.begin() + next);
        if (type == 1 || type == 5) frames.emplace_back();
        i = next;
    }
    // The last slice opened one more entry that holds no slice, so it is dropped.
    frames.pop_back();
    return frames;
}

// Builds a rectangle's data: a four-byte big-endian length, the codec byte, then the frame. The
// length counts the codec byte too, so a frame of 10 bytes gives 0, 0, 0, 11 and 15 bytes in
// total.
Bytes Payload(uint8_t codecByte, const Bytes& frame) {
    uint32_t n = static_cast<uint32_t>(frame.size() + 1);
    Bytes out(5 + frame.size());
    out[0] = static_cast<uint8_t>(n >> 24);
    out[1] = static_cast<uint8_t>(n >> 16);
    out[2] = static_cast<uint8_t>(n >> 8);
    out[3] = static_cast<uint8_t>(n);
    out[4] = codecByte;
    std::copy(frame.begin(), frame.end(), out.begin() + 5);
    return out;
}

// The encoded frames are made once and shared by the tests, while Start gives a test its own
// handler and reader. Without ffmpeg s_frames stays empty, and SetUp skips the tests instead of
// failing them.
class VideoDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WVideo_Initialize(nullptr, nullptr);
        if (system("command -v ffmpeg >/dev/null 2>&1") == 0) s_frames = EncodeTopRedBottomBlue(64, 32);
    }
    void SetUp() override {
        if (s_frames.size() < 2) GTEST_SKIP() << "ffmpeg with libx264 is not installed";
    }
    // The default frame is two pixels wider than the encoded picture, which leaves room for the
    // 66-pixel rectangle of the decoder-reuse test. The handler is made first because the reader
    // is built on its pointer.
    void Start(const PixelFormat& pf, int w = 66, int h = 32) {
        handler = std::make_unique<rfbtest::RecordingHandler>(pf, w, h);
        reader = std::make_unique<rfbtest::PayloadReader>(handler.get());
    }
    // The tests ask for the cached decoder only after a video rectangle has gone through the
    // reader.
    rfb::VideoDecoder* Decoder() {
        return static_cast<rfb::VideoDecoder*>(reader->cached(rfb::encodingVideo));
    }
    // Red, green and blue of a pixel of the frame in its format.
    int Component(int x, int y, int c) {
        const PixelFormat& pf = handler->cp.pf();
        uint32_t p = handler->pixel(x, y);
        int max[3] = {pf.redMax, pf.greenMax, pf.blueMax},
            shift[3] = {pf.redShift, pf.greenShift, pf.blueShift};
        // Scales to 0-255 so that the formats share one set of limits: red 31 of 31 in 5-6-5 gives
        // 31 * 255 / 31 = 255.
        return static_cast<int>((p >> shift[c]) & max[c]) * 255 / max[c];
    }

    static std::vector<Bytes> s_frames;
    std::unique_ptr<rfbtest::RecordingHandler> handler;
    std::unique_ptr<rfbtest::PayloadReader> reader;
};

std::vector<Bytes> VideoDecoderTest::s_frames;

TEST_F(VideoDecoderTest, PicturesAreDrawnRightSideUpInTheConnectionsFormat) {
    struct Case {
        const char* name;
        PixelFormat pf;
        bool direct;
    };
    for (const Case& c : {Case{"native", kNative, true}, Case{"5-6-5", kRgb565, true},
                          Case{"5-5-5", kRgb555, true}, Case{"blue first", kBgr32, false}}) {
        SCOPED_TRACE(c.name);
        // Whether the engine writes the format itself must not show in the picture: "blue first"
        // expects false here and still has to pass the same colour checks.
        EXPECT_EQ(rfb::VideoDecoder::engineWritesFormat(c.pf), c.direct);
        Start(c.pf);
        reader->decode(rfb::encodingVideo, Rect(0, 0, 64, 32), Payload(0x30, s_frames[0]));
        // Row 3 lies in the red half and row 28 in the blue half, so an upside-down picture fails.
        // The checks are limits, not exact values, because the encoding is lossy.
        EXPECT_GT(Component(10, 3, 0), 200);
        EXPECT_LT(Component(10, 3, 2), 60);
        EXPECT_LT(Component(50, 28, 0), 60);
        EXPECT_GT(Component(50, 28, 2), 200);
    }
}

TEST_F(VideoDecoderTest, KeepsOneDecoderWhileCodecSizeAndFormatStay) {
    Start(kNative);
    // The low nibble of the codec byte does not count.
    reader->decode(rfb::encodingVideo, Rect(0, 0, 64, 32), Payload(0x3F, s_frames[0]));
    ASSERT_TRUE(Decoder()->decoderOpen());
    // The predicted frame decodes only with the key frame's decoder.
    std::fill(handler->frame.data(), handler->frame.data() + handler->frame.dataLen(), 0);
    // The frame was cleared, so red at this place can only come from the predicted frame.
    reader->decode(rfb::encodingVideo, Rect(0, 0, 64, 32), Payload(0x30, s_frames[1]));
    EXPECT_GT(Component(10, 3, 0), 200);
    // Two pixels wider: a new decoder, which waits for a key frame.
    std::fill(handler->frame.data(), handler->frame.data() + handler->frame.dataLen(), 0);
    reader->decode(rfb::encodingVideo, Rect(0, 0, 66, 32), Payload(0x30, s_frames[1]));
    // The two rectangles above gave one image each. The third gives none, since a predicted frame
    // means nothing to a new decoder, and the cleared pixels stay zero.
    EXPECT_EQ(handler->images, 2);
    EXPECT_EQ(Component(10, 3, 0), 0);
}

// Skipping means that decode returns without an exception, paints nothing and leaves no decoder
// open.
TEST_F(VideoDecoderTest, SkipsWhatItCannotDecode) {
    struct Case {
        const char* name;
        PixelFormat pf;
        Bytes payload;
    };
    const Case cases[] = {
        {"codec byte only", kNative, Payload(0x30, {})},
        {"no decoder for codec 5", kNative, Payload(0x50, s_frames[0])},
        {"8 bits per pixel", PixelFormat(), Payload(0x30, s_frames[0])},
        {"odd width", kNative, Payload(0x30, s_frames[0])},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.pf);
        // The odd width is chosen by the case's name, so renaming that case would turn it into a
        // good rectangle and fail the test.
        Rect r = std::string(c.name) == "odd width" ? Rect(0, 0, 63, 32) : Rect(0, 0, 64, 32);
        reader->decode(rfb::encodingVideo, r, c.payload);
        EXPECT_EQ(handler->images, 0);
        EXPECT_FALSE(Decoder()->decoderOpen());
    }
    // A failed start is tried again with the next rectangle.
    Start(kNative);
    reader->decode(rfb::encodingVideo, Rect(0, 0, 64, 32), Payload(0x50, s_frames[0]));
    reader->decode(rfb::encodingVideo, Rect(0, 0, 64, 32), Payload(0x30, s_frames[0]));
    EXPECT_TRUE(Decoder()->decoderOpen());
    // Only the second rectangle paints, and it does so through the same reader that just met the
    // unsupported codec.
    EXPECT_EQ(handler->images, 1);
}

TEST_F(VideoDecoderTest, FrameLongerThanItsRectangleIsRefusedBeforeDecoding) {
    Start(kNative);
    Bytes payload = Payload(0x30, s_frames[0]);
    // The length field still counts the whole frame, so it now claims 10 bytes more than the
    // payload holds.
    payload.erase(payload.end() - 10, payload.end());
    EXPECT_THROW(reader->decode(rfb::encodingVideo, Rect(0, 0, 64, 32), payload), rdr::Exception);
    // No decoder was opened, which shows that the length is checked before the codec is started.
    EXPECT_EQ(Decoder()->decoderOpen(), false);
}

}  // namespace
