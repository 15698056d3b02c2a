// Managed pixel buffers and the cursor: transfers, overlap-safe copies,
// masks, rectangles outside the frame, and cursor cropping.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "appshare/rfb/Cursor.h"
#include "appshare/rfb/PixelBuffer.h"

namespace {

using rfb::Point;
using rfb::Rect;

// Draws into small frames and cursors, then reads single pixels or mask bytes back to see what
// landed where. Number gives pixels values that tell their origin, and At reads them from memory,
// so copies and crops are checked by value. Cursor tests set the mask by hand, since the mask
// decides which pixels count as visible. The frames are 32-bit except for one 16-bit case, which
// looks at the bytes directly.
const rfb::PixelFormat kNative = rfb::nativeRenderFormat();

// Works only for 4-byte pixels in rows without padding: in a frame 4 wide, (2, 2) is pixel 10 and
// starts at byte 40. memcpy avoids reading a uint32_t through a byte pointer.
uint32_t At(rfb::FullFramePixelBuffer& pb, int x, int y) {
    uint32_t v;
    memcpy(&v, pb.data() + (static_cast<size_t>(y) * pb.width() + x) * 4, 4);
    return v;
}

// Each pixel holds its own coordinates.
void Number(rfb::ManagedPixelBuffer& pb) {
    // The value is y * 100 + x, so (3, 2) holds 203. Values stay distinct only up to a width of
    // 100.
    for (int y = 0; y < pb.height(); y++)
        for (int x = 0; x < pb.width(); x++)
            pb.fillRect(Rect(x, y, x + 1, y + 1), static_cast<uint32_t>(y * 100 + x));
}

TEST(PixelBufferTest, FillImageAndGetImage) {
    rfb::ManagedPixelBuffer pb(kNative, 4, 3);
    pb.fillRect(pb.getRect(), 0);
    uint32_t img[4] = {1, 2, 3, 4};
    // Without a stride the source rows are as wide as the rectangle, here 2, so img[3] lands at
    // (2, 2).
    pb.imageRect(Rect(1, 1, 3, 3), img);
    EXPECT_EQ(At(pb, 1, 1), 1u);
    EXPECT_EQ(At(pb, 2, 2), 4u);
    // A source stride of 3 pixels.
    uint32_t strided[6] = {7, 8, 0, 9, 10, 0};
    // Row 1 starts at index 3, hence 9 at (0, 1); the zeros are row padding and must not be drawn.
    pb.imageRect(Rect(0, 0, 2, 2), strided, 3);
    EXPECT_EQ(At(pb, 0, 1), 9u);
    uint32_t out[4];
    pb.getImage(out, Rect(0, 0, 2, 2));
    EXPECT_EQ(out[3], 10u);
    rfb::ManagedPixelBuffer p16(rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0), 2, 1);
    p16.fillRect(p16.getRect(), 0xABCD);
    // Little-endian pixels lie as CD AB CD AB. Byte 0 is the low byte of the first pixel and byte
    // 3 the high byte of the second, so both pixels are checked.
    EXPECT_EQ(p16.data()[0] | (p16.data()[3] << 8), 0xABCD);
}

TEST(PixelBufferTest, CopyRectIsSafeForOverlapBothWays) {
    // Moving down, a copy from the top row on would overwrite source rows before reading them;
    // moving up, a copy from the bottom would. Both directions are needed to catch a fixed order.
    for (int dy : {-1, 1}) {
        SCOPED_TRACE(dy);
        rfb::ManagedPixelBuffer pb(kNative, 6, 6);
        Number(pb);
        // The rectangle moves by (1, dy) onto itself.
        Rect dest(1, dy > 0 ? 1 : 0, 5, dy > 0 ? 6 : 5);
        // The point is the offset from source to destination. With dy = 1, pixel (3, 2) takes the
        // value of (2, 1), which is 102.
        pb.copyRect(dest, Point(1, dy));
        for (int y = dest.tl.y; y < dest.br.y; y++)
            for (int x = dest.tl.x; x < dest.br.x; x++)
                EXPECT_EQ(At(pb, x, y), static_cast<uint32_t>((y - dy) * 100 + x - 1)) << x << "," << y;
    }
}

TEST(PixelBufferTest, RefusesRectanglesOutsideTheFrame) {
    rfb::ManagedPixelBuffer pb(kNative, 4, 4);
    Number(pb);
    uint32_t img[4] = {9, 9, 9, 9};
    // The rectangle is refused whole, not clipped: (3, 3) lies inside the frame and still keeps
    // 303.
    pb.imageRect(Rect(3, 3, 5, 5), img);
    pb.fillRect(Rect(0, -1, 1, 1), 9);
    // Here the destination fits, but the source spans x 3 to 5 in a frame 4 wide.
    pb.copyRect(Rect(0, 0, 2, 2), Point(-3, 0));
    Rect empty(2, 2, 2, 3);
    pb.fillRect(empty, 9);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(At(pb, x, y), static_cast<uint32_t>(y * 100 + x));
}

