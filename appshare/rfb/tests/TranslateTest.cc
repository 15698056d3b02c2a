// Translation tables: the scaled entries, byte-swapped outputs, colour maps
// through their palette, the colour-cube tables at each output width (every
// expected level worked out by hand from the scaling rules), and what the
// builders refuse.
#include "appshare/rfb/Translate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/ColourCube.h"
#include "appshare/rfb/ColourMap.h"
#include "appshare/rfb/PixelFormat.h"

namespace {

using rfb::PixelFormat;

const PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);
const PixelFormat kNative = rfb::nativeRenderFormat();

// The index counts entries, not bytes, so T must have the width the table was built with.
template <class T>
T Entry(const rdr::U8* table, int i) {
    return reinterpret_cast<const T*>(table)[i];
}

TEST(TranslateTest, SimpleTableScales565To888) {
    rdr::U8* table = nullptr;
    // A simple table is indexed by the whole input pixel, so this one covers the 65536 values of
    // 16 bits. The builder allocates it and the caller releases it with delete[].
    rfb::initSimpleTCtoTC32(&table, kRgb565, kNative);
    EXPECT_EQ(Entry<rdr::U32>(table, 0xFFFF), 0xFFFFFFu);
    EXPECT_EQ(Entry<rdr::U32>(table, 0), 0u);
    // Red component 1 scales to (1 * 255 + 15) / 31 = 8.
    EXPECT_EQ(Entry<rdr::U32>(table, 1 << 11), 8u << 16);
    uint16_t in[3] = {0xFFFF, 0x07E0, 0x001F};
    uint32_t out[3];
    // Strides are counted in pixels, input and output separately, followed by the width and
    // height: here one row of three.
    rfb::transSimple16to32(table, kRgb565, in, 3, kNative, out, 3, 3, 1);
    EXPECT_EQ(out[0], 0xFFFFFFu);
    EXPECT_EQ(out[1], 0x00FF00u);
    EXPECT_EQ(out[2], 0x0000FFu);
    delete[] table;
}

TEST(TranslateTest, RgbTablesScale888To565) {
    rdr::U8* table = nullptr;
    // unused
    rfb::initRGBTCtoTC16(&table, kNative, kRgb565);
    // Parts of 256 entries each: red, green, blue.
    EXPECT_EQ(Entry<rdr::U16>(table, 255), 31u << 11);
    // Entry 4: (4 * 31 + 127) / 255 = 0.
    EXPECT_EQ(Entry<rdr::U16>(table, 4), 0u);
    // Green starts after red's 256 entries. Its entries are already shifted into place, so a
    // translator only has to add the three parts.
    EXPECT_EQ(Entry<rdr::U16>(table, 256 + 255), 63u << 5);
    // The grey rounds differently per component: 128 gives (128 * 31 + 127) / 255 = 16 for red and
    // blue, and (128 * 63 + 127) / 255 = 32 for green.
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
    // A default PixelFormat is the 8-bit bgr233, with red in the lowest three bits.
    rfb::initSimpleTCtoTC16(&table, PixelFormat(), be565);
    // bgr233 red 7 is red 31 of 5-6-5: 0xF800, stored big-endian.
    EXPECT_EQ(Entry<rdr::U16>(table, 7), 0x00F8u);
    delete[] table;
}

TEST(TranslateTest, StridesSkipTheRestOfEachRow) {
    rdr::U8* table = nullptr;
    rfb::initSimpleTCtoTC32(&table, PixelFormat(), kNative);
    // The 99s are padding that must not be translated. 0x38 is full green (7 << 3) and 0xC0 full
    // blue (3 << 6).
    uint8_t in[2][3] = {{7, 0, 99}, {0x38, 0xC0, 99}};
    uint32_t out[2][4] = {};
    rfb::transSimple8to32(table, PixelFormat(), in, 3, kNative, out, 4, 2, 2);
    EXPECT_EQ(out[0][0], 0xFF0000u);
    EXPECT_EQ(out[1][0], 0x00FF00u);
    EXPECT_EQ(out[1][1], 0x0000FFu);
    // The output stride is 4 for a width of 2, so the columns past the width keep their initial 0.
    EXPECT_EQ(out[0][2], 0u);
    delete[] table;
}

