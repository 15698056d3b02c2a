// Tight rectangles: compact lengths, the four zlib streams and their reset
// bits, the uncompressed threshold, filters, colours placed by the format,
// JPEG, and the data faults that must fail the rectangle.
#include "appshare/rfb/vncDecodeTight.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemInStream.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/testing/RecordingHandler.h"
#include "appshare/rfb/testing/WireBytes.h"

namespace {

using rfb::PixelFormat;
using rfb::Rect;
using rfbtest::Bytes;

using rfbtest::operator+;

// Decoded pixels in this format read as 0xRRGGBB, which is how the expected values below are
// written.
const PixelFormat kNative = rfb::nativeRenderFormat();
// Same layout as kNative but with red and blue swapped, so a decoder that ignored the shifts would
// be noticed.
const PixelFormat kBgr32(32, 24, false, true, 255, 255, 255, 0, 8, 16);
const PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);

// Writes seven bits per byte, lowest first, with the top bit saying that another byte follows.
// 10000 gives 10000 & 0x7f = 16, plus 0x80 = 0x90, then 10000 >> 7 = 78 = 0x4E. Lengths above
// 4194303 do not fit and would lose their high bits in the last cast.
Bytes CompactLen(size_t n) {
    Bytes out{static_cast<uint8_t>((n & 0x7f) | (n > 0x7f ? 0x80 : 0))};
    if (n > 0x7f) {
        out.push_back(static_cast<uint8_t>(((n >> 7) & 0x7f) | (n > 0x3fff ? 0x80 : 0)));
        // The third byte has no continuation flag, so its eight bits are length: 7 + 7 + 8 = 22
        // bits in total.
        if (n > 0x3fff) out.push_back(static_cast<uint8_t>(n >> 14));
    }
    return out;
}

// A JPEG of w x h, every pixel the colour (r, g, b).
Bytes Jpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The error handler has to be in place before jpeg_create_compress, which can already report
    // errors through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With a null pointer and size 0 the library allocates the output itself and may move it while
    // it grows, so out is used only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults are chosen from in_color_space, so that field is set first, and the quality
    // call afterwards adjusts the tables made here.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    Bytes row(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; x++) row[x * 3] = r, row[x * 3 + 1] = g, row[x * 3 + 2] = b;
    while (c.next_scanline < c.image_height) {
        JSAMPROW p = row.data();
        // Each call advances next_scanline by the rows written, which ends the loop. The same row
        // serves the whole height.
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    Bytes jpeg(out, out + size);
    jpeg_destroy_compress(&c);
    // jpeg_destroy_compress does not release the memory destination's buffer. It stays the
    // caller's to free, after the copy above.
    free(out);
    return jpeg;
}

// Holds the sending side of the four zlib streams in z, while the reader keeps the receiving side
// from one Decode to the next. Zipped advances z[s], so its result must be decoded in the order it
// was made, and exactly once, or the two histories part. Start replaces handler and reader but
// leaves z alone, so a test calls it before it first uses a stream.
class TightDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (z_stream& s : z) ASSERT_EQ(deflateInit(&s, 6), Z_OK);
        Start(16, 8, kNative);
    }
    void TearDown() override {
        for (z_stream& s : z) deflateEnd(&s);
    }
    void Start(int w, int h, const PixelFormat& pf) {
        handler = std::make_unique<rfbtest::RecordingHandler>(pf, w, h);
        reader = std::make_unique<rfbtest::PayloadReader>(handler.get());
    }
    // The zlib bytes of `data` on stream s, with its compact length.
    Bytes Zipped(int s, const Bytes& data) {
        // The 64 spare bytes cover the zlib header, the flush marker and data that does not
        // shrink, for the small inputs used here.
        Bytes out(data.size() + 64);
        z[s].next_in = const_cast<uint8_t*>(data.data());
        z[s].avail_in = static_cast<uInt>(data.size());
        z[s].next_out = out.data();
        z[s].avail_out = static_cast<uInt>(out.size());
        // A sync flush pushes out the whole input at a byte boundary without ending the stream, so
        // the next rectangle can go on with the same history. Z_FINISH would close it.
        EXPECT_EQ(deflate(&z[s], Z_SYNC_FLUSH), Z_OK);
        // avail_out is now the count of unused bytes at the end of the buffer.
        out.erase(out.end() - z[s].avail_out, out.end());
        return CompactLen(out.size()) + out;
    }
    void Decode(const Rect& r, const Bytes& payload) { reader->decode(rfb::encodingTight, r, payload); }
    // Gives the exception's text, or "no exception" when the rectangle decodes, so a fault that
    // goes unnoticed shows up as a plain string mismatch.
    std::string ErrorOf(const Rect& r, const Bytes& payload) {
        try {
            Decode(r, payload);
        } catch (const rdr::Exception& e) {
            return e.str();
        }
        return "no exception";
    }

    // Zeroed because deflateInit reads zalloc, zfree and opaque, where null selects zlib's own
    // allocator.
    z_stream z[4] = {};
    // The reader is given a raw pointer to the handler. Declared in this order, the reader is
    // destroyed first.
    std::unique_ptr<rfbtest::RecordingHandler> handler;
    std::unique_ptr<rfbtest::PayloadReader> reader;
};

