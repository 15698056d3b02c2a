#include "appshare/rfb/RawDecoder.h"

#include <algorithm>

#include "appshare/rdr/InStream.h"
#include "appshare/rfb/CMsgHandler.h"
#include "appshare/rfb/CMsgReader.h"

namespace rfb {

Decoder* RawDecoder::create(CMsgReader* reader) {
    return new RawDecoder(reader);
}

RawDecoder::RawDecoder(CMsgReader* reader_) : reader(reader_) {}

RawDecoder::~RawDecoder() = default;

void RawDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    int x = r.tl.x, y = r.tl.y, w = r.width(), h = r.height();
    if (w <= 0 || h <= 0) return;
    // A strip of whole rows, at most about 16,384 pixels unless one row is
    // longer: the image buffer stays small whatever the rectangle.
    int strip = std::max(w, std::min(w * h, 16384 / w * w));
    int nPixels;
    rdr::U8* buf = reader->getImageBuf(strip, w * h, &nPixels);
    int bytesPerRow = w * (reader->bpp() / 8);
    rdr::InStream* is = reader->getInStream();
    while (h > 0) {
        int nRows = std::min(h, nPixels / w);
        is->readBytes(buf, nRows * bytesPerRow);
        handler->imageRect(Rect(x, y, x + w, y + nRows), buf);
        h -= nRows;
        y += nRows;
    }
}

}  // namespace rfb
