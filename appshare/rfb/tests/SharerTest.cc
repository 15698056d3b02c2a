// The sharer side's parts on their own: regions over libX11, the message
// writer's framing, and the encoders' choices on small pictures whose
// encoding is known byte for byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemOutStream.h"
#include "appshare/rdr/ZlibOutStream.h"
#include "appshare/rfb/Region.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/testing/SharerStream.h"
#include "appshare/rfb/vncEncodeTight.h"

namespace {

using rfb::Rect;
using rfb::Region;

// Runs the sharer's regions, encoders and message writer on small inputs and compares the results
// with boxes and bytes worked out by hand. For the encoders, writeOne draws a picture, sends one
// update and keeps its rectangles as byte vectors; header builds the expected prefix, inflateZrle
// unpacks compressed tiles, and tightRects counts the pieces of a Tight update. Region results go
// through rectsText, which writes boxes as "x,y+WxH" in list order, so both order and cuts show in
// a failure.
std::string rectsText(const std::vector<Rect>& rects) {
    std::string s;
    for (const Rect& r : rects) {
        if (!s.empty()) s += " ";
        s += std::to_string(r.tl.x) + "," + std::to_string(r.tl.y) + "+" + std::to_string(r.width()) + "x" +
             std::to_string(r.height());
    }
    return s;
}

TEST(Region, ResetClearAndSetOperations) {
    // The width is 0, so the region is empty despite its height of 4, and its bounding box is all
    // zeros instead of sitting at (5, 5).
    Region empty(Rect(5, 5, 5, 9));
    EXPECT_EQ(empty.numRects(), 0);
    EXPECT_TRUE(empty.get_bounding_rect().equals(Rect(0, 0, 0, 0)));

    Region a(Rect(0, 0, 10, 10));
    Region b(Rect(5, 5, 15, 15));
    EXPECT_TRUE(a.intersect(b).equals(Region(Rect(5, 5, 10, 10))));
    Region u = a.union_(b);
    EXPECT_TRUE(u.get_bounding_rect().equals(Rect(0, 0, 15, 15)));
    // Regions are held as horizontal bands: y 0-5 covers x 0-10, y 5-10 covers x 0-15 and y 10-15
    // covers x 5-15.
    EXPECT_EQ(u.numRects(), 3);
    Region d = a.subtract(b);
    // What is left is an L: the full band y 0-5 and the left half of y 5-10.
    EXPECT_EQ(d.numRects(), 2);
    EXPECT_TRUE(a.equals(Region(Rect(0, 0, 10, 10)))) << "the operands are unchanged";
    d.translate(rfb::Point(100, -3));
    EXPECT_TRUE(d.get_bounding_rect().equals(Rect(100, -3, 110, 7)));
    Region c;
    c = u;
    EXPECT_TRUE(c.equals(u));
    c.clear();
    EXPECT_EQ(c.numRects(), 0);
}

TEST(Region, CoordinatesBeyondSixteenBitsAreRefused) {
    Region r;
    // Region coordinates are signed 16-bit, -32768 to 32767. Cutting 40000 to that size would turn
    // it negative, so it is refused.
    EXPECT_THROW(r.reset(Rect(0, 0, 40000, 10)), rdr::Exception);
    EXPECT_THROW(r.reset(Rect(-40000, 0, 10, 10)), rdr::Exception);
    r.reset(Rect(32000, 0, 32767, 10));
    // The right edge already stands at 32767, and the move would take it to 32777.
    EXPECT_THROW(r.translate(rfb::Point(10, 0)), rdr::Exception);
    EXPECT_EQ(r.numRects(), 1) << "a refused move leaves the region as it was";
}

TEST(Region, GetRectsOrdersAndCuts) {
    struct Case {
        // Each case lists the boxes, the two order flags, the area limit and the expected text. A
        // limit of 1000 cuts a 100-wide box into strips of 1000 / 100 = 10 rows; a limit of 50 is
        // less than one row and leaves the box whole. False for leftToRight reverses a band, and
        // false for topDown starts with the lowest band.
        std::vector<Rect> boxes;
        bool leftToRight, topDown;
        int areaLimit;
        const char* want;
    } cases[] = {
        {{Rect(0, 0, 100, 50)},
         true,
         true,
         1000,
         "0,0+100x10 0,10+100x10 0,20+100x10 0,30+100x10 0,40+100x10"},
        {{Rect(0, 0, 100, 50)}, true, true, 50, "0,0+100x50"},
        {{Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)}, false, true, 0, "20,0+10x10 0,0+10x10"},
        {{Rect(0, 0, 10, 10), Rect(20, 0, 30, 10), Rect(0, 20, 5, 25)},
         true,
         false,
         0,
         "0,20+5x5 0,0+10x10 20,0+10x10"},
    };
    for (const Case& c : cases) {
        Region r;
        r.setOrderedRects(c.boxes);
        std::vector<Rect> out;
        EXPECT_TRUE(r.get_rects(&out, c.leftToRight, c.topDown, c.areaLimit));
        EXPECT_EQ(rectsText(out), c.want);
    }
    Region none;
    // The list starts with a box in it, to show that an empty region clears the output as well as
    // returning false.
    std::vector<Rect> out{Rect(1, 1, 2, 2)};
    EXPECT_FALSE(none.get_rects(&out));
    EXPECT_TRUE(out.empty());
}