TEST_F(TightDecoderTest, CompactLengths) {
    struct Case {
        Bytes bytes;
        int value;
    };
    for (const Case& c : {Case{{0x05}, 5}, Case{{0x90, 0x4E}, 10000}, Case{{0xFF, 0xFF, 0xFF}, 4194303},
                          Case{{0x80, 0x01}, 128}}) {
        rdr::MemInStream in(c.bytes.data(), static_cast<int>(c.bytes.size()));
        EXPECT_EQ(rfb::vncDecodeTight::ReadCompactLen(&in), c.value);
        // Nothing may be left over: the reader has to stop at the first byte without a
        // continuation bit, or after the third.
        EXPECT_EQ(in.avail(), 0);
    }
}

TEST_F(TightDecoderTest, StreamsRunAcrossRectanglesUntilReset) {
    // 2 x 2 copy rectangles in the 24-bit case are 12 bytes: compressed.
    Bytes red = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
    Bytes green = {0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0};
    // Control byte 0x00 means copy data on stream 0 with no resets. The zlib header is sent just
    // once, ahead of red, so green can be read only if the inflate state survived the first
    // rectangle.
    Decode(Rect(0, 0, 2, 2), Bytes{0x00} + Zipped(0, red));
    Decode(Rect(2, 0, 4, 2), Bytes{0x00} + Zipped(0, green));
    EXPECT_EQ(handler->pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(handler->pixel(3, 1), 0x00FF00u);
    // 0x81 resets stream 0, then fills; stream 0 starts again afterwards.
    Decode(Rect(4, 0, 6, 2), Bytes{0x81, 0, 0, 255});
    EXPECT_EQ(handler->pixel(5, 1), 0x0000FFu);
    // Matches the reset the decoder was just told to make: the next output starts with a new zlib
    // header.
    deflateReset(&z[0]);
    Decode(Rect(6, 0, 8, 2), Bytes{0x00} + Zipped(0, red));
    EXPECT_EQ(handler->pixel(7, 1), 0xFF0000u);
    // Without the reset bit a fresh stream cannot be read.
    deflateReset(&z[0]);
    // The decoder is still in the middle of its stream here, so it takes the new header for block
    // data and fails.
    EXPECT_NE(ErrorOf(Rect(6, 0, 8, 2), Bytes{0x00} + Zipped(0, red)), "no exception");
}

TEST_F(TightDecoderTest, ShortDataFollowsUncompressed) {
    // 2 x 2 at 16 bits is 8 bytes: below 12, no zlib.
    Start(2, 2, kRgb565);
    // After the control byte come the pixels themselves, low byte first, with no compact length:
    // 0x00, 0xF8 is 0xF800. The top row is red, the bottom row blue.
    Decode(Rect(0, 0, 2, 2), Bytes{0x00, 0x00, 0xF8, 0x00, 0xF8, 0x1F, 0x00, 0x1F, 0x00});
    EXPECT_EQ(handler->pixel(0, 0), 0xF800u);
    EXPECT_EQ(handler->pixel(1, 1), 0x001Fu);
}

TEST_F(TightDecoderTest, ColoursOfThe24BitCaseArePlacedByTheFormatsShifts) {
    struct Case {
        const char* name;
        PixelFormat pf;
        Bytes memory;
    };
    for (const Case& c : {Case{"red at 16", kNative, {0x56, 0x34, 0x12, 0x00}},
                          Case{"red at 0", kBgr32, {0x12, 0x34, 0x56, 0x00}}}) {
        SCOPED_TRACE(c.name);
        Start(1, 1, c.pf);
        // 0x80 is a fill. The wire order is red, green, blue for both formats, and three different
        // values make a swap visible in the memory bytes.
        Decode(Rect(0, 0, 1, 1), Bytes{0x80, 0x12, 0x34, 0x56});
        EXPECT_EQ(handler->bytes(), c.memory);
    }
}

TEST_F(TightDecoderTest, PaletteAndGradientFilters) {
    // Two colours, one bit per pixel: a width of 10 takes 2 bytes a row.
    Start(10, 1, kNative);
    // 0x40 announces a filter byte, here 1 for palette. The next byte is the colour count less
    // one, then three bytes per colour. 0xA0, 0x40 is 1010 0000 01 from the top bit down, so
    // pixels 0, 2 and 9 take the second colour.
    Decode(Rect(0, 0, 10, 1), Bytes{0x40, 1, 1, 1, 2, 3, 4, 5, 6} + Bytes{0xA0, 0x40});
    std::string row;
    for (int x = 0; x < 10; x++) row += handler->pixel(x, 0) == 0x040506u ? '1' : '0';
    EXPECT_EQ(row, "1010000001");
    // Three colours: a byte per pixel.
    Start(4, 1, kNative);
    // Count byte 2 means three colours: red, green, blue. The indexes 2, 1, 0, 2 follow raw, since
    // four bytes are below the zlib threshold.
    Decode(Rect(0, 0, 4, 1), Bytes{0x40, 1, 2, 255, 0, 0, 0, 255, 0, 0, 0, 255, 2, 1, 0, 2});
    EXPECT_EQ(handler->pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(handler->pixel(2, 0), 0xFF0000u);
    // Gradient: differences from left + above - above-left.
    Start(2, 2, kNative);
    // Twelve bytes reach the threshold, hence Zipped. Neighbours outside the rectangle count as 0,
    // so (0,0) is its difference, and (1,0) is its left neighbour plus 5: 10 + 5 = 0x0F.
    Bytes diffs = {10, 20, 30, 5, 5, 5, 1, 1, 1, 2, 2, 2};
    Decode(Rect(0, 0, 2, 2), Bytes{0x40, 2} + Zipped(0, diffs));
    EXPECT_EQ(handler->pixel(0, 0), 0x0A141Eu);
    EXPECT_EQ(handler->pixel(1, 0), 0x0F1923u);
    EXPECT_EQ(handler->pixel(0, 1), 0x0B151Fu);
    // (1,1): left 0B151F + above 0F1923 - above-left 0A141E = 101A24, plus 2.
    EXPECT_EQ(handler->pixel(1, 1), 0x121C26u);
}

TEST_F(TightDecoderTest, JpegRectanglesDecodeNearTheirColour) {
    Bytes jpeg = Jpeg(16, 8, 200, 100, 50);
    Decode(Rect(0, 0, 16, 8), Bytes{0x90} + CompactLen(jpeg.size()) + jpeg);
    uint32_t p = handler->pixel(7, 3);
    // JPEG loses a little in colour conversion and quantisation, so the components are compared
    // within 6.
    EXPECT_NEAR(static_cast<int>(p >> 16), 200, 6);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 255), 100, 6);
    EXPECT_NEAR(static_cast<int>(p & 255), 50, 6);
}

