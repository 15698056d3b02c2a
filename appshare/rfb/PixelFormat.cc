/*
 * Describes how a pixel's bits divide into colour components, and converts formats to and from
 * wire and text, and colours to and from pixel values. read and parse fill the fields without
 * running the validator; checkValid turns a format that invalidReason rejects into an exception,
 * so it belongs between reading a format and relying on its shifts and maxima. The colour
 * conversions ignore bigEndian: they deal in pixel values, not in byte order.
 */
#include "appshare/rfb/PixelFormat.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/ColourMap.h"

namespace rfb {

// Red takes bits 0-2, green bits 3-5 and blue bits 6-7.
PixelFormat::PixelFormat() : PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6) {}

PixelFormat::PixelFormat(int b, int d, bool e, bool t, int rm, int gm, int bm, int rs, int gs, int bs)
    : bpp(b),
      depth(d),
      bigEndian(e),
      trueColour(t),
      redMax(rm),
      greenMax(gm),
      blueMax(bm),
      redShift(rs),
      greenShift(gs),
      blueShift(bs) {}

bool PixelFormat::equal(const PixelFormat& other) const {
    if (bpp != other.bpp || depth != other.depth) return false;
    // A one-byte pixel has no byte order, so a differing flag does not matter at 8 bits.
    if (bpp != 8 && bigEndian != other.bigEndian) return false;
    if (trueColour != other.trueColour) return false;
    // With a colour map, pixels are palette indexes, so differing maxima and shifts mean nothing.
    if (!trueColour) return true;
    return redMax == other.redMax && greenMax == other.greenMax && blueMax == other.blueMax &&
           redShift == other.redShift && greenShift == other.greenShift && blueShift == other.blueShift;
}

bool PixelFormat::identical(const PixelFormat& o) const {
    return bpp == o.bpp && depth == o.depth && bigEndian == o.bigEndian && trueColour == o.trueColour &&
           redMax == o.redMax && greenMax == o.greenMax && blueMax == o.blueMax && redShift == o.redShift &&
           greenShift == o.greenShift && blueShift == o.blueShift;
}

// Field order is the wire order and must match write. The fields take 13 bytes, and skipping 3 of
// padding completes the 16; without that, the next read would start inside this format.
void PixelFormat::read(rdr::InStream* is) {
    bpp = is->readU8();
    depth = is->readU8();
    bigEndian = is->readU8() != 0;
    trueColour = is->readU8() != 0;
    redMax = is->readU16();
    greenMax = is->readU16();
    blueMax = is->readU16();
    redShift = is->readU8();
    greenShift = is->readU8();
    blueShift = is->readU8();
    is->skip(3);
}

void PixelFormat::write(rdr::OutStream* os) const {
    os->writeU8(static_cast<rdr::U8>(bpp));
    os->writeU8(static_cast<rdr::U8>(depth));
    os->writeU8(bigEndian ? 1 : 0);
    os->writeU8(trueColour ? 1 : 0);
    os->writeU16(static_cast<rdr::U16>(redMax));
    os->writeU16(static_cast<rdr::U16>(greenMax));
    os->writeU16(static_cast<rdr::U16>(blueMax));
    os->writeU8(static_cast<rdr::U8>(redShift));
    os->writeU8(static_cast<rdr::U8>(greenShift));
    os->writeU8(static_cast<rdr::U8>(blueShift));
    os->pad(3);
}

namespace {

// The number of bits of a maximum 2^n - 1, or -1 for anything else.
int bitsOfMax(int max) {
    // max & (max + 1) is zero just when the set bits run unbroken from bit 0: 7 & 8 = 0 gives 3
    // bits, while 5 & 6 = 4 is refused.
    if (max < 1 || max > 0xffff || (max & (max + 1)) != 0) return -1;
    int n = 0;
    while (max) {
        n++;
        max >>= 1;
    }
    return n;
}

}  // namespace

