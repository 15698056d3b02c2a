#include "appshare/rfb/RREDecoder.h"

#include "appshare/rfb/CMsgHandler.h"
#include "appshare/rfb/CMsgReader.h"
#include "appshare/rfb/PixelIO.h"

namespace rfb {

Decoder* RREDecoder::create(CMsgReader* reader) {
    return new RREDecoder(reader);
}

RREDecoder::RREDecoder(CMsgReader* reader_) : reader(reader_) {}

RREDecoder::~RREDecoder() = default;

namespace {

template <class PIXEL>
void rreDecode(const Rect& r, rdr::InStream* is, CMsgHandler* handler) {
    rdr::U32 count = is->readU32();
    // A count with the top bit set stands for none.
    int nSubrects = count > 0x7fffffffu ? 0 : static_cast<int>(count);
    PIXEL bg = readPixel<PIXEL>(is);
    handler->fillRect(r, bg);
    // The stream ends with the payload, so a count larger than the data
    // throws there instead of looping on.
    for (int i = 0; i < nSubrects; i++) {
        PIXEL pix = readPixel<PIXEL>(is);
        int x = is->readU16();
        int y = is->readU16();
        int w = is->readU16();
        int h = is->readU16();
        // A sub-rectangle is drawn only inside its own rectangle.
        Rect sub = Rect(r.tl.x + x, r.tl.y + y, r.tl.x + x + w, r.tl.y + y + h).intersect(r);
        if (!sub.is_empty()) handler->fillRect(sub, pix);
    }
}

}  // namespace

void RREDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    rdr::InStream* is = reader->getInStream();
    switch (reader->bpp()) {
        case 8:
            rreDecode<rdr::U8>(r, is, handler);
            break;
        case 16:
            rreDecode<rdr::U16>(r, is, handler);
            break;
        case 32:
            rreDecode<rdr::U32>(r, is, handler);
            break;
    }
}

}  // namespace rfb
