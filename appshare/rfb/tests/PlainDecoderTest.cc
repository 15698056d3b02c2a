// Raw, RRE and Hextile rectangles decode small images to exact pixels, and
// sub-rectangles never draw outside their rectangle or tile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/testing/RecordingHandler.h"
#include "appshare/rfb/testing/WireBytes.h"

namespace {

using rfb::Rect;
using rfbtest::Bytes;

using rfbtest::U16;
using rfbtest::U32;
using rfbtest::operator+;

// 8-bit pixels make the images readable: one character per pixel.
std::string Picture(rfbtest::RecordingHandler& h) {
    // The newline after each row makes expected texts line up with the frame. One character per
    // pixel suits 8-bit formats only.
    std::string out;
    for (int y = 0; y < h.frame.height(); y++) {
        for (int x = 0; x < h.frame.width(); x++) out += static_cast<char>(h.pixel(x, y));
        out += '\n';
    }
    return out;
}

// Holds one frame and one payload reader at a time. The reader gets a bare pointer to the handler,
// so the handler is declared first: members are destroyed in reverse order and the reader goes
// before it.
class PlainDecoderTest : public ::testing::Test {
protected:
    // Calling this again inside a test replaces both objects, so neither pixels nor decoder state
    // carry over from the case before.
    void Start(int w, int h, const rfb::PixelFormat& pf = rfb::PixelFormat()) {
        handler = std::make_unique<rfbtest::RecordingHandler>(pf, w, h);
        // Dots mark what no rectangle has drawn, which lets a picture show strays outside the
        // rectangle. The fill goes byte by byte, whatever the pixel size.
        std::fill(handler->frame.data(), handler->frame.data() + handler->frame.dataLen(), '.');
        reader = std::make_unique<rfbtest::PayloadReader>(handler.get());
    }
    std::unique_ptr<rfbtest::RecordingHandler> handler;
    std::unique_ptr<rfbtest::PayloadReader> reader;
};

TEST_F(PlainDecoderTest, RawDrawsRowsInPixelFormatOrder) {
    Start(3, 2);
    reader->decode(rfb::encodingRaw, Rect(0, 0, 3, 2), Bytes{'a', 'b', 'c', 'd', 'e', 'f'});
    EXPECT_EQ(Picture(*handler), "abc\ndef\n");
    // 16-bit pixels keep their bytes as they came.
    Start(2, 1, rfb::PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0));
    reader->decode(rfb::encodingRaw, Rect(0, 0, 2, 1), Bytes{0x12, 0x34, 0x56, 0x78});
    // The bytes are compared as they lie in memory, so a swap to the machine's own order would
    // show.
    EXPECT_EQ(handler->bytes(), (Bytes{0x12, 0x34, 0x56, 0x78}));
    // A wide rectangle goes in strips of whole rows.
    Start(300, 100, rfb::nativeRenderFormat());
    Bytes big(300 * 100 * 4);
    // A row is 300 * 4 = 1200 bytes, so each byte holds its row number, 0 to 99. A strip drawn at
    // the wrong height would not match.
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<uint8_t>(i / 1200);
    reader->decode(rfb::encodingRaw, Rect(0, 0, 300, 100), big);
    EXPECT_EQ(handler->bytes(), big);
    EXPECT_GT(handler->images, 1);
}

