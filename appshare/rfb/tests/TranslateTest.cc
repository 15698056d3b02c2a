// Translation tables: the scaled entries, byte-swapped outputs, colour maps
// through their palette, and the formats the builders refuse.
#include "appshare/rfb/Translate.h"

#include <gtest/gtest.h>

#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/ColourMap.h"
#include "appshare/rfb/PixelFormat.h"

namespace {

using rfb::PixelFormat;

const PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const PixelFormat kNative = rfb::nativeRenderFormat();

template <class T>
T Entry(const rdr::U8* table, int i) {
    return reinterpret_cast<const T*>(table)[i];
}

TEST(TranslateTest, SimpleTableScales565To888) {
    rdr::U8* table = nullptr;
    rfb::initSimpleTCtoTC32(&table, kRgb565, kNative);
    EXPECT_EQ(Entry<rdr::U32>(table, 0xFFFF), 0xFFFFFFu);
    EXPECT_EQ(Entry<rdr::U32>(table, 0), 0u);
    // Red component 1 scales to (1 * 255 + 15) / 31 = 8.
    EXPECT_EQ(Entry<rdr::U32>(table, 1 << 11), 8u << 16);
    uint16_t in[3] = {0xFFFF, 0x07E0, 0x001F};
    uint32_t out[3];
    rfb::transSimple16to32(table, kRgb565, in, 3, kNative, out, 3, 3, 1);
    EXPECT_EQ(out[0], 0xFFFFFFu);
    EXPECT_EQ(out[1], 0x00FF00u);
    EXPECT_EQ(out[2], 0x0000FFu);
    delete[] table;
}

TEST(TranslateTest, RgbTablesScale888To565) {
    rdr::U8* table = nullptr;
    rfb::initRGBTCtoTC16(&table, kNative, kRgb565);
    // Parts of 256 entries each: red, green, blue.
    EXPECT_EQ(Entry<rdr::U16>(table, 255), 31u << 11);
    // Entry 4: (4 * 31 + 127) / 255 = 0.
    EXPECT_EQ(Entry<rdr::U16>(table, 4), 0u);
    EXPECT_EQ(Entry<rdr::U16>(table, 256 + 255), 63u << 5);
    uint32_t in[2] = {0x00FF00FF, 0x00808080};
    uint16_t out[2];
    rfb::transRGB32to16(table, kNative, in, 2, kRgb565, out, 2, 2, 1);
    EXPECT_EQ(out[0], 0xF81Fu);
    EXPECT_EQ(out[1], (16u << 11) | (32u << 5) | 16u);
    delete[] table;
}

TEST(TranslateTest, OutputsInTheOtherByteOrderHoldSwappedEntries) {
    PixelFormat be565 = kRgb565;
    be565.bigEndian = true;
    rdr::U8* table = nullptr;
    rfb::initSimpleTCtoTC16(&table, PixelFormat(), be565);
    // bgr233 red 7 is red 31 of 5-6-5: 0xF800, stored big-endian.
    EXPECT_EQ(Entry<rdr::U16>(table, 7), 0x00F8u);
    delete[] table;
}

TEST(TranslateTest, StridesSkipTheRestOfEachRow) {
    rdr::U8* table = nullptr;
    rfb::initSimpleTCtoTC32(&table, PixelFormat(), kNative);
    uint8_t in[2][3] = {{7, 0, 99}, {0x38, 0xC0, 99}};
    uint32_t out[2][4] = {};
    rfb::transSimple8to32(table, PixelFormat(), in, 3, kNative, out, 4, 2, 2);
    EXPECT_EQ(out[0][0], 0xFF0000u);
    EXPECT_EQ(out[1][0], 0x00FF00u);
    EXPECT_EQ(out[1][1], 0x0000FFu);
    EXPECT_EQ(out[0][2], 0u);
    delete[] table;
}

struct Palette : rfb::ColourMap {
    void lookup(int i, int* r, int* g, int* b) override {
        *r = i == 1 ? 65535 : 0;
        *g = 0;
        *b = i == 2 ? 65535 : 0;
    }
};

TEST(TranslateTest, ColourMapsGoThroughTheirPalette) {
    Palette palette;
    rdr::U8* table = nullptr;
    rfb::initSimpleCMtoTC32(&table, PixelFormat(8, 8, false, false), &palette, kNative);
    EXPECT_EQ(Entry<rdr::U32>(table, 1), 0xFF0000u);
    EXPECT_EQ(Entry<rdr::U32>(table, 2), 0x0000FFu);
    EXPECT_EQ(Entry<rdr::U32>(table, 3), 0u);
    delete[] table;
}

TEST(TranslateTest, BuildersRefuseFormatsTheyCannotTranslate) {
    PixelFormat be = kRgb565;
    be.bigEndian = true;
    PixelFormat noRed = kRgb565;
    noRed.redMax = 0;
    struct Case {
        const char* name;
        PixelFormat in;
    };
    for (const Case& c : {Case{"16-bit big-endian input", be}, Case{"maximum 0", noRed},
                          Case{"colour map as true colour", PixelFormat(8, 8, false, false)}}) {
        SCOPED_TRACE(c.name);
        rdr::U8* table = nullptr;
        EXPECT_THROW(rfb::initSimpleTCtoTC32(&table, c.in, kNative), rdr::Exception);
        EXPECT_EQ(table, nullptr);
    }
}

}  // namespace
