/*
 * Encodes a rectangle as one background colour plus solid subrectangles. writeRect fetches the
 * pixels into the writer's image buffer, rreEncode picks the background and has greedySubrects
 * append the pieces to mos, and the rectangle is opened only once the piece count is known. If the
 * pieces outgrow the limit, nothing has been opened yet, so the Raw encoder can take over.
 */
#include "appshare/rfb/RREEncoder.h"

#include <cstring>

#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/ColourMap.h"
#include "appshare/rfb/SMsgWriter.h"
#include "appshare/rfb/encodings.h"

namespace rfb {

namespace {

template <class PIXEL>
void writePixel(rdr::OutStream* os, PIXEL p) {
    os->writeBytes(&p, sizeof(PIXEL));
}

// The subrectangle count, or -1 when the data would outgrow w * h bytes.
template <class PIXEL>
int rreEncode(PIXEL* data, int w, int h, rdr::MemOutStream* os) {
    PIXEL pix[4];
    int counts[4] = {};
    int kept = 0;
    // Only the first four distinct colours are counted and a fifth ends the scan, so the
    // background is the most frequent colour of the scanned part. On a tie the colour met first
    // wins.
    for (int i = 0; i < w * h; i++) {
        int k = 0;
        while (k < kept && pix[k] != data[i]) k++;
        if (k == kept) {
            if (kept == 4) break;
            pix[kept] = data[i];
            kept++;
        }
        counts[k]++;
    }
    int best = 0;
    for (int k = 1; k < kept; k++) {
        if (counts[k] > counts[best]) best = k;
    }
    const PIXEL bg = pix[best];
    writePixel(os, bg);
    int n = 0;
    const int limit = w * h;
    bool ok = greedySubrects<PIXEL>(data, w, h, bg, [&](int x, int y, int sw, int sh, PIXEL c) {
        writePixel(os, c);
        os->writeU16(static_cast<rdr::U16>(x));
        os->writeU16(static_cast<rdr::U16>(y));
        os->writeU16(static_cast<rdr::U16>(sw));
        os->writeU16(static_cast<rdr::U16>(sh));
        n++;
        // The limit is one byte per pixel whatever the pixel size. For 10 x 10 at 8 bits, 1 + 11 *
        // 9 = 100 bytes still pass and a twelfth piece stops the search.
        return os->length() <= limit;
    });
    return ok ? n : -1;
}

}  // namespace

Encoder* RREEncoder::create(SMsgWriter* writer) {
    return new RREEncoder(writer);
}

bool RREEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual) {
    const int w = r.width(), h = r.height();
    const int bpp = writer->bpp();
    if (w <= 0 || h <= 0) return true;
    if (bpp != 8 && bpp != 16 && bpp != 32) return writer->writeRect(r, encodingRaw, ig, actual);
    // One spare pixel beyond the rectangle is never read; the buffer is the
    // writer's shared one.
    rdr::U8* buf = writer->getImageBuf(w * h);
    ig->getImage(buf, r);
    mos.clear();
    int n;
    switch (bpp) {
        case 8:
            n = rreEncode(buf, w, h, &mos);
            break;
        case 16:
            n = rreEncode(reinterpret_cast<rdr::U16*>(buf), w, h, &mos);
            break;
        default:
            n = rreEncode(reinterpret_cast<rdr::U32*>(buf), w, h, &mos);
            break;
    }
    // The search has overwritten parts of buf with the background, but Raw fetches the pixels from
    // ig again.
    if (n < 0) return writer->writeRect(r, encodingRaw, ig, actual);
    writer->beginRect(r, encodingRRE);
    rdr::OutStream* os = writer->getOutStream();
    os->writeU32(static_cast<rdr::U32>(n));
    os->writeBytes(mos.data(), mos.length());
    writer->endRect();
    return true;
}

}  // namespace rfb