TEST_F(PlainDecoderTest, RreFillsBackgroundThenSubrectanglesClippedToTheRectangle) {
    // A payload is a 32-bit count and the background pixel, then for each sub-rectangle its pixel
    // and 16-bit x, y, width and height.
    struct Case {
        const char* name;
        Bytes payload;
        const char* picture;
    };
    // Positions count from the rectangle's corner at (1, 1): 'x' at (0, 0) lands on frame pixel
    // (1, 1), and 'y' at (3, 1) in the last column. The 100 x 100 'z' at (2, 2) is cut to the two
    // pixels left in the 4 x 3 rectangle.
    const Case cases[] = {
        {"two sub-rectangles",
         U32(2) + Bytes{'b'} + Bytes{'x'} + U16(0) + U16(0) + U16(2) + U16(1) + Bytes{'y'} + U16(3) + U16(1) +
             U16(1) + U16(2),
         ".....\n.xxbb\n.bbby\n.bbby\n"},
        {"no sub-rectangles", U32(0) + Bytes{'b'}, ".....\n.bbbb\n.bbbb\n.bbbb\n"},
        {"a count with the top bit set means none", U32(0x80000000u) + Bytes{'b'},
         ".....\n.bbbb\n.bbbb\n.bbbb\n"},
        {"a sub-rectangle reaching outside is clipped",
         U32(1) + Bytes{'b'} + Bytes{'z'} + U16(2) + U16(2) + U16(100) + U16(100),
         ".....\n.bbbb\n.bbbb\n.bbzz\n"},
        {"a sub-rectangle wholly outside is not drawn",
         U32(1) + Bytes{'b'} + Bytes{'z'} + U16(50) + U16(0) + U16(1) + U16(1),
         ".....\n.bbbb\n.bbbb\n.bbbb\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The frame is one column and one row larger than the rectangle, so the dots along the top
        // and left must survive.
        Start(5, 4);
        reader->decode(rfb::encodingRRE, Rect(1, 1, 5, 4), c.payload);
        EXPECT_EQ(Picture(*handler), c.picture);
    }
    // A count larger than the data ends with the payload.
    Start(5, 4);
    // The count promises 1000 sub-rectangles but the data stops after the background, so decoding
    // must throw.
    EXPECT_THROW(reader->decode(rfb::encodingRRE, Rect(1, 1, 5, 4), U32(1000) + Bytes{'b'}), rdr::Exception);
}

TEST_F(PlainDecoderTest, HextileTilesAndTheirCarriedColours) {
    // A 36 x 1 rectangle is three tiles, 16, 16 and 4 pixels wide.
    const std::string b16(16, 'b');
    // Each tile starts with a mask byte: 1 raw, 2 background follows, 4 foreground follows, 8
    // sub-rectangles follow, 16 each of them has its own colour.
    struct Case {
        const char* name;
        Bytes payload;
        std::string picture;
    };
    // A sub-rectangle's place is two bytes: x and y in four bits each, then width and height less
    // one. 0x10, 0x20 is x 1, y 0, 3 wide and 1 high, which gives "bfff". In the last case 'y' is
    // the last colour read, so the third tile draws with it although it names none.
    const Case cases[] = {
        {"mask 0 uses the background, 0 in the first tile", Bytes{0, 0, 0}, std::string(36, '\0') + "\n"},
        {"the background carries over", Bytes{2, 'b', 0, 0}, std::string(36, 'b') + "\n"},
        {"a raw tile leaves background and foreground",
         Bytes{2 | 4, 'b', 'f'} + Bytes{1} + Bytes(16, 'r') + Bytes{8, 1, 0x10, 0x00},
         b16 + std::string(16, 'r') + "bfbb\n"},
        {"sub-rectangles in the foreground",
         Bytes{2 | 4 | 8, 'b', 'f', 1, 0x10, 0x20} + Bytes{0} + Bytes{8, 1, 0x20, 0x00},
         "bfffbbbbbbbbbbbb" + b16 + "bbfb\n"},
        {"a coloured sub-rectangle stays the foreground",
         Bytes{2 | 8 | 16, 'b', 2, 'x', 0x00, 0x00, 'y', 0xF0, 0x00} + Bytes{0} + Bytes{8, 1, 0x30, 0x00},
         "xbbbbbbbbbbbbbby" + b16 + "bbby\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case keeps colours carried between tiles from leaking into the
        // next case.
        Start(36, 1);
        reader->decode(rfb::encodingHextile, Rect(0, 0, 36, 1), c.payload);
        EXPECT_EQ(Picture(*handler), c.picture);
    }
}

TEST_F(PlainDecoderTest, HextileSubrectangleSpillingPastANarrowTileIsClipped) {
    // The second tile is 4 pixels wide; a 16-pixel sub-rectangle at x 2
    // covers only its last two columns and never the next row.
    Start(20, 2);
    // 0x20 is x 2, y 0 and 0xF0 is 16 wide, 1 high. The second tile starts at x 16, so only frame
    // columns 18 and 19 are drawn.
    reader->decode(rfb::encodingHextile, Rect(0, 0, 20, 2), Bytes{2, 'b'} + Bytes{8 | 4, 'f', 1, 0x20, 0xF0});
    EXPECT_EQ(Picture(*handler), "bbbbbbbbbbbbbbbbbbff\nbbbbbbbbbbbbbbbbbbbb\n");
    // Starting beyond the tile draws nothing.
    Start(20, 2);
    // 0x90 puts the start at x 9, past the tile's width of 4.
    reader->decode(rfb::encodingHextile, Rect(0, 0, 20, 2), Bytes{2, 'b'} + Bytes{8 | 4, 'f', 1, 0x90, 0x00});
    EXPECT_EQ(Picture(*handler), "bbbbbbbbbbbbbbbbbbbb\nbbbbbbbbbbbbbbbbbbbb\n");
}

TEST_F(PlainDecoderTest, HextileAt32BitsKeepsPixelBytes) {
    // Colours take four bytes here: 1 to 4 are the background and 5 to 8 the foreground, drawn at
    // x 1. Both pixels must come out in the byte order they arrived in.
    Start(2, 1, rfb::nativeRenderFormat());
    reader->decode(rfb::encodingHextile, Rect(0, 0, 2, 1),
                   Bytes{2 | 4 | 8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0x10, 0x00});
    EXPECT_EQ(handler->bytes(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