TEST(Region, SetExtentsAndOrderedRectsTakesTheBoxes) {
    // The caller supplies the bounding box along with the boxes, and it has to span both: x 0 to
    // 30, y 0 to 10.
    rfb::ShortRect extents{0, 0, 30, 10};
    rfb::ShortRect boxes[] = {{0, 0, 10, 10}, {20, 0, 30, 10}};
    Region r;
    r.setExtentsAndOrderedRects(&extents, 2, boxes);
    Region want;
    want.setOrderedRects({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)});
    EXPECT_TRUE(r.equals(want));
}

// The bytes of each rectangle of one update, past the update header.
struct Written {
    // Entries follow the flushes, so the LastRect marker that closes the update is an entry too.
    std::vector<std::vector<uint8_t>> rects;
};

// Draws through the callback, writes one update of the whole picture and splits the recorded
// messages into rectangles. Each call has a new SharerStream, so compression state never carries
// from one picture to the next.
Written writeOne(const rfb::PixelFormat& pf, int w, int h, unsigned encoding,
                 const std::function<void(rfb::ManagedPixelBuffer&)>& draw) {
    vnctest::SharerStream s(pf, w, h);
    draw(s.picture);
    s.writeUpdate(encoding);
    Written out;
    // The message is taken by value, because the erase below must not change the recorder's copy.
    for (auto m : s.out.messages) {
        // The first message also carries the update header: type 0, padding 0 and the count
        // 0xFFFF. Dropping those four bytes puts each entry's rectangle header at offset 0.
        // LastRect begins with four zeros and is left alone.
        if (m.size() >= 4 && m[0] == 0 && m[1] == 0 && m[2] == 0xFF && m[3] == 0xFF)
            m.erase(m.begin(), m.begin() + 4);
        out.rects.push_back(m);
    }
    return out;
}

// One byte per pixel, so expected payloads can be written out by hand.
const rfb::PixelFormat k8(8, 8, false, true, 7, 7, 3, 0, 3, 6);
// Four bytes in memory with 24 used bits: Raw sends all four, while Tight below sends three.
const rfb::PixelFormat k32(32, 24, false, true, 255, 255, 255, 16, 8, 0);

void fill(rfb::ManagedPixelBuffer& pb, const Rect& r, uint32_t v) {
    pb.fillRect(r, v);
}

// Twelve bytes of rectangle header (x, y, width, height, encoding) and a 32-bit payload length,
// all big-endian. Payloads therefore start at offset 16, and len counts only what follows.
std::vector<uint8_t> header(int x, int y, int w, int h, uint32_t enc, uint32_t len) {
    return {uint8_t(x >> 8),    uint8_t(x),         uint8_t(y >> 8),   uint8_t(y),
            uint8_t(w >> 8),    uint8_t(w),         uint8_t(h >> 8),   uint8_t(h),
            uint8_t(enc >> 24), uint8_t(enc >> 16), uint8_t(enc >> 8), uint8_t(enc),
            uint8_t(len >> 24), uint8_t(len >> 16), uint8_t(len >> 8), uint8_t(len)};
}

