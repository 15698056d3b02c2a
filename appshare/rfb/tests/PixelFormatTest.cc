// Pixel formats: comparison, wire form, text form, the validator and the
// colour conversions.
#include "appshare/rfb/PixelFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemInStream.h"
#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/ColourMap.h"

namespace {

using rfb::PixelFormat;

// Checks how PixelFormat compares, travels as bytes, prints, parses, validates and converts
// colours. The tests share this 5-6-5 format, whose arguments are bits per pixel, depth,
// big-endian flag, true-colour flag, then the maxima and shifts of red, green and blue. Tables of
// cases cover printing and validation, memory streams stand in for the connection, and a grey
// colour map supplies known entries for the lookups.
const PixelFormat kRgb565(16, 16, false, true, 31, 63, 31, 11, 5, 0);

TEST(PixelFormatTest, EqualIgnoresWhatDoesNotMatter) {
    PixelFormat a8, b8 = a8;
    // Byte order means nothing for a one-byte pixel, so equal skips it; at 16 bits it changes the
    // pixel and counts.
    b8.bigEndian = true;
    EXPECT_TRUE(a8.equal(b8));
    PixelFormat b16 = kRgb565;
    b16.bigEndian = true;
    EXPECT_FALSE(kRgb565.equal(b16));
    // Two colour maps differing only in maxima and shifts are equal.
    PixelFormat cm1(8, 8, false, false, 1, 2, 3, 4, 5, 6), cm2(8, 8, false, false, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(cm1.equal(cm2));
    // identical compares the maxima and shifts too, though a colour map doesn't use them.
    EXPECT_FALSE(cm1.identical(cm2));
}

TEST(PixelFormatTest, WireFormRoundTrips) {
    // The 16 bytes are bits per pixel, depth, two flags, three big-endian 16-bit maxima, three
    // shifts and three bytes of padding.
    const std::vector<uint8_t> wire = {16, 16, 1, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0};
    rdr::MemInStream in(wire.data(), 16);
    PixelFormat pf;
    pf.read(&in);
    EXPECT_EQ(pf.bpp, 16);
    EXPECT_TRUE(pf.bigEndian);
    EXPECT_EQ(pf.greenMax, 63);
    EXPECT_EQ(pf.redShift, 11);
    rdr::MemOutStream out;
    pf.write(&out);
    EXPECT_EQ(std::vector<uint8_t>(out.data(), out.data() + out.length()), wire);
    // Any non-zero flag byte reads as true, and is written as 1.
    std::vector<uint8_t> flags = wire;
    // 0x80 has its lowest bit clear, so a reader testing only that bit would fail here.
    flags[2] = 7;
    flags[3] = 0x80;
    rdr::MemInStream in2(flags.data(), 16);
    pf.read(&in2);
    EXPECT_TRUE(pf.bigEndian && pf.trueColour);
}

TEST(PixelFormatTest, PrintsItsTextForm) {
    struct Case {
        PixelFormat pf;
        // This is the buffer size passed to print. A size of 10 leaves nine characters and the
        // terminator, so the text stops after "depth 8 (".
        int length;
        const char* text;
    };
    const Case cases[] = {
        {PixelFormat(), 256, "depth 8 (8bpp) bgr233"},
        {PixelFormat(), 10, "depth 8 ("},
        {rfb::nativeRenderFormat(), 256, "depth 24 (32bpp) little-endian rgb888"},
        {PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0), 256, "depth 16 (16bpp) big-endian rgb565"},
        {PixelFormat(8, 8, false, false), 256, "depth 8 (8bpp) colour-map"},
        {PixelFormat(32, 24, false, true, 255, 255, 255, 24, 16, 8), 256,
         "depth 24 (32bpp) little-endian rgb max 255,255,255 shift 24,16,8"},
    };
    for (const Case& c : cases) {
        // The starting text makes a print that writes nothing fail the comparison.
        char text[256] = "unchanged";
        c.pf.print(text, c.length);
        EXPECT_STREQ(text, c.text);
    }
    char untouched[4] = "abc";
    // Size 0 has no room even for a terminator, so the buffer must stay untouched.
    PixelFormat().print(untouched, 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST(PixelFormatTest, ParsesTheShortForms) {
    PixelFormat pf;
    // The digits are bits per component and the first letter takes the highest bits, so red gets
    // shift 11. Letter case doesn't matter, and bgr233 equals the default format.
    ASSERT_TRUE(pf.parse("rgb565"));
    EXPECT_TRUE(pf.identical(kRgb565));
    ASSERT_TRUE(pf.parse("BGR233"));
    EXPECT_TRUE(pf.identical(PixelFormat()));
    // An unknown component order and missing digits are both refused.
    EXPECT_FALSE(pf.parse("xyz888"));
    EXPECT_FALSE(pf.parse("rgb"));
}

TEST(PixelFormatTest, ValidatorRefusesFormatsNoPartCanUse) {
    struct Case {
        const char* name;
        PixelFormat pf;
        // Null marks a valid format; otherwise the validator must give exactly this text.
        const char* reason;
    };
    // The bounds follow from bit positions. A five-bit red at shift 12 would need bits 12 to 16 of
    // a 16-bit pixel, and an eight-bit green at shift 12 shares bits 16 to 19 with red.
    const Case cases[] = {
        {"native", rfb::nativeRenderFormat(), nullptr},
        {"default", PixelFormat(), nullptr},
        {"5-5-5 in 16 bits", PixelFormat(16, 15, false, true, 31, 31, 31, 10, 5, 0), nullptr},
        {"8-bit colour map", PixelFormat(8, 8, false, false), nullptr},
        {"24 bits per pixel", PixelFormat(24, 24, false, true, 255, 255, 255, 16, 8, 0),
         "bits per pixel not 8, 16 or 32"},
        {"depth 0", PixelFormat(32, 0, false, true, 255, 255, 255, 16, 8, 0),
         "depth outside 1 to bits per pixel"},
        {"depth above bpp", PixelFormat(16, 24, false, true, 31, 63, 31, 11, 5, 0),
         "depth outside 1 to bits per pixel"},
        {"16-bit colour map", PixelFormat(16, 16, false, false), "colour map wider than 8 bits"},
        {"maximum 0", PixelFormat(16, 16, false, true, 0, 63, 31, 11, 5, 0),
         "colour maximum not of the form 2^n - 1"},
        {"maximum 100", PixelFormat(16, 16, false, true, 100, 63, 31, 11, 5, 0),
         "colour maximum not of the form 2^n - 1"},
        {"shift past the pixel", PixelFormat(16, 16, false, true, 31, 63, 31, 12, 5, 0),
         "colour component outside the pixel"},
        {"shift 40", PixelFormat(32, 24, false, true, 255, 255, 255, 40, 8, 0),
         "colour component outside the pixel"},
        {"overlapping", PixelFormat(32, 24, false, true, 255, 255, 255, 16, 12, 0),
         "colour components overlap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const char* why = c.pf.invalidReason();
        if (!c.reason) {
            EXPECT_EQ(why, nullptr) << why;
            EXPECT_NO_THROW(c.pf.checkValid());
        } else {
            ASSERT_NE(why, nullptr);
            EXPECT_STREQ(why, c.reason);
            // checkValid has to agree with invalidReason: it throws when there is a reason and
            // stays quiet when there is none.
            EXPECT_THROW(c.pf.checkValid(), rdr::Exception);
        }
    }
}

// Multiplying by 257 spreads entries 0 to 255 exactly over 0 to 65535, since 255 * 257 = 65535.
struct GreyMap : rfb::ColourMap {
    void lookup(int i, int* r, int* g, int* b) override { *r = *g = *b = i * 257; }
};

TEST(PixelFormatTest, ConvertsBetweenColoursAndPixels) {
    // Full red is 31 << 11 and full blue is 31, together 0xF81F.
    EXPECT_EQ(kRgb565.pixelFromRGB(65535, 0, 65535), 0xF81Fu);
    // Components are rounded, not cut: 32768 * 31 / 65535 is just over 15.5 and gives 16, and
    // green likewise gives 32 instead of 31.
    EXPECT_EQ(kRgb565.pixelFromRGB(32768, 32768, 0), (16u << 11) | (32u << 5));
    rfb::Colour c;
    // Red 31 is the maximum and scales back to the full 65535. The map may be null because a
    // true-colour format needs none.
    kRgb565.rgbFromPixel(0xF800, nullptr, &c);
    EXPECT_EQ(c.r, 65535);
    EXPECT_EQ(c.g, 0);
    // A colour map: the nearest entry, the first of equals.
    GreyMap grey;
    PixelFormat cm(8, 8, false, false);
    EXPECT_EQ(cm.pixelFromRGB(100 * 257, 100 * 257, 100 * 257, &grey), 100u);
    // Without a map to search, the answer is pixel 0.
    EXPECT_EQ(cm.pixelFromRGB(1, 2, 3, nullptr), 0u);
    cm.rgbFromPixel(7, &grey, &c);
    EXPECT_EQ(c.b, 7 * 257);
    // 0-255 components scaled to the format's maxima.
    EXPECT_EQ(kRgb565.pixelFromRGB888(255, 255, 255), 0xFFFFu);
    // The default format keeps red in bits 0 to 2 and blue in bits 6 and 7, so this is 7 + 192 =
    // 199.
    EXPECT_EQ(PixelFormat().pixelFromRGB888(255, 0, 255), 7u | (3u << 6));
}

}  // namespace
