/*
 * Compresses a rectangle into a memory stream, then sends it as one ZRLE rectangle. writeRect
 * picks a zrleEncode instance by pixel size and compact form; that fetches one tile at a time, and
 * zrleEncodeTile scans it for runs and colours, estimates the size of each form and writes the
 * cheapest through the zlib stream. The payload is built before the rectangle header goes out,
 * because its length and its possibly reduced height are known only then. The zlib stream carries
 * on between rectangles, so they must reach the viewer in the order they were encoded.
 */
#include "appshare/rfb/ZRLEEncoder.h"

#include <algorithm>
#include <cstring>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/ColourMap.h"
#include "appshare/rfb/Configuration.h"
#include "appshare/rfb/ConnParams.h"
#include "appshare/rfb/SMsgWriter.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/zrleCPixel.h"

namespace rfb {

int ZRLEEncoder::maxLen = SMsgWriter::kMaxRectPayload - 4;
rdr::MemOutStream* ZRLEEncoder::sharedMos = nullptr;

namespace {

constexpr int kTile = 64;

// Bits per packed index by palette size - 1.
constexpr int bitsPerPackedPixel[16] = {0, 1, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};

// The tile palette: up to 127 colours in order of first appearance, found
// through an open hash of 4,096 + 127 slots.
template <class PIXEL>
class TilePalette {
public:
    TilePalette() { reset(); }
    // Clearing `index` is enough: 255 marks an empty slot, a key is read only where the slot is in
    // use, and stored positions end at 126.
    void reset() {
        size = 0;
        std::memset(index, 255, sizeof(index));
    }
    // Probing needs no wrap-around: hashes end at 4095 and at most 127 slots are in use, so the
    // search meets an empty slot by 4222, the last one. Once 127 colours are stored, each call
    // just raises `size`, whether the colour is known or not; 128 or more tells chooseTileForm to
    // pass over palettes.
    void insert(PIXEL p) {
        if (size < 127) {
            int i = static_cast<int>((p ^ (static_cast<rdr::U32>(p) >> 17)) & 4095);
            while (index[i] != 255 && key[i] != p) i++;
            if (index[i] != 255) return;
            index[i] = static_cast<rdr::U8>(size);
            key[i] = p;
            palette[size] = p;
        }
        size++;
    }
    // Gives 255 for a colour that was not inserted. The tile writers ask only when the palette
    // form was chosen, and then scanTile has stored every colour of the tile.
    rdr::U8 lookup(PIXEL p) const {
        int i = static_cast<int>((p ^ (static_cast<rdr::U32>(p) >> 17)) & 4095);
        while (index[i] != 255 && key[i] != p) i++;
        return index[i];
    }
    PIXEL palette[127];
    int size;

private:
    rdr::U8 index[4096 + 127];
    PIXEL key[4096 + 127];
};

template <class PIXEL, ZrleCPixel FORM>
inline void writeCPixel(rdr::OutStream* os, PIXEL p) {
    rdr::U8 b[4];
    // The bytes go out as they lie in memory, without swapping; A24 leaves out the last one and
    // B24 the first.
    std::memcpy(b, &p, sizeof(PIXEL));
    if constexpr (FORM == ZrleCPixel::A24) {
        os->writeBytes(b, 3);
    } else if constexpr (FORM == ZrleCPixel::B24) {
        os->writeBytes(b + 1, 3);
    } else {
        os->writeBytes(b, sizeof(PIXEL));
    }
}

template <class PIXEL, ZrleCPixel FORM>
constexpr int cpixelBytes() {
    return FORM == ZrleCPixel::Full ? static_cast<int>(sizeof(PIXEL)) : 3;
}

// The inverse of the decoder's readRunLength; `len` must be at least 1. A run of 300 is stored as
// 299, bytes 255 and 44. A run of 256 is 255 and 0, since a 255 must be followed by another byte.
inline void writeRunLength(rdr::OutStream* os, int len) {
    len -= 1;
    while (len >= 255) {
        os->writeU8(255);
        len -= 255;
    }
    os->writeU8(static_cast<rdr::U8>(len));
}

// Counts the tile's runs and single pixels and fills its palette.
template <class PIXEL>
void scanTile(PIXEL* data, PIXEL* endp, TilePalette<PIXEL>& ph, int& runs, int& singles) {
    runs = 0;
    singles = 0;
    // Relies on *endp differing from the last pixel, as the comparisons with *q do not test for
    // the end. One insert per run is enough to collect the colours.
    for (PIXEL* p = data; p < endp;) {
        PIXEL* q = p + 1;
        if (*q != *p) {
            singles++;
        } else {
            while (*q == *p) q++;
            runs++;
        }
        ph.insert(*p);
        p = q;
    }
}

struct TileForm {
    bool rle = false;
    bool palette = false;
};

// The subencoding of the smallest estimated size: raw, plain RLE, palette
// RLE or packed palette (the last two only for palettes that fit them).
inline TileForm chooseTileForm(int n, int B, int runs, int singles, int paletteSize) {
    TileForm form;
    // For 4,096 pixels of 3 bytes in two colours, with 100 runs and 50 singles, raw is 12,288,
    // plain runs 4 x 150 = 600, palette runs 6 + 200 + 50 = 256 and packed 6 + 512 = 518, so
    // palette runs win. On a tie the form tried earlier stays.
    long long estimated = static_cast<long long>(n) * B;
    // Counts one length byte per run; the further bytes of runs of 256 or more are left out of the
    // estimate.
    long long plainRle = static_cast<long long>(B + 1) * (runs + singles);
    if (plainRle < estimated) {
        form.rle = true;
        estimated = plainRle;
    }
    if (paletteSize >= 128) return form;
    long long paletteRle = static_cast<long long>(B) * paletteSize + 2 * runs + singles;
    if (paletteRle < estimated) {
        form.rle = true;
        form.palette = true;
        estimated = paletteRle;
    }
    if (paletteSize < 17) {
        long long packed = static_cast<long long>(B) * paletteSize +
                           static_cast<long long>(n) * bitsPerPackedPixel[paletteSize - 1] / 8;
        if (packed < estimated) {
            form.rle = false;
            form.palette = true;
        }
    }
    return form;
}

template <class PIXEL, ZrleCPixel FORM>
void writeRleTile(PIXEL* data, PIXEL* endp, rdr::OutStream* os, TilePalette<PIXEL>& ph, bool usePalette) {
    for (PIXEL* p = data; p < endp;) {
        PIXEL* q = p + 1;
        while (q < endp && *q == *p) q++;
        const int len = static_cast<int>(q - p);
        if (usePalette) {
            const rdr::U8 idx = ph.lookup(*p);
            // A pair costs two bytes in either form; from three pixels on, the run form is
            // shorter.
            if (len <= 2) {
                os->writeU8(idx);
                if (len == 2) os->writeU8(idx);
            } else {
                os->writeU8(idx | 128);
                writeRunLength(os, len);
            }
        } else {
            writeCPixel<PIXEL, FORM>(os, *p);
            writeRunLength(os, len);
        }
        p = q;
    }
}

// Palette indices packed into bytes, each row starting a new byte.
template <class PIXEL>
void writePackedTile(PIXEL* data, int w, int h, rdr::OutStream* os, TilePalette<PIXEL>& ph) {
    const int bppp = bitsPerPackedPixel[ph.size - 1];
    PIXEL* p = data;
    for (int y = 0; y < h; y++) {
        rdr::U8 nbits = 0, byte = 0;
        for (int x = 0; x < w; x++, p++) {
            byte = static_cast<rdr::U8>((byte << bppp) | ph.lookup(*p));
            nbits += bppp;
            if (nbits >= 8) {
                os->writeU8(byte);
                nbits = 0;
                byte = 0;
            }
        }
        // Moves a partial byte's pixels to its high bits, where the decoder looks first: a
        // 10-pixel row at 1 bit ends with two bits shifted up by 6.
        if (nbits > 0) os->writeU8(static_cast<rdr::U8>(byte << (8 - nbits)));
    }
}

template <class PIXEL, ZrleCPixel FORM>
void zrleEncodeTile(PIXEL* data, int w, int h, rdr::OutStream* os, TilePalette<PIXEL>& ph) {
    constexpr int B = cpixelBytes<PIXEL, FORM>();
    ph.reset();
    const int n = w * h;
    // The buffer must hold one pixel more than the tile, because *endp is written below.
    PIXEL* const endp = data + n;
    // Stops run scans at the tile's end.
    *endp = static_cast<PIXEL>(~*(endp - 1));
    int runs = 0, singles = 0;
    scanTile(data, endp, ph, runs, singles);
    if (ph.size == 1) {
        os->writeU8(1);
        writeCPixel<PIXEL, FORM>(os, ph.palette[0]);
        return;
    }
    const TileForm form = chooseTileForm(n, B, runs, singles, ph.size);
    // Must come before the mode byte: zero there means no palette, and a count of 128 or more
    // would run into the run-length bit. It also makes the palette loop write nothing.
    if (!form.palette) ph.size = 0;
    os->writeU8(static_cast<rdr::U8>((form.rle ? 128 : 0) | ph.size));
    for (int i = 0; i < ph.size; i++) writeCPixel<PIXEL, FORM>(os, ph.palette[i]);
    if (form.rle) {
        writeRleTile<PIXEL, FORM>(data, endp, os, ph, form.palette);
    } else if (form.palette) {
        writePackedTile(data, w, h, os, ph);
    } else if constexpr (FORM == ZrleCPixel::Full) {
        os->writeBytes(data, n * B);
    } else {
        for (PIXEL* p = data; p < endp; p++) writeCPixel<PIXEL, FORM>(os, *p);
    }
}

template <class PIXEL, ZrleCPixel FORM>
bool zrleEncode(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,
                Rect* actual, ImageGetter* ig) {
    constexpr int B = cpixelBytes<PIXEL, FORM>();
    zos->setUnderlying(mos);
    // The largest a row of tiles can get: raw pixels and a mode byte per tile, then an allowance
    // for zlib's own overhead. At width 1,920 and 3 bytes this is 368,640 + 31 = 368,671, plus 11
    // + 5 x 11, in all 368,737.
    long long worst = static_cast<long long>(r.width()) * kTile * B + 1 + r.width() / kTile;
    worst += 11 + 5 * (worst >> 15);
    TilePalette<PIXEL> palette;
    Rect t;
    for (t.tl.y = r.tl.y; t.tl.y < r.br.y; t.tl.y += kTile) {
        // Checked before a row starts, since tiles already written to the zlib stream cannot be
        // taken back. The flush after each row brings the length up to date for this test.
        if (mos->length() + worst > maxLen) {
            if (t.tl.y == r.tl.y) throw rdr::Exception("ZRLE: not enough space for first line?");
            actual->tl.x = r.tl.x;
            actual->tl.y = r.tl.y;
            actual->br.x = r.br.x;
            actual->br.y = t.tl.y;
            return false;
        }
        t.br.y = std::min(r.br.y, t.tl.y + kTile);
        for (t.tl.x = r.tl.x; t.tl.x < r.br.x; t.tl.x += kTile) {
            t.br.x = std::min(r.br.x, t.tl.x + kTile);
            ig->getImage(buf, t);
            zrleEncodeTile<PIXEL, FORM>(static_cast<PIXEL*>(buf), t.width(), t.height(), zos, palette);
        }
        zos->flush();
    }
    return true;
}

}  // namespace

Encoder* ZRLEEncoder::create(SMsgWriter* writer) {
    return new ZRLEEncoder(writer);
}

ZRLEEncoder::ZRLEEncoder(SMsgWriter* writer_)
    : writer(writer_),
      zos(nullptr, 0, zlibLevel),
      mos(sharedMos ? sharedMos : new rdr::MemOutStream(129 * 1024)) {}

ZRLEEncoder::~ZRLEEncoder() {
    // Ownership is told by comparing pointers, so sharedMos must keep its value from an encoder's
    // construction to its destruction.
    if (mos != sharedMos) delete mos;
}

bool ZRLEEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual) {
    // One tile and the spare pixel that ends its run scans.
    void* buf = writer->getImageBuf(kTile * kTile + 4);
    mos->clear();
    Rect done = r;
    bool whole = true;
    const PixelFormat& pf = writer->getConnParams()->pf();
    switch (writer->bpp()) {
        case 8:
            whole = zrleEncode<rdr::U8, ZrleCPixel::Full>(r, mos, &zos, buf, maxLen, &done, ig);
            break;
        case 16:
            whole = zrleEncode<rdr::U16, ZrleCPixel::Full>(r, mos, &zos, buf, maxLen, &done, ig);
            break;
        case 32:
            switch (zrleCPixelForm(pf)) {
                case ZrleCPixel::A24:
                    whole = zrleEncode<rdr::U32, ZrleCPixel::A24>(r, mos, &zos, buf, maxLen, &done, ig);
                    break;
                case ZrleCPixel::B24:
                    whole = zrleEncode<rdr::U32, ZrleCPixel::B24>(r, mos, &zos, buf, maxLen, &done, ig);
                    break;
                case ZrleCPixel::Full:
                    whole = zrleEncode<rdr::U32, ZrleCPixel::Full>(r, mos, &zos, buf, maxLen, &done, ig);
                    break;
            }
            break;
        default:
            return true;
    }
    // When the result is false, the rows from done.br.y down are still to be sent by the caller.
    if (actual) *actual = done;
    writer->beginRect(done, encodingZRLE);
    rdr::OutStream* os = writer->getOutStream();
    os->writeU32(static_cast<rdr::U32>(mos->length()));
    os->writeBytes(mos->data(), mos->length());
    writer->endRect();
    return whole;
}

}  // namespace rfb