TEST(SharerEncoders, RreFindsTheBlockOrFallsBackToRaw) {
    Written block = writeOne(k8, 16, 16, rfb::encodingRRE, [](rfb::ManagedPixelBuffer& pb) {
        fill(pb, Rect(0, 0, 16, 16), 0xA0);
        fill(pb, Rect(2, 3, 6, 7), 0x0B);
    });
    // The payload is 14 bytes: a count of 4, a background pixel of 1, and one sub-rectangle of 9,
    // its pixel plus four 16-bit numbers.
    std::vector<uint8_t> want = header(0, 0, 16, 16, 2, 4 + 1 + 9);
    for (uint8_t b : {0, 0, 0, 1, 0xA0, 0x0B, 0, 2, 0, 3, 0, 4, 0, 4}) want.push_back(b);
    ASSERT_EQ(block.rects.size(), 2u);  // the rectangle, then LastRect
    EXPECT_EQ(block.rects[0], want);

    // One sub-rectangle would again cost 14 bytes against 3 for the plain pixels, so the encoder
    // sends Raw and the header says encoding 0.
    Written aba = writeOne(k8, 3, 1, rfb::encodingRRE, [](rfb::ManagedPixelBuffer& pb) {
        fill(pb, Rect(0, 0, 3, 1), 1);
        fill(pb, Rect(1, 0, 2, 1), 2);
    });
    std::vector<uint8_t> raw = header(0, 0, 3, 1, 0, 3);
    for (uint8_t b : {1, 2, 1}) raw.push_back(b);
    EXPECT_EQ(aba.rects[0], raw);

    Written distinct = writeOne(k32, 4, 4, rfb::encodingRRE, [](rfb::ManagedPixelBuffer& pb) {
        // The 16 values all differ. RRE would need 4 + 4 + 15 * 12 = 188 bytes, while Raw takes 16
        // * 4 = 64.
        for (int i = 0; i < 16; i++) fill(pb, Rect(i % 4, i / 4, i % 4 + 1, i / 4 + 1), 0x10000u * i + 7);
    });
    // Offset 11 is the low byte of the encoding number.
    EXPECT_EQ(distinct.rects[0][11], 0) << "encoding Raw";
    EXPECT_EQ(distinct.rects[0].size(), 16u + 64u);
}

TEST(SharerEncoders, HextileTilesOfOneAndTwoColours) {
    Written solid = writeOne(k8, 16, 16, rfb::encodingHextile,
                             [](rfb::ManagedPixelBuffer& pb) { fill(pb, Rect(0, 0, 16, 16), 0x33); });
    // A tile of one colour takes two bytes, the mask and the pixel.
    std::vector<uint8_t> want = header(0, 0, 16, 16, 5, 2);
    want.push_back(2);  // background specified
    want.push_back(0x33);
    EXPECT_EQ(solid.rects[0], want);

    // Two colours in equal numbers: the first pixel's is the background.
    Written halves = writeOne(k8, 16, 16, rfb::encodingHextile, [](rfb::ManagedPixelBuffer& pb) {
        fill(pb, Rect(0, 0, 16, 8), 0x44);
        fill(pb, Rect(0, 8, 16, 16), 0x55);
    });
    std::vector<uint8_t> two = header(0, 0, 16, 16, 5, 6);
    // The payload is mask 14, background, foreground and a count of one. 0x08 then places the
    // sub-rectangle at x 0, y 8, and 0xF7 makes it 16 wide and 8 high, each stored less one.
    for (uint8_t b : {2 | 4 | 8, 0x44, 0x55, 1, 0x08, 0xF7}) two.push_back(b);
    EXPECT_EQ(halves.rects[0], two);
}

// Inflates one ZRLE payload (u32 length, zlib bytes) with zlib itself.
std::vector<uint8_t> inflateZrle(const std::vector<uint8_t>& rect) {
    // One mebibyte is far more than these single tiles need; output past it would be cut off.
    std::vector<uint8_t> out(1 << 20);
    z_stream zs{};
    inflateInit(&zs);
    // The zlib bytes start at 20, after the 16-byte header and the payload's own 32-bit length.
    zs.next_in = const_cast<uint8_t*>(rect.data() + 20);
    zs.avail_in = static_cast<uInt>(rect.size() - 20);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // The sharer flushes its stream without ending it, so inflate hands over what has arrived and
    // reports no end of stream. The space left in avail_out tells how much was written.
    inflate(&zs, Z_SYNC_FLUSH);
    out.resize(out.size() - zs.avail_out);
    inflateEnd(&zs);
    return out;
}