// Intensities run to 65535 whatever the output format. Index 1 is red, index 2 is blue, and the
// others are black.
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
    // The fourth argument marks the format as not true colour, so pixel values are palette indexes
    // and the builder asks lookup for their colours.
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
    // Scaling divides by the input maximum, so a maximum of 0 has to be refused before any entry
    // is computed.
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
        // A refused build leaves the pointer null, so the caller has nothing to release.
        EXPECT_EQ(table, nullptr);
    }
}

// ---------------------------------------------------------------- cubes

// Each output width with its cube builders and translators.
struct CubeDepth {
    // Width of the table's entries and of the output pixels. The functions in a row of kCubeDepths
    // must agree with it, because EntryOf and TranslateOne read the results at this width.
    int bits;
    void (*simpleTC)(rdr::U8**, const PixelFormat&, const rfb::ColourCube&);
    void (*simpleCM)(rdr::U8**, const PixelFormat&, rfb::ColourMap*, const rfb::ColourCube&);
    void (*rgb)(rdr::U8**, const PixelFormat&, const rfb::ColourCube&);
    // The number in each name is the input width. The simple translators look up the whole pixel,
    // the rgb ones its three components.
    rfb::TransFn simple8, simple16, rgb16, rgb32;
};

const CubeDepth kCubeDepths[] = {
    {8, rfb::initSimpleTCtoCube8, rfb::initSimpleCMtoCube8, rfb::initRGBTCtoCube8, rfb::transSimple8to8,
     rfb::transSimple16to8, rfb::transRGBCube16to8, rfb::transRGBCube32to8},
    {16, rfb::initSimpleTCtoCube16, rfb::initSimpleCMtoCube16, rfb::initRGBTCtoCube16, rfb::transSimple8to16,
     rfb::transSimple16to16, rfb::transRGBCube16to16, rfb::transRGBCube32to16},
    {32, rfb::initSimpleTCtoCube32, rfb::initSimpleCMtoCube32, rfb::initRGBTCtoCube32, rfb::transSimple8to32,
     rfb::transSimple16to32, rfb::transRGBCube16to32, rfb::transRGBCube32to32},
};

// A pixel per cube entry that only its entry has, at each width.
rdr::U32 CubePixel(int bits, int index) {
    // The offsets keep a pixel from equalling its own index or 0, so a table that stored the
    // index, or left an entry unset, would be caught. At 8 bits there is room up to index 239 (16
    // + 239 = 255), enough for the 216 entries of a 6 x 6 x 6 cube.
    switch (bits) {
        case 8:
            return 16u + static_cast<rdr::U32>(index);
        case 16:
            return 0x1000u + 3u * static_cast<rdr::U32>(index);
        default:
            return 0x01000000u + 0x010101u * static_cast<rdr::U32>(index);
    }
}

rfb::ColourCube MakeCube(int nr, int ng, int nb, int bits) {
    rfb::ColourCube cube(nr, ng, nb);
    // Blue varies fastest: entry (r, g, b) has index (r * ng + g) * nb + b. For 6 x 6 x 6 that is
    // 36r + 6g + b, for 2 x 3 x 4 it is 12r + 4g + b.
    for (int r = 0; r < nr; r++)
        for (int g = 0; g < ng; g++)
            for (int b = 0; b < nb; b++) cube.set(r, g, b, CubePixel(bits, (r * ng + g) * nb + b));
    return cube;
}

// Widens the entry to 32 bits so that the tests can compare the three widths with the same
// expected value.
rdr::U32 EntryOf(const rdr::U8* table, int bits, int i) {
    switch (bits) {
        case 8:
            return Entry<rdr::U8>(table, i);
        case 16:
            return Entry<rdr::U16>(table, i);
        default:
            return Entry<rdr::U32>(table, i);
    }
}

