// ZRLE rectangles: tile layout, every subencoding's edge, the compact pixel
// forms, and the data faults that must fail the rectangle.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/testing/RecordingHandler.h"
#include "appshare/rfb/testing/WireBytes.h"
#include "appshare/rfb/zrleCPixel.h"

namespace {

using rfb::PixelFormat;
using rfb::Rect;
using rfbtest::Bytes;

using rfbtest::operator+;

// Plays the sender with one deflate stream that runs on from rectangle to rectangle, as the
// reader's inflating side does. The two have to stay in step, so Start renews the reader and the
// deflate stream together.
class ZrleDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(deflateInit(&z, 9), Z_OK);
        // Start resets the deflate stream, so it has to come after deflateInit.
        Start(70, 70, PixelFormat());
    }
    void TearDown() override { deflateEnd(&z); }

    void Start(int w, int h, const PixelFormat& pf) {
        handler = std::make_unique<rfbtest::RecordingHandler>(pf, w, h);
        reader = std::make_unique<rfbtest::PayloadReader>(handler.get());
        // A new reader expects the stream from its beginning, and the reset makes deflate write
        // its zlib header again.
        deflateReset(&z);
    }
    // The payload of a rectangle whose inflated tiles are `tiles`.
    Bytes Payload(const Bytes& tiles) {
        // The 64 spare bytes hold the zlib header and the flush marker, which make tiny inputs
        // grow instead of shrink.
        Bytes out(tiles.size() + 64);
        z.next_in = const_cast<uint8_t*>(tiles.data());
        z.avail_in = static_cast<uInt>(tiles.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        // The sync flush brings out the pending bytes up to a byte boundary without ending the
        // stream, so the next rectangle can continue it.
        EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
        // avail_out is the unused tail of the buffer; cutting it off makes the length prefix count
        // compressed bytes only.
        out.erase(out.end() - z.avail_out, out.end());
        uint32_t n = static_cast<uint32_t>(out.size());
        return Bytes{static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                     static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)} +
               out;
    }
    void Decode(const Rect& r, const Bytes& tiles) { reader->decode(rfb::encodingZRLE, r, Payload(tiles)); }
    // Returns the exception's text, or a text that matches no expected error, so that a missing
    // exception shows up as a plain mismatch.
    std::string ErrorOf(const Rect& r, const Bytes& tiles) {
        try {
            Decode(r, tiles);
        } catch (const rdr::Exception& e) {
            return e.str();
        }
        return "no exception";
    }

    z_stream z{};
    std::unique_ptr<rfbtest::RecordingHandler> handler;
    std::unique_ptr<rfbtest::PayloadReader> reader;
};

TEST_F(ZrleDecoderTest, TilesAre64SquareFromTheTopLeft) {
    // 65 x 1: tiles 64 x 1 and 1 x 1; 64 x 65: 64 x 64 and 64 x 1.
    Decode(Rect(0, 0, 65, 1), Bytes{1, 'a', 1, 'b'});
    EXPECT_EQ(handler->pixel(63, 0), 'a');
    EXPECT_EQ(handler->pixel(64, 0), 'b');
    // 129 is 128 + 1, a run-length palette of a single colour: the tile is painted whole like
    // subencoding 1, and no run bytes follow. The rectangle covers rows 1 to 65, so row 64 ends
    // the first tile and row 65 is the second.
    Decode(Rect(0, 1, 64, 66), Bytes{1, 'c', 129, 'd'});
    EXPECT_EQ(handler->pixel(0, 64), 'c');
    EXPECT_EQ(handler->pixel(63, 65), 'd');
    // Each of the four one-colour tiles arrives as a single fill.
    EXPECT_EQ(handler->fills, 4);
}