TEST_F(TightDecoderTest, DataFaultsFailTheRectangle) {
    Bytes jpeg = Jpeg(15, 8, 1, 2, 3);
    Bytes good = Jpeg(16, 8, 1, 2, 3);
    Bytes cut(good.begin(), good.begin() + good.size() / 2);
    // 96 bytes are two rows of 16 pixels: 50 of them are too few for a 16 x 2 rectangle, and the
    // full 96 are twice what 16 x 1 needs.
    Bytes rows(16 * 2 * 3, 7);
    struct Case {
        const char* name;
        Rect rect;
        Bytes payload;
        const char* error;
    };
    // The cases share one reader, so the two that send real zlib data use streams of their own,
    // 0x10 for stream 1 and 0x20 for stream 2. A stream left broken by one cannot affect the
    // other.
    const Case cases[] = {
        {"control kind 10", Rect(0, 0, 1, 1), Bytes{0xA0}, "Tight: invalid compression control"},
        {"filter 3", Rect(0, 0, 1, 1), Bytes{0x40, 3}, "Tight: unknown filter"},
        {"palette of one colour", Rect(0, 0, 1, 1), Bytes{0x40, 1, 0, 1, 2, 3},
         "Tight: palette of one colour"},
        {"palette index beyond the palette", Rect(0, 0, 4, 1),
         Bytes{0x40, 1, 2, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 1, 2, 3}, "Tight: palette index beyond the palette"},
        {"empty zlib data", Rect(0, 0, 16, 1), Bytes{0x00, 0x00}, "Tight: empty zlib data"},
        {"zlib data ended early", Rect(0, 0, 16, 2),
         Bytes{0x10} + Zipped(1, Bytes(rows.begin(), rows.begin() + 50)),
         "Tight: zlib data ended before the rectangle"},
        {"zlib data beyond the rectangle", Rect(0, 0, 16, 1), Bytes{0x20} + Zipped(2, rows),
         "Tight: zlib data beyond the rectangle"},
        {"JPEG one pixel narrower", Rect(0, 0, 16, 8), Bytes{0x90} + CompactLen(jpeg.size()) + jpeg,
         "Tight: JPEG image of another size than its rectangle"},
        {"JPEG cut short", Rect(0, 0, 16, 8), Bytes{0x90} + CompactLen(cut.size()) + cut,
         "Tight: JPEG data ended early"},
        {"JPEG that is not one", Rect(0, 0, 16, 8), Bytes{0x90, 4, 1, 2, 3, 4}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error = ErrorOf(c.rect, c.payload);
        if (c.error) {
            EXPECT_EQ(error, c.error);
        } else {
            // A null error stands for text that is not fixed here, so just the prefix is compared.
            // "no exception" fails this check too.
            EXPECT_EQ(error.rfind("Tight: ", 0), 0u) << error;
        }
    }
}

// The buffer limits, which no rectangle the reader lets through comes near:
// called directly.
TEST_F(TightDecoderTest, BufferRequestsOf2GiBAndMoreAreRefused) {
    std::unique_ptr<rfb::Decoder> decoder(rfb::vncDecodeTight::create(reader.get()));
    auto* tight = static_cast<rfb::vncDecodeTight*>(decoder.get());
    struct Case {
        const char* name;
        // Member pointers let one sequence run against both buffers, which follow the same growth
        // rule.
        void (rfb::vncDecodeTight::*check)(size_t);
        size_t (rfb::vncDecodeTight::*size)() const;
        const char* error;
    };
    for (const Case& c :
         {Case{"buffer", &rfb::vncDecodeTight::CheckBufferSize, &rfb::vncDecodeTight::BufferSize,
               "Requested buffer size is too big."},
          Case{"zlib buffer", &rfb::vncDecodeTight::CheckZlibBufferSize, &rfb::vncDecodeTight::ZlibBufferSize,
               "Requested zlib buffer size is too big."}}) {
        SCOPED_TRACE(c.name);
        // A request the buffer is not larger than gets a new one of 256 more.
        (tight->*c.check)(1000);
        EXPECT_EQ((tight->*c.size)(), 1256u);
        (tight->*c.check)(1256);
        // A request equal to the current size still grows the buffer: 1256 + 256 = 1512.
        EXPECT_EQ((tight->*c.size)(), 1512u);
        (tight->*c.check)(1000);
        EXPECT_EQ((tight->*c.size)(), 1512u) << "a smaller request keeps it";
        // The first two sit at and just past the limit. SIZE_MAX plus 256 would wrap round to 255,
        // so the limit has to be tested before the addition.
        for (size_t request : {size_t{1} << 31, (size_t{1} << 31) + 1, SIZE_MAX}) {
            SCOPED_TRACE(request);
            try {
                (tight->*c.check)(request);
                FAIL() << "no exception";
            } catch (const rdr::Exception& e) {
                EXPECT_STREQ(e.str(), c.error);
            }
            EXPECT_EQ((tight->*c.size)(), 1512u) << "the buffer stays as it was";
        }
    }
}

}  // namespace
