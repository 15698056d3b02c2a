// RRE rectangles (encoding 2): a background and solid sub-rectangles, each clipped to its rectangle.
// Made by the message reader on first use; viewer thread only.
#pragma once

#include "appshare/rfb/Decoder.h"

namespace rfb {

class RREDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~RREDecoder() override;
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit RREDecoder(CMsgReader* reader);
    CMsgReader* reader;
};

}  // namespace rfb
