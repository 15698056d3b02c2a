// Hextile rectangles (encoding 5): 16 x 16 tiles, raw or background with solid sub-rectangles clipped to
// their tile. Made by the message reader on first use; viewer thread only.
#pragma once

#include "appshare/rfb/Decoder.h"

namespace rfb {

class HextileDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~HextileDecoder() override;
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit HextileDecoder(CMsgReader* reader);
    CMsgReader* reader;
};

}  // namespace rfb