const char* PixelFormat::invalidReason() const {
    if (bpp != 8 && bpp != 16 && bpp != 32) return "bits per pixel not 8, 16 or 32";
    if (depth < 1 || depth > bpp) return "depth outside 1 to bits per pixel";
    if (!trueColour) return bpp == 8 ? nullptr : "colour map wider than 8 bits";
    const int maxes[3] = {redMax, greenMax, blueMax};
    const int shifts[3] = {redShift, greenShift, blueShift};
    rdr::U32 used = 0;
    for (int i = 0; i < 3; i++) {
        int n = bitsOfMax(maxes[i]);
        if (n < 0) return "colour maximum not of the form 2^n - 1";
        // At 16 bits per pixel, maximum 31 (5 bits) fits at shift 11, since 11 + 5 = 16, but not
        // at 12. As n is at least 1, this also keeps the shift below 32 for the mask that follows.
        if (shifts[i] < 0 || shifts[i] + n > bpp) return "colour component outside the pixel";
        rdr::U32 mask = static_cast<rdr::U32>(maxes[i]) << shifts[i];
        // used gathers the bits claimed by earlier components, so a shared bit shows up whichever
        // two collide.
        if (used & mask) return "colour components overlap";
        used |= mask;
    }
    return nullptr;
}

void PixelFormat::checkValid() const {
    const char* why = invalidReason();
    if (!why) return;
    char text[rdr::Exception::kMaxText + 1];
    snprintf(text, sizeof text, "Invalid pixel format: %s", why);
    throw rdr::Exception(text);
}

rdr::U32 PixelFormat::pixelFromRGB(rdr::U16 red, rdr::U16 green, rdr::U16 blue, ColourMap* cm) const {
    if (trueColour) {
        // Adding 32767 rounds to nearest: 32896 with maximum 7 gives 263039 / 65535 = 4. Even
        // 65535 * 65535 + 32767 still fits in 32 unsigned bits.
        rdr::U32 r = (static_cast<rdr::U32>(red) * redMax + 32767) / 65535;
        rdr::U32 g = (static_cast<rdr::U32>(green) * greenMax + 32767) / 65535;
        rdr::U32 b = (static_cast<rdr::U32>(blue) * blueMax + 32767) / 65535;
        return (r << redShift) | (g << greenShift) | (b << blueShift);
    }
    if (!cm || depth < 1 || depth > 16) return 0;
    // Only 256 palette entries exist; the search stays inside them.
    int count = 1 << depth;
    // Above any distance 16-bit components can give (3 * 256 * 256), so the first entry is always
    // taken. The strict comparison below then keeps the lowest index among equals.
    int diff = 256 * 256 * 4;
    rdr::U32 col = 0;
    for (int i = 0; i < count; i++) {
        int r, g, b;
        cm->lookup(i, &r, &g, &b);
        int rd = (r - red) >> 8;
        int gd = (g - green) >> 8;
        int bd = (b - blue) >> 8;
        int d = rd * rd + gd * gd + bd * bd;
        if (d < diff) {
            col = static_cast<rdr::U32>(i);
            diff = d;
        }
    }
    return col;
}

// Without true colour and without a map, rgb is left as it was.
void PixelFormat::rgbFromPixel(rdr::U32 p, ColourMap* cm, Colour* rgb) const {
    if (trueColour) {
        auto comp = [p](int shift, int max) -> int {
            if (max <= 0 || shift < 0 || shift > 31) return 0;
            rdr::U32 m = static_cast<rdr::U32>(max);
            // Widens to 0-65535, rounding to nearest: with maximum 31, 31 gives 65535 and 16 gives
            // 33825. The check above keeps out a zero divisor and a shift too wide for the pixel.
            return static_cast<int>((((p >> shift) & m) * 65535 + m / 2) / m);
        };
        rgb->r = comp(redShift, redMax);
        rgb->g = comp(greenShift, greenMax);
        rgb->b = comp(blueShift, blueMax);
    } else if (cm) {
        cm->lookup(static_cast<int>(p), &rgb->r, &rgb->g, &rgb->b);
    }
}

// Rounds down, unlike pixelFromRGB: 128 with maximum 7 gives 896 / 255 = 3. The two can therefore
// give different pixels for the same colour.
rdr::U32 PixelFormat::pixelFromRGB888(rdr::U8 r, rdr::U8 g, rdr::U8 b) const {
    rdr::U32 rr = static_cast<rdr::U32>(r) * redMax / 255;
    rdr::U32 gg = static_cast<rdr::U32>(g) * greenMax / 255;
    rdr::U32 bb = static_cast<rdr::U32>(b) * blueMax / 255;
    return (rr << redShift) | (gg << greenShift) | (bb << blueShift);
}