TEST(SharerEncoders, ZrleTileChoices) {
    Written solid = writeOne(k8, 64, 64, rfb::encodingZRLE,
                             [](rfb::ManagedPixelBuffer& pb) { fill(pb, Rect(0, 0, 64, 64), 0x21); });
    // Type 1 is a solid tile, followed by its single pixel.
    EXPECT_EQ(inflateZrle(solid.rects[0]), (std::vector<uint8_t>{1, 0x21}));

    // Two runs: plain runs (2 x (1 + 1) bytes) beat palette runs (2 + 4).
    Written halves = writeOne(k8, 64, 64, rfb::encodingZRLE, [](rfb::ManagedPixelBuffer& pb) {
        fill(pb, Rect(0, 0, 64, 32), 1);
        fill(pb, Rect(0, 32, 64, 64), 2);
    });
    std::vector<uint8_t> runs = inflateZrle(halves.rects[0]);
    ASSERT_FALSE(runs.empty());
    // 128 marks plain runs. They carry no palette, so the first run's pixel follows at once.
    EXPECT_EQ(runs[0], 128);
    EXPECT_EQ(runs[1], 1);

    // Alternating pixels: packed 1-bit indices.
    Written alternate = writeOne(k8, 64, 64, rfb::encodingZRLE, [](rfb::ManagedPixelBuffer& pb) {
        for (int x = 0; x < 64; x++) fill(pb, Rect(x, 0, x + 1, 64), x % 2 ? 9 : 8);
    });
    std::vector<uint8_t> packed = inflateZrle(alternate.rects[0]);
    // One type byte, two palette entries, and 64 rows of 64 one-bit indices, which is 8 bytes a
    // row or 512 in all.
    ASSERT_EQ(packed.size(), 1u + 2u + 512u);
    EXPECT_EQ(packed[0], 2);
    // The first pixel, 8, gets index 0 and 9 gets index 1, so a row reads 01010101, or 0x55.
    EXPECT_EQ(packed[3], 0x55);
}

TEST(SharerEncoders, ZlibOutStreamFlushesWholeUnitsOnly) {
    // Declared outside the block so that it outlives the stream writing into it.
    rdr::MemOutStream mem;
    {
        rdr::ZlibOutStream z(&mem, 0, 9);
        z.flush();
        EXPECT_EQ(mem.length(), 0) << "an empty flush writes nothing";
        std::vector<uint8_t> data(40000);
        for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i * 7 / 5);
        z.writeBytes(data.data(), static_cast<int>(data.size()));
        z.flush();
        // length counts the bytes put in, not the compressed ones.
        EXPECT_EQ(z.length(), 40000);
        std::vector<uint8_t> back(data.size());
        z_stream zs{};
        inflateInit(&zs);
        zs.next_in = const_cast<uint8_t*>(mem.data());
        zs.avail_in = static_cast<uInt>(mem.length());
        zs.next_out = back.data();
        zs.avail_out = static_cast<uInt>(back.size());
        // Z_OK and not Z_STREAM_END, because a flush leaves the zlib stream open for further data.
        EXPECT_EQ(inflate(&zs, Z_SYNC_FLUSH), Z_OK);
        EXPECT_EQ(zs.avail_in, 0u) << "a full flush ends on a byte the reader can stop at";
        inflateEnd(&zs);
        EXPECT_EQ(back, data);
    }
    // zlib's compression levels end at 9, so the constructor has to refuse 42.
    EXPECT_THROW(rdr::ZlibOutStream(&mem, 0, 42), rdr::Exception);
}

// Writes one Tight update and counts the rectangles the encoder split it into. With rects given,
// it also appends their positions in sending order.
int tightRects(const rfb::PixelFormat& pf, int w, int h,
               const std::function<void(rfb::ManagedPixelBuffer&)>& d, std::vector<Rect>* rects = nullptr) {
    Written out = writeOne(pf, w, h, rfb::encodingTight, d);
    int n = 0;
    for (const auto& m : out.rects) {
        // Anything shorter can't hold a rectangle header, and the bytes read below would lie past
        // its end.
        if (m.size() < 12) continue;
        // The first byte is widened to unsigned before the shift, because a value of 0x80 or more
        // shifted by 24 doesn't fit a signed int.
        uint32_t enc = (uint32_t(m[8]) << 24) | (m[9] << 16) | (m[10] << 8) | m[11];
        // Skips the closing LastRect marker, which would otherwise add one to every count.
        if (enc != rfb::encodingTight) continue;
        n++;
        if (rects) {
            int x = (m[0] << 8) | m[1], y = (m[2] << 8) | m[3], rw = (m[4] << 8) | m[5],
                rh = (m[6] << 8) | m[7];
            rects->push_back(Rect(x, y, x + rw, y + rh));
        }
    }
    return n;
}