// One pixel through a translator, at the input and output widths given.
rdr::U32 TranslateOne(rfb::TransFn fn, const rdr::U8* table, const PixelFormat& in, rdr::U32 pixel,
                      int outBits) {
    rdr::U8 src[4] = {}, dst[4] = {};
    // Copies the low bytes of the pixel, which come first in memory on a little-endian machine.
    memcpy(src, &pixel, static_cast<size_t>(in.bpp / 8));
    // kNative is passed as the output format at each width. The translator chosen decides how many
    // bytes are written, so outBits must match it.
    fn(const_cast<rdr::U8*>(table), in, src, 1, kNative, dst, 1, 1, 1);
    rdr::U32 out = 0;
    // The upper bytes of out stay 0, so an 8- or 16-bit result compares directly with CubePixel.
    memcpy(&out, dst, static_cast<size_t>(outBits / 8));
    return out;
}

// An input pixel and the cube entry it must land on. The index is written out and not computed, so
// an error in the scaling cannot hide by being repeated here.
struct LevelCase {
    rdr::U32 pixel;
    int index;  // the cube entry, worked out by hand
    const char* why;
};

// 5-6-5 into a 6 x 6 x 6 cube (multipliers 36, 6, 1): red and blue levels
// are (c * 5 + 15) / 31, green ones (c * 5 + 31) / 63.
const LevelCase k565In666[] = {
    {0xFFFF, 215, "all at their maximum: levels 5, 5, 5"},
    {0x0000, 0, "black"},
    {3u << 11, 0, "red 3: 30 / 31 = 0"},
    {4u << 11, 36, "red 4: 35 / 31 = 1"},
    {6u << 5, 0, "green 6: 61 / 63 = 0"},
    {7u << 5, 6, "green 7: 66 / 63 = 1"},
    {32u << 5, 18, "green 32: 191 / 63 = 3"},
    {16u, 3, "blue 16: 95 / 31 = 3"},
    {(16u << 11) | (6u << 5) | 28u, 113, "red 16 -> 3, green 6 -> 0, blue 28: 155 / 31 = 5"},
};

// bgr233 (red 3 bits at 0, green 3 bits at 3, blue 2 bits at 6) into the
// same cube: red and green levels (c * 5 + 3) / 7, blue (c * 5 + 1) / 3.
const LevelCase k233In666[] = {
    {0xFF, 215, "all at their maximum"}, {0x01, 36, "red 1: 8 / 7 = 1"},  {0x08, 6, "green 1: 8 / 7 = 1"},
    {0x40, 2, "blue 1: 6 / 3 = 2"},      {0x80, 3, "blue 2: 11 / 3 = 3"}, {0x06, 144, "red 6: 33 / 7 = 4"},
};

TEST(ColourCubeTest, SimpleTablesPickTheNearestLevelsAtEachWidth) {
    for (const CubeDepth& d : kCubeDepths) {
        SCOPED_TRACE(d.bits);
        // The cube is built anew for each width because its pixels have to fit the output.
        const rfb::ColourCube cube = MakeCube(6, 6, 6, d.bits);
        // Ties an input format to the translator of that input width and to the cases written for
        // its component sizes.
        struct Input {
            PixelFormat pf;
            rfb::TransFn trans;
            const LevelCase* cases;
            size_t count;
        };
        for (const Input& in : {Input{kRgb565, d.simple16, k565In666, std::size(k565In666)},
                                Input{PixelFormat(), d.simple8, k233In666, std::size(k233In666)}}) {
            rdr::U8* table = nullptr;
            d.simpleTC(&table, in.pf, cube);
            ASSERT_NE(table, nullptr);
            for (size_t i = 0; i < in.count; i++) {
                const LevelCase& c = in.cases[i];
                SCOPED_TRACE(c.why);
                EXPECT_EQ(EntryOf(table, d.bits, static_cast<int>(c.pixel)), CubePixel(d.bits, c.index));
                // The line before reads the table directly. This one goes through the translator,
                // which must index it in the same way. For red 16, green 6, blue 28 both give the
                // pixel of entry 3 * 36 + 0 * 6 + 5 = 113.
                EXPECT_EQ(TranslateOne(in.trans, table, in.pf, c.pixel, d.bits), CubePixel(d.bits, c.index));
            }
            delete[] table;
        }
    }
}