namespace {

// Appends as much as still fits into str (len bytes with the terminator).
void appendCut(char* str, int len, const char* piece) {
    size_t used = strlen(str);
    if (used + 1 >= static_cast<size_t>(len)) return;
    // One byte is held back for the terminator: with len 10 and 6 characters used, 3 more fit.
    size_t room = len - 1 - used;
    size_t n = strnlen(piece, room);
    memcpy(str + used, piece, n);
    str[used + n] = '\0';
}

bool isMaxOfBits(int max, int bits) {
    // The range test comes first because shifting by a negative count, as when depth is below a
    // shift, is undefined.
    return bits >= 0 && bits < 31 && max == (1 << bits) - 1;
}

}  // namespace

void PixelFormat::print(char* str, int len) const {
    if (len < 1) return;
    str[0] = '\0';
    char num[64];
    appendCut(str, len, "depth ");
    snprintf(num, sizeof num, "%d", depth);
    appendCut(str, len, num);
    appendCut(str, len, " (");
    snprintf(num, sizeof num, "%d", bpp);
    appendCut(str, len, num);
    appendCut(str, len, "bpp)");
    if (bpp != 8) appendCut(str, len, bigEndian ? " big-endian" : " little-endian");
    if (!trueColour) {
        appendCut(str, len, " colour-map");
        return;
    }
    // The short name is used just when the components adjoin and fill the depth from bit 0. Depth
    // 16 with shifts 11, 5, 0 and maxima 31, 63, 31 gives widths 16 - 11, 11 - 5 and 5: rgb565.
    if (blueShift == 0 && greenShift > blueShift && redShift > greenShift &&
        isMaxOfBits(blueMax, greenShift) && isMaxOfBits(greenMax, redShift - greenShift) &&
        isMaxOfBits(redMax, depth - redShift)) {
        snprintf(num, sizeof num, " rgb%d%d%d", depth - redShift, redShift - greenShift, greenShift);
        appendCut(str, len, num);
        return;
    }
    if (redShift == 0 && greenShift > redShift && blueShift > greenShift && isMaxOfBits(redMax, greenShift) &&
        isMaxOfBits(greenMax, blueShift - greenShift) && isMaxOfBits(blueMax, depth - blueShift)) {
        snprintf(num, sizeof num, " bgr%d%d%d", depth - blueShift, blueShift - greenShift, greenShift);
        appendCut(str, len, num);
        return;
    }
    appendCut(str, len, " rgb max ");
    snprintf(num, sizeof num, "%d,%d,%d", redMax, greenMax, blueMax);
    appendCut(str, len, num);
    appendCut(str, len, " shift ");
    snprintf(num, sizeof num, "%d,%d,%d", redShift, greenShift, blueShift);
    appendCut(str, len, num);
}

bool PixelFormat::parse(const char* str) {
    char rgbbgr[4];
    int bits1, bits2, bits3;
    // Each width is a single digit, so "rgb565" reads as 5, 6 and 5.
    if (sscanf(str, "%3s%1d%1d%1d", rgbbgr, &bits1, &bits2, &bits3) < 4) return false;
    depth = bits1 + bits2 + bits3;
    bpp = depth <= 8 ? 8 : (depth <= 16 ? 16 : 32);
    trueColour = true;
    bigEndian = false;
    // The digits run from the top bits down, so the last is the width of the lowest component and
    // green starts above it. For rgb565, green is at 5 with maximum 63 and red at 11 with maximum
    // 31.
    greenShift = bits3;
    greenMax = (1 << bits2) - 1;
    if (strcasecmp(rgbbgr, "bgr") == 0) {
        redShift = 0;
        redMax = (1 << bits3) - 1;
        blueShift = bits3 + bits2;
        blueMax = (1 << bits1) - 1;
    } else if (strcasecmp(rgbbgr, "rgb") == 0) {
        blueShift = 0;
        blueMax = (1 << bits3) - 1;
        redShift = bits3 + bits2;
        redMax = (1 << bits1) - 1;
    } else {
        return false;
    }
    return true;
}

// In this format pixelFromRGB888(0x12, 0x34, 0x56) gives 0x123456.
PixelFormat nativeRenderFormat() {
    return PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0);
}

}  // namespace rfb
