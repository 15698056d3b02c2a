// ZRLE rectangles (encoding 16): 64 x 64 tiles inflated from one zlib stream
// that runs across every ZRLE rectangle until the decoder is dropped (at a
// new server pixel format). Palette indexes at or beyond the tile's palette
// and runs longer than the tile are errors. Viewer thread only.
#pragma once

#include "appshare/rdr/ZlibInStream.h"
#include "appshare/rfb/Decoder.h"

namespace rfb {

class ZRLEDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~ZRLEDecoder() override;
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit ZRLEDecoder(CMsgReader* reader);
    CMsgReader* reader;
    rdr::ZlibInStream zis;
};

}  // namespace rfb
