// The sharer's encoders against the viewer's receiving path: every encoding
// of pictures of 1, 2, a few, tens and many colours in every pixel width
// and byte order decodes to the very pixels that were encoded (JPEG within
// a tolerance), and no rectangle outgrows what the viewer reassembles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "appshare/WVncMP/VncMPMsgProcessor.h"
#include "appshare/WVncMP/testing/ViewerPipeline.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/testing/SharerStream.h"
#include "appshare/rfb/util.h"
#include "framecore/zarivuve/testing/DebianPython.h"

namespace {

using rfb::PixelFormat;

struct FormatCase {
    const char* name;
    PixelFormat pf;
};

// The arguments are bits per pixel, depth, big-endian, true colour, three maxima and three shifts.
// The "high" formats leave the lowest byte of the pixel unused instead of the highest, and
// rgb101010 uses 30 bits, so its pixels cannot be shortened to three bytes.
const FormatCase kFormats[] = {
    {"bgr233", PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6)},
    {"rgb565le", PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0)},
    {"rgb565be", PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0)},
    {"rgb555le", PixelFormat(16, 15, false, true, 31, 31, 31, 10, 5, 0)},
    {"rgb888le", PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0)},
    {"rgb888be", PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0)},
    {"bgr888le", PixelFormat(32, 24, false, true, 255, 255, 255, 0, 8, 16)},
    {"high888le", PixelFormat(32, 24, false, true, 255, 255, 255, 24, 16, 8)},
    {"high888be", PixelFormat(32, 24, true, true, 255, 255, 255, 24, 16, 8)},
    {"rgb101010", PixelFormat(32, 30, false, true, 1023, 1023, 1023, 20, 10, 0)},
};

struct PictureCase {
    const char* name;
    // A positive value is the number of colours in the picture.
    int colours;  // 0 noise, -1 smooth
};

// The counts lie around limits of the encodings: ZRLE packs palettes of up to 16 colours, so 17 is
// the first beyond that, and 127 is the largest palette its run-length form can hold.
const PictureCase kPictures[] = {
    {"one", 1},
    {"two", 2},
    {"three", 3},
    {"sixteen", 16},
    {"seventeen", 17},
    {"sixty", 60},
    {"hundredtwentyseven", 127},
    {"many", 300},
    {"noise", 0},
    {"smooth", -1},
};

const unsigned kEncodings[] = {rfb::encodingRaw, rfb::encodingRRE, rfb::encodingHextile, rfb::encodingZRLE,
                               rfb::encodingTight};

int tolerance(const PixelFormat& pf, unsigned encoding, int colours) {
    // Tight sends smooth pictures of 16 and 32 bits as JPEG.
    if (encoding == rfb::encodingTight && colours < 0 && pf.bpp > 8) return 40;
    // All the rest is lossless, Tight at 8 bits per pixel included, so the pixels must be equal.
    return 0;
}

// Returns the largest difference of any component, scaled to 0-255. With a maximum of 1023, the
// values 1023 and 1019 become 255 and 254, a difference of 1. `bytes` must be a whole number of
// pixels.
int worstDifference(const PixelFormat& pf, const uint8_t* a, const uint8_t* b, size_t bytes) {
    const int B = pf.bpp / 8;
    const int maxes[3] = {pf.redMax, pf.greenMax, pf.blueMax};
    const int shifts[3] = {pf.redShift, pf.greenShift, pf.blueShift};
    int worst = 0;
    for (size_t i = 0; i < bytes; i += B) {
        uint32_t va = 0, vb = 0;
        for (int k = 0; k < B; k++) {
            int at = pf.bigEndian ? k : B - 1 - k;
            va = (va << 8) | a[i + at];
            vb = (vb << 8) | b[i + at];
        }
        for (int c = 0; c < 3; c++) {
            int ca = static_cast<int>((va >> shifts[c]) & maxes[c]) * 255 / maxes[c];
            int cb = static_cast<int>((vb >> shifts[c]) & maxes[c]) * 255 / maxes[c];
            worst = std::max(worst, std::abs(ca - cb));
        }
    }
    return worst;
}

