// The viewer's frame buffer: its life from an empty buffer to the native
// format, translation from the server's formats, sizes, and colour-map
// servers drawn through their palette.
#include "appshare/WVncMP/viewwindow/PixelBufferMac.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "appshare/rdr/Exception.h"

namespace {

const rfb::PixelFormat kNative = rfb::nativeRenderFormat();
const rfb::PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const rfb::PixelFormat kBgr32(32, 24, false, true, 255, 255, 255, 0, 8, 16);

uint32_t At(PixelBufferMac& pb, int x, int y) {
    uint32_t v;
    memcpy(&v, pb.data() + (static_cast<size_t>(y) * pb.width() + x) * 4, 4);
    return v;
}

// Created, sized, told the server's format, then rendering starts.
void Start(PixelBufferMac& pb, const rfb::PixelFormat& server, int w, int h) {
    pb.setSize(w, h);
    pb.setPFIn(server);
    pb.setPF(server, kNative);
}

TEST(PixelBufferMacTest, DrawsNothingBeforeRenderingStarts) {
    PixelBufferMac pb;
    pb.setSize(4, 4);
    pb.setPFIn(kRgb565);
    EXPECT_EQ(pb.frameLength(), 0);
    uint16_t px[16] = {};
    pb.imageRect(rfb::Rect(0, 0, 4, 4), px);
    pb.fillRect(rfb::Rect(0, 0, 4, 4), 0xFFFF);
    pb.copyRect(rfb::Rect(0, 0, 2, 2), rfb::Point(1, 1));
    pb.setPF(kRgb565, kNative);
    EXPECT_EQ(pb.frameLength(), 64);
    EXPECT_EQ(At(pb, 0, 0), 0u);
}

TEST(PixelBufferMacTest, TranslatesServerFormatsIntoTheNativeOne) {
    struct Case {
        const char* name;
        rfb::PixelFormat server;
        std::vector<uint8_t> pixel;  // one server pixel as it lies in memory
        uint32_t native;
    };
    const Case cases[] = {
        {"white 5-6-5", kRgb565, {0xFF, 0xFF}, 0xFFFFFFu},
        {"red 5-6-5", kRgb565, {0x00, 0xF8}, 0xFF0000u},
        {"blue-first 32-bit", kBgr32, {0x12, 0x34, 0x56, 0x00}, 0x123456u},
        {"bgr233 green", rfb::PixelFormat(), {0x38}, 0x00FF00u},
        {"native copied as it is", kNative, {0x11, 0x22, 0x33, 0x44}, 0x44332211u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBufferMac pb;
        Start(pb, c.server, 2, 1);
        EXPECT_EQ(pb.translating(), c.server.bpp != 32 || c.server.redShift != 16);
        pb.imageRect(rfb::Rect(0, 0, 1, 1), c.pixel.data());
        EXPECT_EQ(At(pb, 0, 0), c.native);
        uint32_t value = 0;
        memcpy(&value, c.pixel.data(), c.pixel.size());
        pb.fillRect(rfb::Rect(1, 0, 2, 1), value);
        EXPECT_EQ(At(pb, 1, 0), c.native);
    }
}

TEST(PixelBufferMacTest, SizeChangesKeepTheTopLeftPixels) {
    PixelBufferMac pb;
    Start(pb, kNative, 100, 50);
    pb.fillRect(rfb::Rect(0, 0, 100, 50), 0xABCDEF);
    pb.setSize(120, 40);
    EXPECT_EQ(At(pb, 99, 39), 0xABCDEFu);
    EXPECT_EQ(At(pb, 100, 0), 0u);
    EXPECT_EQ(At(pb, 119, 39), 0u);
    // 0 keeps the size and clears the frame.
    pb.setSize(0, 0);
    EXPECT_EQ(pb.width(), 120);
    EXPECT_EQ(At(pb, 0, 0), 0u);
}

TEST(PixelBufferMacTest, RefusesRectanglesOutsideTheFrame) {
    PixelBufferMac pb;
    Start(pb, kNative, 8, 8);
    pb.fillRect(rfb::Rect(0, 0, 8, 8), 1);
    uint32_t px[4] = {9, 9, 9, 9};
    pb.imageRect(rfb::Rect(7, 7, 9, 9), px);
    pb.fillRect(rfb::Rect(-1, 0, 2, 2), 5);
    pb.copyRect(rfb::Rect(0, 0, 4, 4), rfb::Point(-6, 0));  // source at 6..10
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) EXPECT_EQ(At(pb, x, y), 1u) << x << "," << y;
    pb.copyRect(rfb::Rect(1, 1, 3, 3), rfb::Point(1, 1));
    EXPECT_EQ(At(pb, 1, 1), 1u);
}

TEST(PixelBufferMacTest, ColourMapServersAreDrawnThroughThePalette) {
    rfb::PixelFormat cm(8, 8, false, false, 0, 0, 0, 0, 0, 0);
    PixelBufferMac pb;
    Start(pb, cm, 2, 1);
    pb.setColour(5, 0xFFFF, 0x8000, 0);
    pb.setColour(300, 1, 1, 1);  // ignored
    pb.refreshPalette();
    uint8_t idx[2] = {5, 0};
    pb.imageRect(rfb::Rect(0, 0, 2, 1), idx);
    EXPECT_EQ(At(pb, 0, 0), 0xFF8000u);
    EXPECT_EQ(At(pb, 1, 0), 0u);
    // A later palette change reaches later rectangles.
    pb.setColour(5, 0, 0, 0xFFFF);
    pb.refreshPalette();
    pb.imageRect(rfb::Rect(0, 0, 2, 1), idx);
    EXPECT_EQ(At(pb, 0, 0), 0x0000FFu);
}

TEST(PixelBufferMacTest, RefusesFormatsItCannotTranslate) {
    struct Case {
        const char* name;
        rfb::PixelFormat pf;
        const char* error;
    };
    const Case cases[] = {
        {"maximum 0", rfb::PixelFormat(16, 16, false, true, 0, 63, 31, 11, 5, 0),
         "Invalid pixel format: colour maximum not of the form 2^n - 1"},
        {"12 bits per pixel", rfb::PixelFormat(12, 12, false, true, 15, 15, 15, 8, 4, 0),
         "Invalid pixel format: bits per pixel not 8, 16 or 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBufferMac pb;
        pb.setSize(2, 2);
        pb.setPF(kNative, kNative);
        try {
            pb.setPFIn(c.pf);
            ADD_FAILURE() << "no exception";
        } catch (const rdr::Exception& e) {
            EXPECT_STREQ(e.str(), c.error);
        }
    }
    // An output of 8 bits changes nothing.
    PixelBufferMac pb;
    pb.setSize(2, 2);
    pb.setPF(kRgb565, rfb::PixelFormat());
    EXPECT_EQ(pb.frameLength(), 0);
}

// Servers of the other byte order are drawn in their true colours.
TEST(PixelBufferMacTest, TranslatesFormatsOfTheOtherByteOrder) {
    struct Case {
        const char* name;
        rfb::PixelFormat pf;
        std::vector<uint8_t> pixel;  // as the server stores it
        uint32_t shown;
    } cases[] = {
        {"16-bit big-endian rgb565",
         rfb::PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0),
         {0xF8, 0x00},
         0xFF0000u},
        {"16-bit big-endian green",
         rfb::PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0),
         {0x07, 0xE0},
         0x00FF00u},
        {"32-bit big-endian rgb888",
         rfb::PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0),
         {0x00, 0x12, 0x34, 0x56},
         0x123456u},
        {"32-bit big-endian bgr888",
         rfb::PixelFormat(32, 24, true, true, 255, 255, 255, 0, 8, 16),
         {0x00, 0x12, 0x34, 0x56},
         0x563412u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBufferMac pb;
        Start(pb, c.pf, 2, 1);
        pb.imageRect(rfb::Rect(1, 0, 2, 1), c.pixel.data());
        EXPECT_EQ(At(pb, 1, 0) & 0xFFFFFF, c.shown);
        uint32_t fill = 0;
        memcpy(&fill, c.pixel.data(), c.pixel.size());
        pb.fillRect(rfb::Rect(0, 0, 1, 1), fill);
        EXPECT_EQ(At(pb, 0, 0) & 0xFFFFFF, c.shown);
    }
}

TEST(PixelBufferMacTest, MaskedDrawingTranslatesOnlyTheVisiblePixels) {
    PixelBufferMac pb;
    Start(pb, kRgb565, 8, 1);
    uint16_t px[8];
    for (uint16_t& p : px) p = 0xF800;
    uint8_t mask[1] = {0xA0};  // pixels 0 and 2
    pb.maskRect(rfb::Rect(0, 0, 8, 1), px, mask);
    EXPECT_EQ(At(pb, 0, 0), 0xFF0000u);
    EXPECT_EQ(At(pb, 1, 0), 0u);
    EXPECT_EQ(At(pb, 2, 0), 0xFF0000u);
    pb.maskRect(rfb::Rect(0, 0, 8, 1), 0x001F, mask);
    EXPECT_EQ(At(pb, 2, 0), 0x0000FFu);
}

}  // namespace