// Intensities of 16 bits: levels (v * 5 + 32767) / 65535, values outside 0
// to 65535 taken as the nearest end.
struct CubePalette : rfb::ColourMap {
    // The values lie on both sides of a rounding step: 6554 is the lowest intensity that reaches
    // level 1, and 6553 is still level 0.
    void lookup(int i, int* r, int* g, int* b) override {
        switch (i) {
            case 1:  // 5, 3 (196,607 / 65,535), 1 (65,537 / 65,535)
                *r = 65535, *g = 32768, *b = 6554;
                return;
            case 2:  // 0 (65,532 / 65,535), 5, 0
                *r = 6553, *g = 65535, *b = 0;
                return;
            case 3:  // out of range: 5, 0; then 3
                *r = 70000, *g = -5, *b = 32768;
                return;
            default:
                *r = *g = *b = 0;
        }
    }
};

TEST(ColourCubeTest, ColourMapsGoToTheCubeThroughTheirPalette) {
    CubePalette palette;
    const PixelFormat mapped(8, 8, false, false);
    for (const CubeDepth& d : kCubeDepths) {
        SCOPED_TRACE(d.bits);
        const rfb::ColourCube cube = MakeCube(6, 6, 6, d.bits);
        rdr::U8* table = nullptr;
        d.simpleCM(&table, mapped, &palette, cube);
        ASSERT_NE(table, nullptr);
        // Entry 5 * 36 + 3 * 6 + 1 = 199.
        EXPECT_EQ(EntryOf(table, d.bits, 1), CubePixel(d.bits, 5 * 36 + 3 * 6 + 1));
        EXPECT_EQ(EntryOf(table, d.bits, 2), CubePixel(d.bits, 0 + 5 * 6 + 0));
        // 70000 counts as 65535 and -5 as 0, so the index stays inside the cube: 180 + 0 + 3 =
        // 183.
        EXPECT_EQ(EntryOf(table, d.bits, 3), CubePixel(d.bits, 5 * 36 + 0 + 3));
        // Black is cube entry 0, whose pixel is not 0 (16 at 8 bits), so this also shows that the
        // entry was written.
        EXPECT_EQ(EntryOf(table, d.bits, 200), CubePixel(d.bits, 0));
        delete[] table;
    }
}

// 2 x 3 x 4 levels, so each component has its own multiplier (12, 4, 1)
// and level count.
struct RgbCubeCase {
    // Laid out in the input format of the list it stands in, 8-8-8 or 5-6-5.
    rdr::U32 pixel;
    int index;
    const char* why;
};

// 8-8-8 (shifts 16, 8, 0): red levels (c + 127) / 255, green
// (2c + 127) / 255, blue (3c + 127) / 255.
const RgbCubeCase k888In234[] = {
    {0x00FFFFFF, 23, "all at their maximum: 12 + 8 + 3"},
    {0x007F3F2A, 0, "red 127, green 63, blue 42: each just below its first level"},
    {0x00804043, 17, "red 128 -> 1 (12), green 64 -> 1 (4), blue 67: 328 / 255 = 1"},
    {0x00007FD4, 6, "green 127: 381 / 255 = 1 (4), blue 212: 763 / 255 = 2"},
    {0x0000C0D5, 11, "green 192: 511 / 255 = 2 (8), blue 213: 766 / 255 = 3"},
};