TEST(PixelBufferTest, MaskRectCopiesOnlySetBitsAndClips) {
    rfb::ManagedPixelBuffer pb(kNative, 10, 2);
    pb.fillRect(pb.getRect(), 0);
    // All source pixels are 5, so the result depends on the mask alone.
    std::vector<uint32_t> src(10 * 2, 5);
    // Rows of 2 mask bytes: bit 7 of byte 0 is pixel 0, bit 7 of byte 1 is pixel 8.
    uint8_t mask[4] = {0x80, 0x80, 0x01, 0x40};
    pb.maskRect(Rect(0, 0, 10, 2), src.data(), mask);
    EXPECT_EQ(At(pb, 0, 0), 5u);
    EXPECT_EQ(At(pb, 1, 0), 0u);
    EXPECT_EQ(At(pb, 8, 0), 5u);
    EXPECT_EQ(At(pb, 7, 1), 5u);
    EXPECT_EQ(At(pb, 9, 1), 5u);
    // Partly outside: only the inside is drawn.
    pb.maskRect(Rect(8, 1, 18, 3), 7u, mask);
    // Mask bits count from the rectangle's corner, so the first bit belongs to (8, 1).
    EXPECT_EQ(At(pb, 8, 1), 7u);
}

TEST(CursorTest, CropKeepsTheVisibleBoxAndMovesTheHotSpot) {
    rfb::Cursor c;
    c.setPF(kNative);
    c.setSize(32, 32);
    memset(c.mask, 0, c.maskLen());
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) c.fillRect(Rect(x, y, x + 1, y + 1), static_cast<uint32_t>(y * 100 + x));
    // Mask bits in rows 4-9, columns 2-5.
    for (int y = 4; y <= 9; y++) c.mask[y * 4] = 0x3C;
    c.hotspot = Point(3, 5);
    // The visible box starts at (2, 4), so the hot spot moves from (3, 5) to (1, 1), pixel 402
    // comes first, and mask byte 0x3C shifts left by two to 0xF0.
    c.crop();
    EXPECT_EQ(c.width(), 4);
    EXPECT_EQ(c.height(), 6);
    EXPECT_EQ(c.hotspot.x, 1);
    EXPECT_EQ(c.hotspot.y, 1);
    EXPECT_EQ(At(c, 0, 0), 402u);
    EXPECT_EQ(c.mask[0], 0xF0);
}

TEST(CursorTest, AnEmptyMaskCropsToThePixelUnderTheHotSpot) {
    rfb::Cursor c;
    c.setPF(kNative);
    c.setSize(8, 8);
    memset(c.mask, 0, c.maskLen());
    c.fillRect(c.getRect(), 1);
    c.hotspot = Point(6, 2);
    // With nothing visible the cursor still keeps one pixel instead of becoming empty, and the hot
    // spot moves onto it.
    c.crop();
    EXPECT_EQ(c.width(), 1);
    EXPECT_EQ(c.height(), 1);
    EXPECT_EQ(c.hotspot.x, 0);
}

TEST(CursorTest, BitmapOfTwoValuesOnly) {
    rfb::Cursor c;
    c.setPF(kNative);
    c.setSize(3, 1);
    c.mask[0] = 0xE0;
    uint32_t px[3] = {4, 9, 4};
    c.imageRect(c.getRect(), px);
    uint32_t p0, p1;
    // The caller owns the returned array. The first value met becomes p0 and a set bit means p1:
    // 4, 9, 4 gives bits 010, or 0x40.
    std::unique_ptr<uint8_t[]> bits(c.getBitmap(&p0, &p1));
    ASSERT_TRUE(bits);
    EXPECT_EQ(p0, 4u);
    EXPECT_EQ(p1, 9u);
    EXPECT_EQ(bits[0], 0x40);
    px[2] = 5;
    c.imageRect(c.getRect(), px);
    // 5 is a third value, which two-value bits can't express, so the result is null.
    EXPECT_EQ(c.getBitmap(&p0, &p1), nullptr);
}

TEST(CursorTest, OutlineSurroundsTheVisiblePixels) {
    rfb::Cursor c;
    c.setPF(kNative);
    c.setSize(8, 3);
    memset(c.mask, 0, c.maskLen());
    c.mask[1] = 0x10;  // pixel (3, 1)
    c.fillRect(c.getRect(), 2);
    // Only the four direct neighbours of (3, 1) join the mask: 0x38 is columns 2 to 4, while the
    // rows above and below gain column 3 alone. The original pixel keeps its colour.
    c.drawOutline(7);
    EXPECT_EQ(c.mask[0], 0x10);
    EXPECT_EQ(c.mask[1], 0x38);
    EXPECT_EQ(c.mask[2], 0x10);
    EXPECT_EQ(At(c, 3, 1), 2u);
    EXPECT_EQ(At(c, 2, 1), 7u);
}

}  // namespace
