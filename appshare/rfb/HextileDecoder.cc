/*
 * Decodes Hextile rectangles tile by tile, left to right and top to bottom. Each tile is read from
 * the reader's stream into one shared image buffer and handed to the handler before the next
 * overwrites it. The pixel size picks the template instance, and background and foreground colours
 * carry over between tiles of a rectangle.
 */
#include "appshare/rfb/HextileDecoder.h"

#include <algorithm>

#include "appshare/rfb/CMsgHandler.h"
#include "appshare/rfb/CMsgReader.h"
#include "appshare/rfb/PixelIO.h"

namespace rfb {

Decoder* HextileDecoder::create(CMsgReader* reader) {
    return new HextileDecoder(reader);
}

HextileDecoder::HextileDecoder(CMsgReader* reader_) : reader(reader_) {}

HextileDecoder::~HextileDecoder() = default;

namespace {

constexpr int hextileRaw = 1;
constexpr int hextileBgSpecified = 2;
constexpr int hextileFgSpecified = 4;
constexpr int hextileAnySubrects = 8;
constexpr int hextileSubrectsColoured = 16;

template <class PIXEL>
void hextileDecode(const Rect& r, rdr::InStream* is, PIXEL* buf, CMsgHandler* handler) {
    Rect t;
    // Declared outside the loops because a tile without the matching flag reuses the colour last
    // read. They start at 0 for each rectangle.
    PIXEL bg = 0;
    PIXEL fg = 0;
    for (t.tl.y = r.tl.y; t.tl.y < r.br.y; t.tl.y += 16) {
        // Tiles at the right and bottom edges are cut short: a 37 x 20 rectangle has columns of
        // 16, 16 and 5 pixels and rows of 16 and 4.
        t.br.y = std::min(r.br.y, t.tl.y + 16);
        for (t.tl.x = r.tl.x; t.tl.x < r.br.x; t.tl.x += 16) {
            t.br.x = std::min(r.br.x, t.tl.x + 16);
            int tw = t.width(), th = t.height();
            int mask = is->readU8();
            // The raw flag overrides the others: only pixels follow, and bg and fg keep their
            // values for later tiles.
            if (mask & hextileRaw) {
                is->readBytes(buf, tw * th * static_cast<int>(sizeof(PIXEL)));
                handler->imageRect(t, buf);
                continue;
            }
            if (mask & hextileBgSpecified) bg = readPixel<PIXEL>(is);
            std::fill(buf, buf + tw * th, bg);
            // The order of reads is the wire order: background, foreground, subrectangle count,
            // then the subrectangles.
            if (mask & hextileFgSpecified) fg = readPixel<PIXEL>(is);
            if (mask & hextileAnySubrects) {
                int nSubrects = is->readU8();
                for (int i = 0; i < nSubrects; i++) {
                    if (mask & hextileSubrectsColoured) fg = readPixel<PIXEL>(is);
                    int xy = is->readU8();
                    int wh = is->readU8();
                    // Position and size are packed in nibbles, sizes less one. In a 12 x 16 tile,
                    // xy 0xA3 is (10,3) and wh 0x4F is 5 x 16, which is clipped to 2 x 13.
                    int x = xy >> 4, y = xy & 15;
                    // Clipped to the tile: an edge tile is narrower than the
                    // 16 pixels a sub-rectangle can span.
                    int w = std::min((wh >> 4) + 1, tw - x);
                    int h = std::min((wh & 15) + 1, th - y);
                    // A start beyond the tile leaves nothing to draw, but its bytes have been
                    // consumed, so the stream stays in step.
                    if (w <= 0 || h <= 0) continue;
                    for (int row = 0; row < h; row++) {
                        PIXEL* p = buf + (y + row) * tw + x;
                        std::fill(p, p + w, fg);
                    }
                }
            }
            handler->imageRect(t, buf);
        }
    }
}

}  // namespace

void HextileDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    rdr::InStream* is = reader->getInStream();
    int bpp = reader->bpp();
    if (bpp != 8 && bpp != 16 && bpp != 32) return;
    // 1024 bytes hold a full tile at 32 bits per pixel, the largest case.
    rdr::U8* buf = reader->getImageBuf(16 * 16 * 4);
    switch (bpp) {
        case 8:
            hextileDecode<rdr::U8>(r, is, buf, handler);
            break;
        case 16:
            hextileDecode<rdr::U16>(r, is, reinterpret_cast<rdr::U16*>(buf), handler);
            break;
        case 32:
            hextileDecode<rdr::U32>(r, is, reinterpret_cast<rdr::U32*>(buf), handler);
            break;
    }
}

}  // namespace rfb
