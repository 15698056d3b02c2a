/*
 * Inflates ZRLE tiles and draws them through the message handler. readRect picks a zrleDecode
 * instance by bits per pixel and, at 32, by the compact form that zrleCPixelForm finds for the
 * connection's format. zrleDecode checks the length prefix, points the decoder's inflater at that
 * many bytes and walks the tiles left to right, top to bottom. Each tile is a mode byte, an
 * optional palette and, unless it is one solid colour, a body unpacked into one shared tile
 * buffer. Malformed data throws before its own tile is drawn, but earlier tiles have already gone
 * to the handler.
 */
#include "appshare/rfb/ZRLEDecoder.h"

#include <algorithm>
#include <cstring>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/CMsgHandler.h"
#include "appshare/rfb/CMsgReader.h"
#include "appshare/rfb/PixelFill.h"
#include "appshare/rfb/PixelFormat.h"
#include "appshare/rfb/PixelIO.h"
#include "appshare/rfb/zrleCPixel.h"

namespace rfb {

// Decides whether a 32-bit pixel can travel as three bytes. The joined channel masks must leave
// the top or the bottom byte of the value unused, and the byte order then tells whether that spare
// byte comes last (A24) or first (B24). Maxima of 255 at shifts 16, 8 and 0 give 0xffffff, so a
// little-endian format is A24 and a big-endian one B24. The encoder calls this too: both ends must
// get the same answer for the same format.
ZrleCPixel zrleCPixelForm(const PixelFormat& pf) {
    if (pf.bpp != 32 || !pf.trueColour || pf.depth > 24) return ZrleCPixel::Full;
    auto bits = [](int max, int shift) -> unsigned long long {
        // An unusable channel sets every bit, which fails both fit tests and so forces Full.
        if (max <= 0 || shift < 0 || shift > 31) return ~0ULL;
        return static_cast<unsigned long long>(max) << shift;
    };
    unsigned long long used =
        bits(pf.redMax, pf.redShift) | bits(pf.greenMax, pf.greenShift) | bits(pf.blueMax, pf.blueShift);
    bool fitsLow = used < (1ULL << 24);
    bool fitsHigh = (used & 0xffULL) == 0 && used < (1ULL << 32);
    // A mask such as 0x00ffff00 fits both low and high; testing for A24 first settles it the same
    // way in either byte order.
    if ((fitsLow && !pf.bigEndian) || (fitsHigh && pf.bigEndian)) return ZrleCPixel::A24;
    if ((fitsLow && pf.bigEndian) || (fitsHigh && !pf.bigEndian)) return ZrleCPixel::B24;
    return ZrleCPixel::Full;
}

Decoder* ZRLEDecoder::create(CMsgReader* reader) {
    return new ZRLEDecoder(reader);
}

ZRLEDecoder::ZRLEDecoder(CMsgReader* reader_) : reader(reader_) {}

ZRLEDecoder::~ZRLEDecoder() = default;

namespace {

constexpr int kTileSize = 64;

template <class PIXEL, ZrleCPixel FORM>
inline PIXEL readCPixel(rdr::InStream* is) {
    if constexpr (FORM == ZrleCPixel::A24) {
        return is->readOpaque24A();
    } else if constexpr (FORM == ZrleCPixel::B24) {
        return is->readOpaque24B();
    } else {
        return readPixel<PIXEL>(is);
    }
}

[[noreturn]] void fail(const char* what) {
    throw rdr::Exception(what);
}

// Packed palette indexes, `BITS` per pixel, most significant first, every
// row on a fresh byte. Returns non-zero when an index lies beyond the
// palette (CHECK is false when every index of the width is in it; only the
// low 7 bits of an 8-bit index count).
template <class PIXEL, int BITS, bool CHECK>
int unpackRows(rdr::InStream* is, const PIXEL* palette, int palSize, PIXEL* ptr, int tw, int th) {
    constexpr int perByte = 8 / BITS;
    constexpr int mask = BITS == 8 ? 127 : (1 << BITS) - 1;
    // At 4 bits, a row of 11 pixels is five whole bytes and a rest of one pixel, held in the high
    // half of a sixth byte.
    const int whole = tw / perByte, rest = tw - whole * perByte;
    int worst = 0;
    for (int y = 0; y < th; y++) {
        for (int i = 0; i < whole; i++) {
            const int byte = is->readU8();
#pragma GCC unroll 8
            for (int k = 0; k < perByte; k++) {
                const int index = (byte >> (8 - BITS * (k + 1))) & mask;
                // Errors are only gathered here, which keeps the loop free of branches out of it;
                // the caller throws once the tile is unpacked.
                if (CHECK) worst |= index >= palSize;
                ptr[k] = palette[index];
            }
            ptr += perByte;
        }
        if (rest) {
            const int byte = is->readU8();
            for (int k = 0; k < rest; k++) {
                const int index = (byte >> (8 - BITS * (k + 1))) & mask;
                worst |= index >= palSize;
                *ptr++ = palette[index];
            }
        }
    }
    return worst;
}

// Two colours, a bit per pixel: each half byte is looked up as four pixels.
template <class PIXEL>
void unpackBits(rdr::InStream* is, const PIXEL* palette, PIXEL* ptr, int tw, int th) {
    // Entry 5 (binary 0101) holds colours 0, 1, 0, 1. Indexes need no check: zrleDecode deals with
    // one-colour palettes itself, so a 1-bit body has exactly two colours.
    PIXEL quads[16][4];
    for (int n = 0; n < 16; n++)
        for (int k = 0; k < 4; k++) quads[n][k] = palette[(n >> (3 - k)) & 1];
    const int whole = tw / 8, rest = tw - whole * 8;
    for (int y = 0; y < th; y++) {
        for (int i = 0; i < whole; i++) {
            const int byte = is->readU8();
            memcpy(ptr, quads[byte >> 4], sizeof quads[0]);
            memcpy(ptr + 4, quads[byte & 15], sizeof quads[0]);
            ptr += 8;
        }
        if (rest) {
            const int byte = is->readU8();
            for (int k = 0; k < rest; k++) *ptr++ = palette[(byte >> (7 - k)) & 1];
        }
    }
}

template <class PIXEL, int BITS>
int unpackIndexes(rdr::InStream* is, const PIXEL* palette, int palSize, PIXEL* ptr, int tw, int th) {
    constexpr int mask = BITS == 8 ? 127 : (1 << BITS) - 1;
    if constexpr (BITS == 1) {
        unpackBits(is, palette, ptr, tw, th);
        return 0;
    }
    if constexpr (BITS == 2) {
        // Three or four colours: each half byte is looked up as two pixels,
        // entries beyond the palette marked so that using one fails.
        PIXEL pairs[16][2];
        bool bad[16];
        for (int n = 0; n < 16; n++) {
            pairs[n][0] = palette[n >> 2];
            pairs[n][1] = palette[n & 3];
            // With three colours, index 3 is out of range, so entries 3, 7, 11 and 12 to 15 are
            // marked.
            bad[n] = (n >> 2) >= palSize || (n & 3) >= palSize;
        }
        const int whole = tw / 4, rest = tw - whole * 4;
        int worst = 0;
        for (int y = 0; y < th; y++) {
            for (int i = 0; i < whole; i++) {
                const int byte = is->readU8();
                worst |= bad[byte >> 4] | bad[byte & 15];
                memcpy(ptr, pairs[byte >> 4], sizeof pairs[0]);
                memcpy(ptr + 2, pairs[byte & 15], sizeof pairs[0]);
                ptr += 4;
            }
            if (rest) {
                const int byte = is->readU8();
                for (int k = 0; k < rest; k++) {
                    const int index = (byte >> (6 - 2 * k)) & 3;
                    worst |= index >= palSize;
                    *ptr++ = palette[index];
                }
            }
        }
        return worst;
    }
    // A full palette, such as 16 colours at 4 bits, cannot be exceeded, so the whole-byte loop
    // goes unchecked. At 8 bits the mask is 127 and a palette has at most 127 colours, so that
    // width takes the checked path.
    if (palSize > mask) return unpackRows<PIXEL, BITS, false>(is, palette, palSize, ptr, tw, th);
    return unpackRows<PIXEL, BITS, true>(is, palette, palSize, ptr, tw, th);
}

// 1 plus the sum of the bytes, each 255 followed by another; longer than
// `left` is an error.
inline int readRunLength(rdr::InStream* is, int left) {
    int len = 1;
    int b;
    do {
        b = is->readU8();
        len += b;
        // Tested after each byte, so a long chain of 255s ends as soon as it passes the space
        // left, and callers may fill the returned length without a check of their own. Bytes 255
        // and 10 give 1 + 255 + 10 = 266.
        if (len > left) fail("ZRLE run longer than its tile");
    } while (b == 255);
    return len;
}

template <class PIXEL, ZrleCPixel FORM>
void zrleDecode(const Rect& r, rdr::InStream* is, rdr::ZlibInStream* zis, PIXEL* buf, CMsgHandler* handler) {
    rdr::U32 length = is->readU32();
    // Compared before the cast to int below, so a huge length is refused rather than turned
    // negative.
    if (length > static_cast<rdr::U32>(is->avail())) fail("ZRLE data longer than its rectangle");
    zis->setUnderlying(is, static_cast<int>(length));
    Rect t;
    // Kept from tile to tile, each overwriting just its first palSize entries. The largest palette
    // has 127 colours; the 128th slot keeps a 7-bit index of 127 inside the array until it is
    // rejected.
    PIXEL palette[128] = {};

    for (t.tl.y = r.tl.y; t.tl.y < r.br.y; t.tl.y += kTileSize) {
        t.br.y = std::min(r.br.y, t.tl.y + kTileSize);
        for (t.tl.x = r.tl.x; t.tl.x < r.br.x; t.tl.x += kTileSize) {
            t.br.x = std::min(r.br.x, t.tl.x + kTileSize);
            const int tw = t.width(), th = t.height();
            const int pixels = tw * th;

            // The top bit selects run lengths and the low seven bits give the palette size: 0 is
            // raw pixels, 16 is packed 4-bit indexes and 130 is palette runs over two colours.
            int mode = zis->readU8();
            bool rle = (mode & 128) != 0;
            int palSize = mode & 127;
            for (int i = 0; i < palSize; i++) palette[i] = readCPixel<PIXEL, FORM>(zis);

            // A solid tile has no body. The run bit is not looked at here, so mode 129 is handled
            // just like mode 1.
            if (palSize == 1) {
                handler->fillRect(t, palette[0]);
                continue;
            }

            // Rows lie tw pixels apart with no gap, even in the narrower tiles at the right edge,
            // so a run may carry on into the next row.
            PIXEL* ptr = buf;
            PIXEL* const end = buf + pixels;
            if (!rle) {
                if (palSize == 0) {
                    if constexpr (FORM == ZrleCPixel::Full) {
                        zis->readBytes(buf, pixels * static_cast<int>(sizeof(PIXEL)));
                    } else {
                        while (ptr < end) *ptr++ = readCPixel<PIXEL, FORM>(zis);
                    }
                } else {
                    const int bppp = palSize > 16 ? 8 : (palSize > 4 ? 4 : (palSize > 2 ? 2 : 1));
                    int bad = 0;
                    switch (bppp) {
                        case 1:
                            bad = unpackIndexes<PIXEL, 1>(zis, palette, palSize, buf, tw, th);
                            break;
                        case 2:
                            bad = unpackIndexes<PIXEL, 2>(zis, palette, palSize, buf, tw, th);
                            break;
                        case 4:
                            bad = unpackIndexes<PIXEL, 4>(zis, palette, palSize, buf, tw, th);
                            break;
                        default:
                            bad = unpackIndexes<PIXEL, 8>(zis, palette, palSize, buf, tw, th);
                            break;
                    }
                    // Comes before imageRect, so a tile with a bad index is never drawn.
                    if (bad) fail("ZRLE palette index beyond the palette");
                }
            } else if (palSize == 0) {
                while (ptr < end) {
                    PIXEL pix = readCPixel<PIXEL, FORM>(zis);
                    int len = readRunLength(zis, static_cast<int>(end - ptr));
                    fillPixels(ptr, len, pix);
                    ptr += len;
                }
            } else {
                while (ptr < end) {
                    int index = zis->readU8();
                    if (!(index & 128)) {
                        // Single pixels are the common case of text.
                        if (index >= palSize) fail("ZRLE palette index beyond the palette");
                        *ptr++ = palette[index];
                        continue;
                    }
                    // Bounded by the space left in the tile, which keeps fillPixels from writing
                    // past `end`.
                    int len = readRunLength(zis, static_cast<int>(end - ptr));
                    index &= 127;
                    if (index >= palSize) fail("ZRLE palette index beyond the palette");
                    fillPixels(ptr, len, palette[index]);
                    ptr += len;
                }
            }
            // The next tile is unpacked into the same buffer, so the handler must be done with the
            // pixels when this call returns.
            handler->imageRect(t, buf);
        }
    }
    zis->reset();
}

}  // namespace

void ZRLEDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    rdr::InStream* is = reader->getInStream();
    int bpp = reader->bpp();
    if (bpp != 8 && bpp != 16 && bpp != 32) return;
    // One full tile of 32-bit pixels, 16,384 bytes, which covers the narrower pixel types too.
    rdr::U8* buf = reader->getImageBuf(kTileSize * kTileSize * 4);
    switch (bpp) {
        case 8:
            zrleDecode<rdr::U8, ZrleCPixel::Full>(r, is, &zis, buf, handler);
            break;
        case 16:
            zrleDecode<rdr::U16, ZrleCPixel::Full>(r, is, &zis, reinterpret_cast<rdr::U16*>(buf), handler);
            break;
        case 32:
            switch (zrleCPixelForm(handler->cp.pf())) {
                case ZrleCPixel::A24:
                    zrleDecode<rdr::U32, ZrleCPixel::A24>(r, is, &zis, reinterpret_cast<rdr::U32*>(buf),
                                                          handler);
                    break;
                case ZrleCPixel::B24:
                    zrleDecode<rdr::U32, ZrleCPixel::B24>(r, is, &zis, reinterpret_cast<rdr::U32*>(buf),
                                                          handler);
                    break;
                case ZrleCPixel::Full:
                    zrleDecode<rdr::U32, ZrleCPixel::Full>(r, is, &zis, reinterpret_cast<rdr::U32*>(buf),
                                                           handler);
                    break;
            }
            break;
    }
}

}  // namespace rfb
