/*
 * Converts blocks of pixels between formats by table lookup: a builder fills a table once, then a
 * translator reads it for each pixel. The two must agree on the kind of table and the output
 * width, and an RGB translator needs the input format its table was built from, because it works
 * out where the parts start from that format's maxima. Format checks run before the old table is
 * freed, so a format they refuse leaves the caller's table as it was. The named functions are thin
 * instances of the templates, and the arrays at the end let a caller pick them by pixel width.
 */
#include "appshare/rfb/Translate.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/ColourCube.h"
#include "appshare/rfb/ColourMap.h"
#include "appshare/rfb/PixelFormat.h"

namespace rfb {

// A namespace-scope const is local to its file by default; the extern declaration in the header is
// what lets other files link to this one.
const bool nativeBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

namespace {

// The shift to the left is done in int and runs past 16 bits, and the cast drops the excess:
// 0x1234 becomes 0x0012 | 0x123400, cut to 0x3412.
inline rdr::U16 swap16(rdr::U16 v) {
    return static_cast<rdr::U16>((v >> 8) | (v << 8));
}
inline rdr::U32 swap32(rdr::U32 v) {
    return __builtin_bswap32(v);
}

// Declared without a body, so a pixel type other than the three specialised below fails the build
// instead of passing through unswapped.
template <class T>
T swapIf(T v, bool swap);
// A single byte has no order, so the flag is ignored.
template <>
rdr::U8 swapIf(rdr::U8 v, bool) {
    return v;
}
template <>
rdr::U16 swapIf(rdr::U16 v, bool swap) {
    return swap ? swap16(v) : v;
}
template <>
rdr::U32 swapIf(rdr::U32 v, bool swap) {
    return swap ? swap32(v) : v;
}

// What every builder checks before it frees or builds anything.
void checkInput(const PixelFormat& inPF, bool needTrueColour) {
    // Translators load input pixels as host integers and never swap them, so input wider than a
    // byte must already be in host order. At 8 bits the flag means nothing and is not looked at.
    if (inPF.bpp > 8 && inPF.bigEndian != nativeBigEndian) {
        throw rdr::Exception("Internal error: inPF is not native endian");
    }
    inPF.checkValid();
    // Builders that start from a colour map pass false, since their pixels are indexes without
    // component shifts.
    if (needTrueColour && !inPF.trueColour) throw rdr::Exception("Internal error: inPF is not true colour");
}

// Either byte order is accepted for the output, because the builders swap the entries themselves.
void checkOutput(const PixelFormat& outPF) {
    outPF.checkValid();
    if (!outPF.trueColour) throw rdr::Exception("Internal error: outPF is not true colour");
}

// Adding half of inMax rounds to the nearest value instead of down: 16 of 31 scaled to 255 is
// (4080 + 15) / 31 = 132. Zero stays 0 and inMax becomes exactly outMax. Maxima of up to 65535
// keep the sum within 32 bits; inMax must not be 0.
rdr::U32 scale(rdr::U32 c, int inMax, int outMax) {
    return (c * static_cast<rdr::U32>(outMax) + static_cast<rdr::U32>(inMax) / 2) /
           static_cast<rdr::U32>(inMax);
}

// Entries of a table indexed by the whole input pixel.
int simpleTableSize(const PixelFormat& inPF) {
    // The limit keeps the table at 65536 entries or fewer and the shift below within an int. Wider
    // input needs the per-component tables.
    if (inPF.bpp > 16) throw rdr::Exception("Internal error: a simple table takes at most 16 bits per pixel");
    return 1 << inPF.bpp;
}

// The level (0 to levels - 1) nearest to component c of 0 to inMax.
int level(rdr::U32 c, int inMax, int levels) {
    // The same rounding as scale, with levels - 1 as the top value: 128 of 255 on 6 levels is (640
    // + 127) / 255 = 3. The result stays below levels as long as c is at most inMax.
    return static_cast<int>((c * static_cast<rdr::U32>(levels - 1) + static_cast<rdr::U32>(inMax) / 2) /
                            static_cast<rdr::U32>(inMax));
}

// The level nearest to a colour-map intensity of 0 to 65535.
int mapLevel(int intensity, int levels) {
    // Clamping keeps an out-of-range map value from producing a level outside the cube.
    const rdr::U32 v = static_cast<rdr::U32>(std::clamp(intensity, 0, 65535));
    // 32767 is half the divisor, for rounding to nearest. With 6 levels, 32767 gives level 2 and
    // 32768 gives level 3.
    return static_cast<int>((v * static_cast<rdr::U32>(levels - 1) + 32767) / 65535);
}

// Cube pixels go into entries of the output width unchanged.
template <class OUT>
void checkCubeFits(const ColourCube& cube) {
    // The builders cast cube pixels to OUT, which would silently cut off high bits, so each one is
    // compared with the largest OUT value first.
    for (int i = 0; i < cube.size(); i++) {
        if (cube.entry(i) > std::numeric_limits<OUT>::max())
            throw rdr::Exception("Internal error: colour cube pixel wider than the output");
    }
}

// Frees the caller's table and gives it a new one of `size` entries.
template <class OUT>
OUT* newTable(rdr::U8** tablep, int size) {
    // The slot may hold null, which delete[] ignores, but not an uninitialised pointer. Pointers
    // taken into the old table are invalid from here on.
    delete[] * tablep;
    *tablep = new rdr::U8[static_cast<size_t>(size) * sizeof(OUT)];
    // Storage from new is aligned for the wider entry types too, so the bytes can be used as OUT
    // entries.
    return reinterpret_cast<OUT*>(*tablep);
}

template <class OUT>
bool swapsOutput(const PixelFormat& outPF) {
    // The decision follows the entry width, so 8-bit output is not swapped whatever its format's
    // flag says.
    return sizeof(OUT) > 1 && outPF.bigEndian != nativeBigEndian;
}

// Computes the finished output pixel for each possible input pixel. For 5-6-5 input and 8-bit
// components with red at shift 16, entry 0xF800 has red 31, which scales to 255 and gives
// 0xFF0000.
template <class OUT>
void initSimpleTCtoTC(rdr::U8** tablep, const PixelFormat& inPF, const PixelFormat& outPF) {
    checkInput(inPF, true);
    checkOutput(outPF);
    // This can throw too, so it has to come before newTable frees the old table.
    int size = simpleTableSize(inPF);
    OUT* table = newTable<OUT>(tablep, size);
    bool swap = swapsOutput<OUT>(outPF);
    for (int i = 0; i < size; i++) {
        // The index is the input pixel itself. Bits outside the three components are masked away,
        // so pixels that differ only there get equal entries.
        rdr::U32 v = static_cast<rdr::U32>(i);
        rdr::U32 r = scale((v >> inPF.redShift) & inPF.redMax, inPF.redMax, outPF.redMax);
        rdr::U32 g = scale((v >> inPF.greenShift) & inPF.greenMax, inPF.greenMax, outPF.greenMax);
        rdr::U32 b = scale((v >> inPF.blueShift) & inPF.blueMax, inPF.blueMax, outPF.blueMax);
        OUT p = static_cast<OUT>((r << outPF.redShift) | (g << outPF.greenShift) | (b << outPF.blueShift));
        // Swapping here, once per entry, lets the translator store entries without knowing the
        // output's byte order.
        table[i] = swapIf(p, swap);
    }
}

// Fills inMax + 1 entries, both ends included, so the caller's array must have room for that many.
template <class OUT>
void initOneRGBTable(OUT* table, int inMax, int outMax, int outShift, bool swap) {
    for (int i = 0; i <= inMax; i++) {
        OUT p = static_cast<OUT>(scale(static_cast<rdr::U32>(i), inMax, outMax) << outShift);
        // Swapped parts can still be added later, because components that share no bits cause no
        // carries. In 5-6-5, red 0xF800 and blue 0x001F swap to 0x00F8 and 0x1F00; their sum
        // 0x1FF8 is 0xF81F swapped.
        table[i] = swapIf(p, swap);
    }
}

template <class OUT>
void initRGBTCtoTC(rdr::U8** tablep, const PixelFormat& inPF, const PixelFormat& outPF) {
    checkInput(inPF, true);
    checkOutput(outPF);
    // Each part needs its maximum plus one entries, hence the 3. A 5-6-5 input takes 31 + 63 + 31
    // + 3 = 128 entries, against 65536 in a simple table.
    OUT* redTable = newTable<OUT>(tablep, inPF.redMax + inPF.greenMax + inPF.blueMax + 3);
    // The order red, green, blue without gaps is a contract with transRGB, which repeats this
    // arithmetic; change both together.
    OUT* greenTable = redTable + inPF.redMax + 1;
    OUT* blueTable = greenTable + inPF.greenMax + 1;
    bool swap = swapsOutput<OUT>(outPF);
    initOneRGBTable(redTable, inPF.redMax, outPF.redMax, outPF.redShift, swap);
    initOneRGBTable(greenTable, inPF.greenMax, outPF.greenMax, outPF.greenShift, swap);
    initOneRGBTable(blueTable, inPF.blueMax, outPF.blueMax, outPF.blueShift, swap);
}

// The map is read only while the table is built, so a colour changed later takes effect only after
// a rebuild.
template <class OUT>
void initSimpleCMtoTC(rdr::U8** tablep, const PixelFormat& inPF, ColourMap* cm, const PixelFormat& outPF) {
    checkInput(inPF, false);
    checkOutput(outPF);
    int size = simpleTableSize(inPF);
    OUT* table = newTable<OUT>(tablep, size);
    bool swap = swapsOutput<OUT>(outPF);
    for (int i = 0; i < size; i++) {
        // Without a map these zeros stand, and each entry becomes pixel 0.
        int r = 0, g = 0, b = 0;
        if (cm) cm->lookup(i, &r, &g, &b);
        // Map intensities run to 65535, so this is scale with a fixed input maximum: 65535 with
        // redMax 31 gives 31, and 32767 is the half that rounds.
        rdr::U32 rr = (static_cast<rdr::U32>(r) * outPF.redMax + 32767) / 65535;
        rdr::U32 gg = (static_cast<rdr::U32>(g) * outPF.greenMax + 32767) / 65535;
        rdr::U32 bb = (static_cast<rdr::U32>(b) * outPF.blueMax + 32767) / 65535;
        OUT p = static_cast<OUT>((rr << outPF.redShift) | (gg << outPF.greenShift) | (bb << outPF.blueShift));
        table[i] = swapIf(p, swap);
    }
}

template <class OUT>
void initSimpleCMtoCube(rdr::U8** tablep, const PixelFormat& inPF, ColourMap* cm, const ColourCube& cube) {
    checkInput(inPF, false);
    // Checked before newTable, so a cube with pixels too wide leaves the old table in place.
    checkCubeFits<OUT>(cube);
    int size = simpleTableSize(inPF);
    OUT* table = newTable<OUT>(tablep, size);
    for (int i = 0; i < size; i++) {
        int r = 0, g = 0, b = 0;
        // With no map, each entry is the cube's pixel at level 0 of all three components.
        if (cm) cm->lookup(i, &r, &g, &b);
        table[i] = static_cast<OUT>(
            cube.lookup(mapLevel(r, cube.nRed()), mapLevel(g, cube.nGreen()), mapLevel(b, cube.nBlue())));
    }
}

// The entries are finished cube pixels, so the plain transSimple functions read this table and no
// cube index is needed at translation time.
template <class OUT>
void initSimpleTCtoCube(rdr::U8** tablep, const PixelFormat& inPF, const ColourCube& cube) {
    checkInput(inPF, true);
    checkCubeFits<OUT>(cube);
    int size = simpleTableSize(inPF);
    OUT* table = newTable<OUT>(tablep, size);
    for (int i = 0; i < size; i++) {
        rdr::U32 v = static_cast<rdr::U32>(i);
        // Each component is rounded to its own number of levels, which may differ between red,
        // green and blue.
        int r = level((v >> inPF.redShift) & inPF.redMax, inPF.redMax, cube.nRed());
        int g = level((v >> inPF.greenShift) & inPF.greenMax, inPF.greenMax, cube.nGreen());
        int b = level((v >> inPF.blueShift) & inPF.blueMax, inPF.blueMax, cube.nBlue());
        table[i] = static_cast<OUT>(cube.lookup(r, g, b));
    }
}

template <class OUT>
void initOneRGBCubeTable(OUT* table, int inMax, int outMax, int outMult) {
    // level divides by inMax, so a maximum of 0 has to be refused before the loop.
    if (inMax < 1) throw rdr::Exception("Internal error: a component of maximum 0");
    // outMax is the highest level while level wants a count, hence the + 1. With inMax 31, outMax
    // 5 and outMult 36, entry 16 is level (80 + 15) / 31 = 3, stored as 108.
    for (int i = 0; i <= inMax; i++)
        table[i] = static_cast<OUT>(level(static_cast<rdr::U32>(i), inMax, outMax + 1) * outMult);
}

template <class OUT>
void initRGBTCtoCube(rdr::U8** tablep, const PixelFormat& inPF, const ColourCube& cube) {
    checkInput(inPF, true);
    checkCubeFits<OUT>(cube);
    // The parts are stored as OUT, so the largest index must fit it as well as the pixels. A cube
    // of 6 x 6 x 6 has 215 as its last index and fits 8 bits.
    if (static_cast<rdr::U32>(cube.size() - 1) > std::numeric_limits<OUT>::max())
        throw rdr::Exception("Internal error: colour cube too large for the output pixel size");
    // Room for the three parts, then one entry per cube pixel.
    OUT* redTable = newTable<OUT>(tablep, inPF.redMax + inPF.greenMax + inPF.blueMax + 3 + cube.size());
    OUT* greenTable = redTable + inPF.redMax + 1;
    OUT* blueTable = greenTable + inPF.greenMax + 1;
    OUT* cubeTable = blueTable + inPF.blueMax + 1;
    initOneRGBCubeTable(redTable, inPF.redMax, cube.nRed() - 1, cube.redMult());
    initOneRGBCubeTable(greenTable, inPF.greenMax, cube.nGreen() - 1, cube.greenMult());
    initOneRGBCubeTable(blueTable, inPF.blueMax, cube.nBlue() - 1, cube.blueMult());
    // With this copy at its end the table is complete in itself, and translation never goes back
    // to the cube.
    for (int i = 0; i < cube.size(); i++) cubeTable[i] = static_cast<OUT>(cube.entry(i));
}

// Copying by memcpy puts no alignment demand on the pixel address and breaks no aliasing rule.
template <class T>
inline T load(const rdr::U8* p) {
    T v;
    memcpy(&v, p, sizeof(T));
    return v;
}
template <class T>
inline void store(rdr::U8* p, T v) {
    memcpy(p, &v, sizeof(T));
}

// The entry is the whole answer, so neither pixel format is needed. The raw input value is the
// index, without a mask, so the table must cover each value the input can hold.
template <class IN, class OUT>
void transSimple(void* tablev, const void* inPtr, int inStride, void* outPtr, int outStride, int width,
                 int height) {
    const OUT* table = static_cast<const OUT*>(tablev);
    const rdr::U8* ip = static_cast<const rdr::U8*>(inPtr);
    rdr::U8* op = static_cast<rdr::U8*>(outPtr);
    for (int y = 0; y < height; y++) {
        // The cast makes the row offset a 64-bit product, so row times stride cannot overflow an
        // int on a large image.
        const rdr::U8* in = ip + static_cast<long long>(y) * inStride * sizeof(IN);
        rdr::U8* out = op + static_cast<long long>(y) * outStride * sizeof(OUT);
        for (int x = 0; x < width; x++)
            store<OUT>(out + x * sizeof(OUT), table[load<IN>(in + x * sizeof(IN))]);
    }
}

// The three parts add up to the output pixel, or with a cube after them to
// the index of the cube's pixel.
template <class IN, class OUT, bool kCube>
void transRGB(void* tablev, const PixelFormat& inPF, const void* inPtr, int inStride, void* outPtr,
              int outStride, int width, int height) {
    const OUT* redTable = static_cast<const OUT*>(tablev);
    const OUT* greenTable = redTable + inPF.redMax + 1;
    const OUT* blueTable = greenTable + inPF.greenMax + 1;
    // Without a cube this points just past the table's end and is never read.
    const OUT* cubeTable = blueTable + inPF.blueMax + 1;
    // The maxima serve as bit masks below, which works for values of the form 2^n - 1, such as 31
    // or 255.
    const rdr::U32 rm = inPF.redMax, gm = inPF.greenMax, bm = inPF.blueMax;
    const int rs = inPF.redShift, gs = inPF.greenShift, bs = inPF.blueShift;
    const rdr::U8* ip = static_cast<const rdr::U8*>(inPtr);
    rdr::U8* op = static_cast<rdr::U8*>(outPtr);
    for (int y = 0; y < height; y++) {
        const rdr::U8* in = ip + static_cast<long long>(y) * inStride * sizeof(IN);
        rdr::U8* out = op + static_cast<long long>(y) * outStride * sizeof(OUT);
        for (int x = 0; x < width; x++) {
            rdr::U32 p = load<IN>(in + x * sizeof(IN));
            // The sum is widened first, so narrow entries cannot wrap. With cube multipliers 36, 6
            // and 1 and level 3 in each component, the parts 108 + 18 + 3 give index 129.
            size_t sum = static_cast<size_t>(redTable[(p >> rs) & rm]) + greenTable[(p >> gs) & gm] +
                         blueTable[(p >> bs) & bm];
            // kCube is fixed at compile time, and the cube entry is read only when it is true.
            store<OUT>(out + x * sizeof(OUT), kCube ? cubeTable[sum] : static_cast<OUT>(sum));
        }
    }
}

}  // namespace

// The number in each name is the entry width. The caller picks the one equal to outPF.bpp, because
// entries are cast to that width.
void initSimpleTCtoTC8(rdr::U8** t, const PixelFormat& i, const PixelFormat& o) {
    initSimpleTCtoTC<rdr::U8>(t, i, o);
}
void initSimpleTCtoTC16(rdr::U8** t, const PixelFormat& i, const PixelFormat& o) {
    initSimpleTCtoTC<rdr::U16>(t, i, o);
}
void initSimpleTCtoTC32(rdr::U8** t, const PixelFormat& i, const PixelFormat& o) {
    initSimpleTCtoTC<rdr::U32>(t, i, o);
}
// These take the 32-bit input that the simple builders refuse. Their tables go with the transRGB
// functions, which exist for 16- and 32-bit input.
void initRGBTCtoTC8(rdr::U8** t, const PixelFormat& i, const PixelFormat& o) {
    initRGBTCtoTC<rdr::U8>(t, i, o);
}
void initRGBTCtoTC16(rdr::U8** t, const PixelFormat& i, const PixelFormat& o) {
    initRGBTCtoTC<rdr::U16>(t, i, o);
}
void initRGBTCtoTC32(rdr::U8** t, const PixelFormat& i, const PixelFormat& o) {
    initRGBTCtoTC<rdr::U32>(t, i, o);
}
// A map index cannot be split into components, so colour maps have only the simple kind of table.
void initSimpleCMtoTC8(rdr::U8** t, const PixelFormat& i, ColourMap* cm, const PixelFormat& o) {
    initSimpleCMtoTC<rdr::U8>(t, i, cm, o);
}
void initSimpleCMtoTC16(rdr::U8** t, const PixelFormat& i, ColourMap* cm, const PixelFormat& o) {
    initSimpleCMtoTC<rdr::U16>(t, i, cm, o);
}
void initSimpleCMtoTC32(rdr::U8** t, const PixelFormat& i, ColourMap* cm, const PixelFormat& o) {
    initSimpleCMtoTC<rdr::U32>(t, i, cm, o);
}

// The cube builders take no output format: the cube's pixels already are output pixels.
void initSimpleCMtoCube8(rdr::U8** t, const PixelFormat& i, ColourMap* cm, const ColourCube& c) {
    initSimpleCMtoCube<rdr::U8>(t, i, cm, c);
}
void initSimpleCMtoCube16(rdr::U8** t, const PixelFormat& i, ColourMap* cm, const ColourCube& c) {
    initSimpleCMtoCube<rdr::U16>(t, i, cm, c);
}
void initSimpleCMtoCube32(rdr::U8** t, const PixelFormat& i, ColourMap* cm, const ColourCube& c) {
    initSimpleCMtoCube<rdr::U32>(t, i, cm, c);
}
void initSimpleTCtoCube8(rdr::U8** t, const PixelFormat& i, const ColourCube& c) {
    initSimpleTCtoCube<rdr::U8>(t, i, c);
}
void initSimpleTCtoCube16(rdr::U8** t, const PixelFormat& i, const ColourCube& c) {
    initSimpleTCtoCube<rdr::U16>(t, i, c);
}
void initSimpleTCtoCube32(rdr::U8** t, const PixelFormat& i, const ColourCube& c) {
    initSimpleTCtoCube<rdr::U32>(t, i, c);
}
// Tables from these need the transRGBCube functions; transRGB would write the cube index in place
// of the pixel.
void initRGBTCtoCube8(rdr::U8** t, const PixelFormat& i, const ColourCube& c) {
    initRGBTCtoCube<rdr::U8>(t, i, c);
}
void initRGBTCtoCube16(rdr::U8** t, const PixelFormat& i, const ColourCube& c) {
    initRGBTCtoCube<rdr::U16>(t, i, c);
}
void initRGBTCtoCube32(rdr::U8** t, const PixelFormat& i, const ColourCube& c) {
    initRGBTCtoCube<rdr::U32>(t, i, c);
}

// Unlike the builders above, these fill an array the caller supplies and allocate nothing. The
// 8-bit one has no swap argument, as a byte has no order.
void initOneRGBTable8(rdr::U8* table, int inMax, int outMax, int outShift) {
    initOneRGBTable(table, inMax, outMax, outShift, false);
}
void initOneRGBTable16(rdr::U16* table, int inMax, int outMax, int outShift, bool swap) {
    initOneRGBTable(table, inMax, outMax, outShift, swap);
}
void initOneRGBTable32(rdr::U32* table, int inMax, int outMax, int outShift, bool swap) {
    initOneRGBTable(table, inMax, outMax, outShift, swap);
}
void initOneRGBCubeTable8(rdr::U8* table, int inMax, int outMax, int outMult) {
    initOneRGBCubeTable(table, inMax, outMax, outMult);
}
void initOneRGBCubeTable16(rdr::U16* table, int inMax, int outMax, int outMult) {
    initOneRGBCubeTable(table, inMax, outMax, outMult);
}
void initOneRGBCubeTable32(rdr::U32* table, int inMax, int outMax, int outMult) {
    initOneRGBCubeTable(table, inMax, outMax, outMult);
}

// The formats stay unnamed because the table already holds their effect; they are there so that
// the signature matches TransFn.
#define QV_TRANS_SIMPLE(IN, OUT, NAME)                                                                 \
    void NAME(void* t, const PixelFormat&, const void* i, int is, const PixelFormat&, void* o, int os, \
              int w, int h) {                                                                          \
        transSimple<IN, OUT>(t, i, is, o, os, w, h);                                                   \
    }
// Only the input format is used, for shifts, masks and part offsets. The output format is already
// in the entries.
#define QV_TRANS_RGB(IN, OUT, CUBE, NAME)                                                                  \
    void NAME(void* t, const PixelFormat& ipf, const void* i, int is, const PixelFormat&, void* o, int os, \
              int w, int h) {                                                                              \
        transRGB<IN, OUT, CUBE>(t, ipf, i, is, o, os, w, h);                                               \
    }

// Simple translators also serve the simple cube tables, so only the RGB kind has separate cube
// versions.
QV_TRANS_SIMPLE(rdr::U8, rdr::U8, transSimple8to8)
QV_TRANS_SIMPLE(rdr::U8, rdr::U16, transSimple8to16)
QV_TRANS_SIMPLE(rdr::U8, rdr::U32, transSimple8to32)
QV_TRANS_SIMPLE(rdr::U16, rdr::U8, transSimple16to8)
QV_TRANS_SIMPLE(rdr::U16, rdr::U16, transSimple16to16)
QV_TRANS_SIMPLE(rdr::U16, rdr::U32, transSimple16to32)
QV_TRANS_RGB(rdr::U16, rdr::U8, false, transRGB16to8)
QV_TRANS_RGB(rdr::U16, rdr::U16, false, transRGB16to16)
QV_TRANS_RGB(rdr::U16, rdr::U32, false, transRGB16to32)
QV_TRANS_RGB(rdr::U32, rdr::U8, false, transRGB32to8)
QV_TRANS_RGB(rdr::U32, rdr::U16, false, transRGB32to16)
QV_TRANS_RGB(rdr::U32, rdr::U32, false, transRGB32to32)
QV_TRANS_RGB(rdr::U16, rdr::U8, true, transRGBCube16to8)
QV_TRANS_RGB(rdr::U16, rdr::U16, true, transRGBCube16to16)
QV_TRANS_RGB(rdr::U16, rdr::U32, true, transRGBCube16to32)
QV_TRANS_RGB(rdr::U32, rdr::U8, true, transRGBCube32to8)
QV_TRANS_RGB(rdr::U32, rdr::U16, true, transRGBCube32to16)
QV_TRANS_RGB(rdr::U32, rdr::U32, true, transRGBCube32to32)

#undef QV_TRANS_SIMPLE
#undef QV_TRANS_RGB

const TransFn transSimpleFns[2][3] = {{transSimple8to8, transSimple8to16, transSimple8to32},
                                      {transSimple16to8, transSimple16to16, transSimple16to32}};
// Rows start at 16-bit input here but at 8-bit input in the simple array, so the row is bpp / 32
// here and bpp / 16 there.
const TransFn transRGBFns[2][3] = {{transRGB16to8, transRGB16to16, transRGB16to32},
                                   {transRGB32to8, transRGB32to16, transRGB32to32}};
// Take the builder from the same column as the translator, or the entry widths will differ.
const InitTCtoTCFn initSimpleTCtoTCFns[3] = {initSimpleTCtoTC8, initSimpleTCtoTC16, initSimpleTCtoTC32};
const InitTCtoTCFn initRGBTCtoTCFns[3] = {initRGBTCtoTC8, initRGBTCtoTC16, initRGBTCtoTC32};
const InitCMtoTCFn initSimpleCMtoTCFns[3] = {initSimpleCMtoTC8, initSimpleCMtoTC16, initSimpleCMtoTC32};

}  // namespace rfb