// A colour count of 0 makes each pixel random, but the seed is fixed, so results repeat from run
// to run.
void noise(rfb::ManagedPixelBuffer& pb) {
    vnctest::drawPicture(pb, 0);
}

TEST(SharerEncoders, TightSubdivision) {
    // One colour over 10,000 pixels: one fill rectangle.
    EXPECT_EQ(
        tightRects(k32, 100, 100, [](rfb::ManagedPixelBuffer& pb) { fill(pb, Rect(0, 0, 100, 100), 5); }), 1);
    // 63 x 64 = 4,032 pixels skip the solid-area search: one subrectangle
    // although its left half is solid.
    EXPECT_EQ(tightRects(k32, 63, 64,
                         [](rfb::ManagedPixelBuffer& pb) {
                             // The noise goes down first, since it covers the whole picture and
                             // would wipe out the solid half.
                             noise(pb);
                             fill(pb, Rect(0, 0, 32, 64), 5);
                         }),
              1);
    std::vector<Rect> pieces;
    // A rectangle is at most 2048 pixels wide here, so 3000 splits into 2048 and 952.
    EXPECT_EQ(tightRects(k32, 3000, 10, noise, &pieces), 2);
    EXPECT_EQ(rectsText(pieces), "0,0+2048x10 2048,0+952x10");
}

TEST(SharerEncoders, TightPlainDataBelowTwelveBytesIsNotCompressed) {
    // A 4 x 1 noise subrectangle of 24-bit pixels: 12 bytes, compressed; a
    // 3 x 1 one is 9 bytes and goes out as it is (the colour limit below 2
    // sends both as plain pixels).
    Written eleven = writeOne(k32, 3, 1, rfb::encodingTight, noise);
    // Stops the test before byte 16 is read from a message that is too short.
    ASSERT_GE(eleven.rects[0].size(), 17u);
    EXPECT_EQ(eleven.rects[0][16], 0x00);
    // Header, control byte, then three pixels of three bytes: the unused fourth byte of each pixel
    // is not sent, and no length precedes the data.
    EXPECT_EQ(eleven.rects[0].size(), 16u + 1u + 9u);
    Written twelve = writeOne(k32, 4, 1, rfb::encodingTight, noise);
    EXPECT_EQ(twelve.rects[0][16], 0x00);
    // A compact length below 128 fits one byte. After the 16-byte header come the control byte and
    // this length, then as many zlib bytes as it says.
    const uint8_t compact = twelve.rects[0][17];
    EXPECT_EQ(twelve.rects[0].size(), 16u + 2u + compact) << "a compact length, then zlib bytes";
}

TEST(SharerWriter, MessagesAndTheOpenCountUpdate) {
    vnctest::SharerStream s(k32, 4, 4);
    s.writer.writeBell();
    const char text[] = "hi";
    s.writer.writeServerCutText(text, 2);
    s.writer.writeFramebufferUpdateStart(0xFFFF);
    // The rectangle is the destination and (2, 2) the source corner; the payload is just those two
    // 16-bit numbers.
    s.writer.writeCopyRect(Rect(0, 0, 2, 2), 2, 2);
    s.writer.writeFramebufferUpdateEnd();
    // Bell, cut text, the copy and the end of the update make four. Starting the update sends
    // nothing by itself.
    ASSERT_EQ(s.out.messages.size(), 4u);
    EXPECT_EQ(s.out.messages[0], (std::vector<uint8_t>{2}));
    // Type 3, three bytes of padding and a 32-bit length. Only the two characters passed are sent,
    // without the terminator.
    EXPECT_EQ(s.out.messages[1], (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 2, 'h', 'i'}));
    std::vector<uint8_t> copy = {0, 0, 0xFF, 0xFF};
    for (uint8_t b : header(0, 0, 2, 2, 1, 4)) copy.push_back(b);
    for (uint8_t b : {0, 2, 0, 2}) copy.push_back(b);
    EXPECT_EQ(s.out.messages[2], copy) << "the update header travels with its first rectangle";
    // The count 0xFFFF leaves the number of rectangles open, so the reader needs the empty
    // LastRect rectangle, encoding 0xFFFFFF20, to know where the update ends.
    EXPECT_EQ(s.out.messages[3], (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x20}));
    EXPECT_THROW(s.writer.writeRect(Rect(0, 0, 5, 4), rfb::encodingRaw, &s.picture, nullptr), rdr::Exception);
}

}  // namespace
