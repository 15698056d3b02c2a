/*
 * Encodes a rectangle as Hextile tiles. Each tile is fetched, classified by its colours, and
 * turned into subrectangles in a local buffer, so that raw pixels can still replace them before
 * anything is written. The encoder tracks which background and foreground the receiver holds and
 * sends a colour only when it differs or is no longer known. These remembered colours last for one
 * rectangle.
 */
#include "appshare/rfb/HextileEncoder.h"

#include <algorithm>
#include <cstring>

#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/ColourMap.h"
#include "appshare/rfb/RREEncoder.h"
#include "appshare/rfb/SMsgWriter.h"
#include "appshare/rfb/encodings.h"

namespace rfb {

namespace {

constexpr int kRaw = 1;
constexpr int kBackgroundSpecified = 2;
constexpr int kForegroundSpecified = 4;
constexpr int kAnySubrects = 8;
constexpr int kSubrectsColoured = 16;

// Returns 0 for a solid tile, kAnySubrects for two colours, and kSubrectsColoured as well for
// three or more. Needs at least one pixel, since data[0] is read at once.
template <class PIXEL>
int hextileTestTileType(const PIXEL* data, int w, int h, PIXEL* bg, PIXEL* fg) {
    const PIXEL pix1 = data[0];
    PIXEL pix2 = 0;
    int count1 = 0, count2 = 0, type = 0;
    for (int i = 0; i < w * h; i++) {
        if (data[i] == pix1) {
            count1++;
        } else if (!(type & kAnySubrects)) {
            type |= kAnySubrects;
            pix2 = data[i];
            count2++;
        } else if (data[i] == pix2) {
            count2++;
        } else {
            type |= kSubrectsColoured;
            // A third colour settles the type, so the counts cover only the pixels before it and
            // the background is then an estimate.
            break;
        }
    }
    // The more frequent colour becomes the background, leaving less to cover: A A B B B gives
    // background B and foreground A. A tie goes to the first pixel's colour.
    if (count1 >= count2) {
        *bg = pix1;
        *fg = pix2;
    } else {
        *bg = pix2;
        *fg = pix1;
    }
    return type;
}

// The encoded subrectangles into `out`; their byte count, or -1 when raw
// pixels would be no larger.
template <class PIXEL>
int hextileEncodeTile(PIXEL* data, int w, int h, int type, PIXEL bg, rdr::U8* out) {
    // Also keeps the writes inside the caller's buffer, which is sized for a full 256-pixel tile.
    // For a 4 x 4 tile at 8 bits the limit is 16: seven two-byte subrectangles make 15 bytes with
    // the count, and an eighth would make 17.
    const int limit = w * h * static_cast<int>(sizeof(PIXEL));
    rdr::U8* count = out;
    *count = 0;
    int len = 1;
    bool ok = greedySubrects<PIXEL>(data, w, h, bg, [&](int x, int y, int sw, int sh, PIXEL c) {
        if (type & kSubrectsColoured) {
            if (len + static_cast<int>(sizeof(PIXEL)) > limit) return false;
            std::memcpy(out + len, &c, sizeof(PIXEL));
            len += sizeof(PIXEL);
        }
        // Checked before writing; returning false reports that the tile does not fit, which ends
        // as -1.
        if (len + 2 > limit) return false;
        out[len++] = static_cast<rdr::U8>((x << 4) | y);
        out[len++] = static_cast<rdr::U8>(((sw - 1) << 4) | (sh - 1));
        (*count)++;
        return true;
    });
    return ok ? len : -1;
}

template <class PIXEL>
void hextileEncode(const Rect& r, rdr::OutStream* os, ImageGetter* ig) {
    PIXEL buf[256];
    rdr::U8 encoded[256 * sizeof(PIXEL)];
    PIXEL oldBg = 0, oldFg = 0;
    bool oldBgValid = false, oldFgValid = false;
    Rect t;
    for (t.tl.y = r.tl.y; t.tl.y < r.br.y; t.tl.y += 16) {
        t.br.y = std::min(r.br.y, t.tl.y + 16);
        for (t.tl.x = r.tl.x; t.tl.x < r.br.x; t.tl.x += 16) {
            t.br.x = std::min(r.br.x, t.tl.x + 16);
            ig->getImage(buf, t);
            const int w = t.width(), h = t.height();
            PIXEL bg, fg;
            int type = hextileTestTileType(buf, w, h, &bg, &fg);
            // Nothing is known at the first tile or after a raw one, so the background is sent
            // then even if it is unchanged.
            if (!oldBgValid || oldBg != bg) {
                oldBgValid = true;
                oldBg = bg;
                type |= kBackgroundSpecified;
            }
            int encodedLen = 0;
            if (type & kAnySubrects) {
                if (type & kSubrectsColoured) {
                    // Coloured subrectangles each carry their own colour and overwrite the
                    // receiver's foreground, so the next two-colour tile must send its own.
                    oldFgValid = false;
                } else if (!oldFgValid || oldFg != fg) {
                    oldFgValid = true;
                    oldFg = fg;
                    type |= kForegroundSpecified;
                }
                encodedLen = hextileEncodeTile(buf, w, h, type, bg, encoded);
                if (encodedLen < 0) {
                    // Fetched again because the subrectangle search was given buf as writable
                    // memory and may have changed it.
                    ig->getImage(buf, t);
                    os->writeU8(kRaw);
                    os->writeBytes(buf, w * h * static_cast<int>(sizeof(PIXEL)));
                    // Undoes the bookkeeping above: the colours noted for this tile were never
                    // sent, since a raw tile carries none.
                    oldBgValid = oldFgValid = false;
                    continue;
                }
            }
            // The type byte goes out last in the computation but first on the wire, because it
            // announces which of the parts below follow.
            os->writeU8(static_cast<rdr::U8>(type));
            if (type & kBackgroundSpecified) os->writeBytes(&bg, sizeof(PIXEL));
            if (type & kForegroundSpecified) os->writeBytes(&fg, sizeof(PIXEL));
            if (type & kAnySubrects) os->writeBytes(encoded, encodedLen);
        }
    }
}

}  // namespace

Encoder* HextileEncoder::create(SMsgWriter* writer) {
    return new HextileEncoder(writer);
}

// The tiles must lie between beginRect and endRect. The whole rectangle is written in one call, so
// the third parameter is left untouched.
bool HextileEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect*) {
    writer->beginRect(r, encodingHextile);
    rdr::OutStream* os = writer->getOutStream();
    switch (writer->bpp()) {
        case 8:
            hextileEncode<rdr::U8>(r, os, ig);
            break;
        case 16:
            hextileEncode<rdr::U16>(r, os, ig);
            break;
        case 32:
            hextileEncode<rdr::U32>(r, os, ig);
            break;
    }
    writer->endRect();
    return true;
}

}  // namespace rfb