// 5-6-5: red levels (c + 15) / 31, green (2c + 31) / 63, blue (3c + 15) / 31.
constexpr rdr::U32 P565(rdr::U32 r, rdr::U32 g, rdr::U32 b) {
    // Nothing is masked, so a component above its maximum (31, 63, 31) would spill into its
    // neighbour.
    return (r << 11) | (g << 5) | b;
}
const RgbCubeCase k565In234[] = {
    {P565(31, 63, 31), 23, "all at their maximum"},
    {P565(15, 15, 5), 0, "red 15: 30 / 31, green 15: 61 / 63, blue 5: 30 / 31"},
    {P565(16, 16, 6), 17, "red 16: 1, green 16: 63 / 63 = 1, blue 6: 33 / 31 = 1"},
    {P565(0, 47, 25), 6, "green 47: 125 / 63 = 1, blue 25: 90 / 31 = 2"},
    {P565(0, 48, 26), 11, "green 48: 127 / 63 = 2, blue 26: 93 / 31 = 3"},
};

TEST(ColourCubeTest, RgbTablesAddUpToTheCubeIndexAtEachWidth) {
    for (const CubeDepth& d : kCubeDepths) {
        SCOPED_TRACE(d.bits);
        const rfb::ColourCube cube = MakeCube(2, 3, 4, d.bits);
        rdr::U8* table = nullptr;
        // This kind of table works in two steps. Each component picks a part entry that holds its
        // level times its multiplier, and the sum of the three is the index into the cube's pixels
        // stored behind the parts.
        d.rgb(&table, kNative, cube);
        ASSERT_NE(table, nullptr);
        // The parts: red 256 entries, green 256, blue 256, then the cube.
        EXPECT_EQ(EntryOf(table, d.bits, 127), 0u);
        // (128 + 127) / 255 = 1, times red's multiplier 12. One below, 254 / 255 is still 0.
        EXPECT_EQ(EntryOf(table, d.bits, 128), 12u);
        EXPECT_EQ(EntryOf(table, d.bits, 256 + 191), 4u);
        // Green 192 gives (384 + 127) / 255 = 2, times 4 = 8, while 191 gives 509 / 255 = 1, so 4.
        EXPECT_EQ(EntryOf(table, d.bits, 256 + 192), 8u);
        EXPECT_EQ(EntryOf(table, d.bits, 512 + 42), 0u);
        // Blue 213 gives (639 + 127) / 255 = 3, with multiplier 1.
        EXPECT_EQ(EntryOf(table, d.bits, 512 + 213), 3u);
        // 2 * 3 * 4 = 24 pixels follow the 768 part entries, in the cube's own order.
        for (int i = 0; i < 24; i++) EXPECT_EQ(EntryOf(table, d.bits, 768 + i), CubePixel(d.bits, i)) << i;
        for (const RgbCubeCase& c : k888In234) {
            SCOPED_TRACE(c.why);
            // Pixel 0x804043 adds 12 + 4 + 1 and must come out as the pixel of entry 17.
            EXPECT_EQ(TranslateOne(d.rgb32, table, kNative, c.pixel, d.bits), CubePixel(d.bits, c.index));
        }
        // The builder frees the table it replaces.
        d.rgb(&table, kRgb565, cube);
        ASSERT_NE(table, nullptr);
        // 32 + 64 + 32 entries of parts before the cube.
        EXPECT_EQ(EntryOf(table, d.bits, 128), CubePixel(d.bits, 0));
        for (const RgbCubeCase& c : k565In234) {
            SCOPED_TRACE(c.why);
            EXPECT_EQ(TranslateOne(d.rgb16, table, kRgb565, c.pixel, d.bits), CubePixel(d.bits, c.index));
        }
        // One delete[] is enough: the first table was released when the second was built over it.
        delete[] table;
    }
}