TEST_F(ZrleDecoderTest, SubencodingEdges) {
    struct Case {
        const char* name;
        Rect rect;
        Bytes tile;
        std::string row;
    };
    // Packed indexes start at the high bits: 0xA0 is 1 0 1, so "bab", and 0x24 is 00 10 01 00, so
    // "acba". With 17 colours an index takes a byte whose top bit is ignored: 130 - 128 = 2, which
    // is c. Run bytes hold the length less one, so 2 means three pixels. In a run-length palette
    // 0x81 is entry 1 with a length following, while plain 0 and 1 are single pixels.
    const Case cases[] = {
        {"raw", Rect(0, 0, 4, 1), Bytes{0, 'a', 'b', 'c', 'd'}, "abcd"},
        {"two colours, one bit each, rows start on a byte", Rect(0, 0, 3, 2), Bytes{2, 'a', 'b', 0xA0, 0x40},
         "bab"},
        {"three colours, two bits", Rect(0, 0, 4, 1), Bytes{3, 'a', 'b', 'c', 0x24}, "acba"},
        {"17 colours, one byte per index; 130 is entry 2", Rect(0, 0, 3, 1),
         Bytes{17,  'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
               'k', 'l', 'm', 'n', 'o', 'p', 'q', 16,  130, 0},
         "qca"},
        {"plain runs", Rect(0, 0, 5, 1), Bytes{128, 'x', 2, 'y', 1}, "xxxyy"},
        {"palette runs and single pixels", Rect(0, 0, 5, 1), Bytes{130, 'a', 'b', 0x81, 2, 0, 1}, "bbbab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(8, 2, PixelFormat());
        Decode(c.rect, c.tile);
        std::string row;
        // The default format has one byte per pixel, so the first row reads back as the letters
        // that were sent.
        for (int x = 0; x < c.rect.width(); x++) row += static_cast<char>(handler->pixel(x, 0));
        EXPECT_EQ(row, c.row);
    }
}

TEST_F(ZrleDecoderTest, RunLengthsOf255And256) {
    // A run is one longer than the sum of its length bytes, and 255 means that another byte
    // follows: 254 gives 255 pixels, 255 and 0 give 256, and 0 gives 1. Together they fill the 64
    // x 8 tile exactly.
    Start(64, 8, PixelFormat());
    Decode(Rect(0, 0, 64, 8), Bytes{128, 'a', 254, 'b', 255, 0, 'c', 0});
    // 255 a, 256 b, then 1 c (the rest of 512).
    EXPECT_EQ(handler->pixel(254 % 64, 254 / 64), 'a');
    // Pixel n lies in column n % 64 of row n / 64. The b run covers 255 to 510, so its first and
    // last pixels are checked next to their neighbours.
    EXPECT_EQ(handler->pixel(255 % 64, 255 / 64), 'b');
    EXPECT_EQ(handler->pixel(510 % 64, 510 / 64), 'b');
    EXPECT_EQ(handler->pixel(511 % 64, 511 / 64), 'c');
}

TEST_F(ZrleDecoderTest, EmptyRectangleStillTakesItsZlibBytes) {
    // The width is zero, yet the payload still carries the zlib header and a flush marker. Left
    // unread, they would be missing when the next rectangle is inflated.
    Decode(Rect(5, 5, 5, 9), Bytes{});
    // The stream stays in step: the next rectangle decodes.
    Decode(Rect(0, 0, 1, 1), Bytes{1, 'k'});
    EXPECT_EQ(handler->pixel(0, 0), 'k');
}

TEST_F(ZrleDecoderTest, CompactPixelForms) {
    struct Case {
        const char* name;
        PixelFormat pf;
        rfb::ZrleCPixel form;
    };
    // A24 means that the three bytes sent are the pixel's first three in memory, B24 its last
    // three, so swapping the byte order swaps the form. With shifts 0, 12 and 24 the colours reach
    // from bit 0 to bit 31; no three bytes hold them, and the pixel is sent in full.
    const Case cases[] = {
        {"native little-endian", rfb::nativeRenderFormat(), rfb::ZrleCPixel::A24},
        {"native big-endian", PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0), rfb::ZrleCPixel::B24},
        {"colours in the high bytes", PixelFormat(32, 24, false, true, 255, 255, 255, 24, 16, 8),
         rfb::ZrleCPixel::B24},
        {"high bytes, big-endian", PixelFormat(32, 24, true, true, 255, 255, 255, 24, 16, 8),
         rfb::ZrleCPixel::A24},
        {"depth 32", PixelFormat(32, 32, false, true, 255, 255, 255, 16, 8, 0), rfb::ZrleCPixel::Full},
        {"spread over four bytes", PixelFormat(32, 24, false, true, 255, 255, 255, 0, 12, 24),
         rfb::ZrleCPixel::Full},
        {"16 bits", PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0), rfb::ZrleCPixel::Full},
    };
    for (const Case& c : cases) EXPECT_EQ(rfb::zrleCPixelForm(c.pf), c.form) << c.name;

    // Red in bits 24-31 keeps its byte.
    Start(2, 1, PixelFormat(32, 24, false, true, 255, 255, 255, 24, 16, 8));
    // A raw tile of two pixels at three bytes each; the unused low byte comes first in memory and
    // is filled with zero.
    Decode(Rect(0, 0, 2, 1), Bytes{0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    EXPECT_EQ(handler->bytes(), (Bytes{0, 0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66}));
    Start(1, 1, rfb::nativeRenderFormat());
    Decode(Rect(0, 0, 1, 1), Bytes{1, 0x11, 0x22, 0x33});
    EXPECT_EQ(handler->bytes(), (Bytes{0x11, 0x22, 0x33, 0}));
}

TEST_F(ZrleDecoderTest, DataFaultsFailTheRectangle) {
    struct Case {
        const char* name;
        Bytes tile;
        const char* error;
    };
    // 0xC0 starts with index 3 where three colours end at 2, and length byte 4 means five pixels
    // in a tile of four. The run 255, 255 has no closing byte, so it must be refused while its
    // length is still being summed; otherwise the error would be about missing data.
    const Case cases[] = {
        {"packed index beyond the palette", Bytes{3, 'a', 'b', 'c', 0xC0},
         "ZRLE palette index beyond the palette"},
        {"run index beyond the palette", Bytes{130, 'a', 'b', 5}, "ZRLE palette index beyond the palette"},
        {"plain run longer than the tile", Bytes{128, 'a', 4}, "ZRLE run longer than its tile"},
        {"palette run longer than the tile", Bytes{130, 'a', 'b', 0x81, 255, 255},
         "ZRLE run longer than its tile"},
        {"tiles cut short", Bytes{0, 'a'}, "ZlibInStream: inflate failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed rectangle may stop in the middle of the zlib stream, so the next case needs a
        // new reader and a reset deflate stream.
        Start(4, 1, PixelFormat());
        EXPECT_EQ(ErrorOf(Rect(0, 0, 4, 1), c.tile), c.error);
    }
    // A zlib length beyond the payload.
    Start(4, 1, PixelFormat());
    // The prefix promises nine bytes and two follow.
    EXPECT_THROW(reader->decode(rfb::encodingZRLE, Rect(0, 0, 4, 1), Bytes{0, 0, 0, 9, 1, 2}),
                 rdr::Exception);
}

}  // namespace