class EncoderRoundTrip : public ::testing::Test {
protected:
    // The control bytes of Tight's rectangles show the method each used:
    // smooth pictures as JPEG, a few colours as an index, two as a mask.
    static void ExpectTightMethod(const PixelFormat& pf, int colours, vnctest::SharerStream& sharer) {
        std::set<int> controls;
        for (size_t i = 1; i < sharer.out.messages.size(); i++) {  // past ServerInit
            const auto& m = sharer.out.messages[i];
            // A message may start with the 4-byte update header, here with the count 0xFFFF, or
            // directly with a rectangle; `at` is where the rectangle begins.
            size_t at = (m.size() >= 4 && m[0] == 0 && m[2] == 0xFF && m[3] == 0xFF) ? 4 : 0;
            // Byte 11 is the low byte of the encoding. The 12-byte header and the 4-byte payload
            // length put Tight's control byte at 16. Its low four bits only ask for zlib streams
            // to be reset, so they are masked off.
            if (m.size() >= at + 17 && m[at + 11] == rfb::encodingTight) controls.insert(m[at + 16] & 0xF0);
        }
        // The smoothness measure of other formats sums components of their
        // own widths; the 24-bit case is the one a photograph is sent in.
        const bool full24 = pf.depth == 24 && pf.redMax == 255 && pf.greenMax == 255 && pf.blueMax == 255;
        if (colours < 0 && full24) {
            EXPECT_TRUE(controls.count(0x90)) << "JPEG";
        }
        // 0x50 is zlib stream 1 with a filter byte following, and 0x60 below is stream 2 likewise.
        // Only their presence is asked for, since other rectangles of the picture may use another
        // method.
        if (colours == 2) {
            EXPECT_TRUE(controls.count(0x50)) << "mask";
        }
        // At 8 bits a one-byte index would be no smaller than the pixel itself, so no index is
        // expected there.
        if (colours >= 3 && colours <= 127 && pf.bpp > 8) {
            EXPECT_TRUE(controls.count(0x60)) << "index";
        }
        // Here the whole set is compared: each rectangle of a one-colour picture must be a fill.
        if (colours == 1) {
            EXPECT_EQ(controls, std::set<int>{0x80}) << "fill";
        }
    }

    static void SetUpTestSuite() { rfb::setStderrLines(false); }
    static void TearDownTestSuite() { rfb::setStderrLines(true); }

    // Encodes, decodes through the viewer's path (one message per flush)
    // and compares; the message count of the stream is returned.
    static void RoundTrip(const FormatCase& f, const PictureCase& p, unsigned encoding, int w, int h,
                          rfb::Rect area = rfb::Rect()) {
        SCOPED_TRACE(std::string(f.name) + " " + p.name + " " + rfb::encodingName(encoding) + " " +
                     std::to_string(w) + "x" + std::to_string(h));
        vnctest::SharerStream sharer(f.pf, w, h);
        vnctest::drawPicture(sharer.picture, p.colours);
        sharer.writeServerInit();
        // Twice, so that zlib streams continue across updates.
        sharer.writeUpdate(encoding, area);
        sharer.writeUpdate(encoding, area);
        // A small area may not hold all the picture's colours, so the method is checked for whole
        // frames only.
        if (encoding == rfb::encodingTight && area.is_empty()) ExpectTightMethod(f.pf, p.colours, sharer);
        vnctest::ViewerPipeline viewer;
        for (auto& m : sharer.out.messages) {
            // A failed ASSERT leaves only this round trip; the loops of the calling test go on
            // with the next.
            ASSERT_LE(m.size(), kVncViewerReassemblySize);
            viewer.OnData(m.data(), static_cast<uint32_t>(m.size()));
        }
        EXPECT_EQ(viewer.pending(), 0);
        EXPECT_EQ(viewer.handler.updatesEnded, 2);
        std::vector<uint8_t> got = viewer.handler.bytes();
        const rfb::ManagedPixelBuffer& src = sharer.picture;
        ASSERT_EQ(got.size(), static_cast<size_t>(src.dataLen()));
        // Pixels outside the area were never sent and still have the viewer's initial values, so a
        // comparison of the whole frame would fail.
        if (!area.is_empty()) {
            // Only the area was sent: compare it alone.
            const int B = f.pf.bpp / 8;
            for (int y = area.tl.y; y < area.br.y; y++) {
                // Rows are `w` pixels long, not the width of the area. For x 3, y 5 in a frame 150
                // wide at 4 bytes a pixel the offset is (750 + 3) x 4 = 3012.
                size_t at = (static_cast<size_t>(y) * w + area.tl.x) * B;
                ASSERT_EQ(0, memcmp(got.data() + at, src.data() + at, static_cast<size_t>(area.width()) * B))
                    << "row " << y;
            }
            return;
        }
        const int tol = tolerance(f.pf, encoding, p.colours);
        if (tol == 0) {
            size_t diff = 0;
            while (diff < got.size() && got[diff] == src.data()[diff]) diff++;
            EXPECT_EQ(diff, got.size()) << "first difference at pixel " << diff / (f.pf.bpp / 8);
        } else {
            EXPECT_LE(worstDifference(f.pf, got.data(), src.data(), got.size()), tol);
        }
    }
};

TEST_F(EncoderRoundTrip, EveryFormatPictureAndEncodingGivesTheSamePixels) {
    for (const FormatCase& f : kFormats) {
        for (const PictureCase& p : kPictures) {
            // 150 x 97 is a multiple of neither 16 nor 64, so Hextile and ZRLE both get cut tiles
            // at the right and bottom edges.
            for (unsigned e : kEncodings) RoundTrip(f, p, e, 150, 97);
        }
    }
}