TEST(ColourCubeTest, OneComponentPartScalesToItsLevelsTimesTheMultiplier) {
    // Red of 8-8-8 into six levels with multiplier 36: (i * 5 + 127) / 255.
    rdr::U8 t8[256];
    rdr::U16 t16[256];
    rdr::U32 t32[256];
    // The arguments are the input maximum, the highest level (six levels less one) and the
    // multiplier. The array belongs to the caller and needs input maximum + 1 entries.
    rfb::initOneRGBCubeTable8(t8, 255, 5, 36);
    rfb::initOneRGBCubeTable16(t16, 255, 5, 36);
    rfb::initOneRGBCubeTable32(t32, 255, 5, 36);
    struct Case {
        int i;
        rdr::U32 want;
    };
    // The pairs sit on the rounding steps: 25 gives 252 / 255 = 0 and 26 gives 257 / 255 = 1, so
    // 36. 127 gives 762 / 255 = 2, so 72, and 128 gives 767 / 255 = 3, so 108. The largest, 5 * 36
    // = 180, still fits 8 bits.
    for (Case c : {Case{0, 0}, Case{25, 0}, Case{26, 36}, Case{127, 72}, Case{128, 108}, Case{255, 180}}) {
        SCOPED_TRACE(c.i);
        EXPECT_EQ(t8[c.i], c.want);
        EXPECT_EQ(t16[c.i], c.want);
        EXPECT_EQ(t32[c.i], c.want);
    }
}

TEST(ColourCubeTest, CubesAndTablesThatCannotWorkAreRefused) {
    for (int n : {0, -1, rfb::ColourCube::kMaxLevels + 1}) {
        SCOPED_TRACE(n);
        // The first and the last component are tried, so a check on one of them alone would not
        // pass.
        EXPECT_THROW(rfb::ColourCube(n, 2, 2), rdr::Exception);
        EXPECT_THROW(rfb::ColourCube(2, 2, n), rdr::Exception);
    }
    rfb::ColourCube cube(2, 2, 2);
    // With two levels the valid positions are 0 and 1. One past the end and one below 0 are both
    // refused.
    EXPECT_THROW(cube.set(2, 0, 0, 1), rdr::Exception);
    EXPECT_THROW(cube.lookup(0, -1, 0), rdr::Exception);

    PixelFormat be565 = kRgb565;
    be565.bigEndian = true;
    rfb::ColourCube wide(2, 2, 2);
    wide.set(1, 1, 1, 256);              // no 8-bit pixel
    const rfb::ColourCube big(8, 8, 8);  // 512 entries: no 8-bit index
    struct Case {
        const char* name;
        // Wraps each builder call in a lambda, since the builders take different arguments. The
        // lambdas hold references to the cubes and formats above, which must outlive the loop.
        std::function<void(rdr::U8**)> build;
    };
    const Case cases[] = {
        {"big-endian input", [&](rdr::U8** t) { rfb::initSimpleTCtoCube32(t, be565, cube); }},
        {"big-endian RGB input", [&](rdr::U8** t) { rfb::initRGBTCtoCube16(t, be565, cube); }},
        {"32-bit input into a simple table",
         [&](rdr::U8** t) { rfb::initSimpleTCtoCube32(t, kNative, cube); }},
        {"colour map as true colour",
         [&](rdr::U8** t) { rfb::initSimpleTCtoCube8(t, PixelFormat(8, 8, false, false), cube); }},
        {"cube pixel wider than the output",
         [&](rdr::U8** t) { rfb::initSimpleTCtoCube8(t, kRgb565, wide); }},
        {"cube too large for an 8-bit index", [&](rdr::U8** t) { rfb::initRGBTCtoCube8(t, kNative, big); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rdr::U8* table = nullptr;
        EXPECT_THROW(c.build(&table), rdr::Exception);
        // The refusal comes before the pointer is changed, so there is no table to free.
        EXPECT_EQ(table, nullptr);
    }
    // The same large cube is fine where its pixels, not its indexes, are
    // stored, and where the index has room.
    rdr::U8* table = nullptr;
    // In an RGB table red's part would reach 7 * 64 = 448, too much for an 8-bit entry. A simple
    // table stores the cube's pixels, so the number of entries does not matter.
    EXPECT_NO_THROW(rfb::initSimpleTCtoCube8(&table, kRgb565, big));
    // Called with the table from the line above, which the builder frees as it replaces it. The
    // delete[] below releases the second one.
    EXPECT_NO_THROW(rfb::initRGBTCtoCube16(&table, kNative, big));
    delete[] table;
}

}  // namespace