TEST_F(EncoderRoundTrip, SmallAndOddRectanglesInsideALargerFrame) {
    // Entry 4 is rgb888le. It is picked by position, so a change in the order of the table changes
    // what this test and the next one cover.
    const FormatCase& f = kFormats[4];
    // One pixel, then 1 x 65 and 65 x 64, which go one pixel past a 64-pixel tile, the last pixel
    // of the frame, and 149 x 16 reaching the right edge.
    const rfb::Rect areas[] = {rfb::Rect(0, 0, 1, 1), rfb::Rect(3, 5, 4, 70), rfb::Rect(10, 10, 75, 74),
                               rfb::Rect(149, 96, 150, 97), rfb::Rect(1, 2, 150, 18)};
    for (const rfb::Rect& a : areas) {
        for (const PictureCase& p : kPictures) {
            for (unsigned e : kEncodings) RoundTrip(f, p, e, 150, 97, a);
        }
    }
}

TEST_F(EncoderRoundTrip, LargeFramesAreCutUnderTheReassemblyLimit) {
    // 1,200 x 1,000 of noise at 32 bits is 4.8 MB raw: more than one payload.
    const PictureCase noise{"noise", 0};
    for (unsigned e : kEncodings) RoundTrip(kFormats[4], noise, e, 1200, 1000);
}

// The same streams through a decoder written in Python from RFC 6143 alone
// (Python's zlib, djpeg for JPEG): the encoders agree with the standard,
// not only with this project's decoders.
TEST_F(EncoderRoundTrip, AnIndependentDecoderReadsTheSamePixels) {
    const char* source = getenv("QV_SOURCE_DIR");
    ASSERT_EQ(qvtest::MissingPython({"zlib"}), "");
    if (!source || system("command -v djpeg >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "djpeg or QV_SOURCE_DIR missing";
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char dirTemplate[] = "/tmp/qv-rfc-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    struct Run {
        std::string name;
        const FormatCase* format;
        const PictureCase* picture;
        unsigned encoding;
        // A copy, as the sharer that owns the picture is gone after each turn of the loop. The two
        // pointers above refer to the static tables and stay valid.
        std::vector<uint8_t> picturePixels;
    };
    std::vector<Run> runs;
    // The file pairs of all streams are collected in one command, so the interpreter starts only
    // once.
    std::string command =
        std::string(qvtest::kDebianPython) + " " + source + "/appshare/WVncMP/tests/fixtures/rfc_decode.py";
    for (const FormatCase& f : kFormats) {
        for (const PictureCase& p : kPictures) {
            for (unsigned e : kEncodings) {
                vnctest::SharerStream sharer(f.pf, 80, 60);
                vnctest::drawPicture(sharer.picture, p.colours);
                sharer.writeServerInit();
                sharer.writeUpdate(e);
                // A part of the same picture again: it continues the zlib streams and must leave
                // the finished frame equal to the picture.
                sharer.writeUpdate(e, rfb::Rect(3, 5, 70, 52));
                // Format, picture and encoding make the file name unique. It goes into the shell
                // command without quotes, so names in the tables must stay free of spaces and
                // shell characters.
                Run run{std::string(f.name) + "-" + p.name + "-" + rfb::encodingName(e), &f, &p, e, {}};
                run.picturePixels.assign(sharer.picture.data(),
                                         sharer.picture.data() + sharer.picture.dataLen());
                const std::vector<uint8_t> bytes = sharer.allBytes();
                FILE* out = fopen((dir + "/" + run.name + ".rfb").c_str(), "wb");
                ASSERT_NE(out, nullptr);
                fwrite(bytes.data(), 1, bytes.size(), out);
                // Closing writes out what is still buffered, which must happen before the command
                // reads the file.
                fclose(out);
                command += " " + dir + "/" + run.name + ".rfb " + dir + "/" + run.name + ".frame";
                runs.push_back(std::move(run));
            }
        }
    }
    ASSERT_EQ(system(command.c_str()), 0);
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        // A refused stream leaves a .err file with the reason, and the script still exits with 0.
        // One bad stream is thus reported by name while the others are still compared.
        std::ifstream err(dir + "/" + run.name + ".frame.err");
        if (err) {
            std::string why;
            std::getline(err, why);
            ADD_FAILURE() << "the independent decoder refused the stream: " << why;
            continue;
        }
        std::ifstream in(dir + "/" + run.name + ".frame", std::ios::binary);
        std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The sizes must agree first, since worstDifference indexes both buffers by the length of
        // one.
        ASSERT_EQ(got.size(), run.picturePixels.size());
        const int tol = tolerance(run.format->pf, run.encoding, run.picture->colours);
        if (tol == 0) {
            // Compared inside EXPECT_TRUE, so that a failure does not print both pixel arrays.
            EXPECT_TRUE(got == run.picturePixels);
        } else {
            EXPECT_LE(worstDifference(run.format->pf, got.data(), run.picturePixels.data(), got.size()), tol);
        }
    }
    // Reached after failed EXPECTs too. A failed ASSERT returns earlier and leaves the directory
    // in place.
    std::filesystem::remove_all(dir);
}

}  // namespace
