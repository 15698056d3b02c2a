// Rectangle decoders and their process-wide registry, indexed by encoding
// number 0-255. The registry is filled during static start-up (DecoderInit)
// and only read afterwards, so it takes no lock. A decoder belongs to the
// message reader that created it and runs on that reader's thread.
#pragma once

#include "appshare/rfb/Rect.h"

namespace rfb {

class CMsgReader;
class CMsgHandler;
class Decoder;

using DecoderCreateFnType = Decoder* (*)(CMsgReader*);

class Decoder {
public:
    virtual ~Decoder();
    // Reads the rectangle's payload from the reader's in-stream (which holds
    // exactly that payload) and draws it through the handler's fillRect
    // and imageRect. Bad data throws rdr::Exception.
    virtual void readRect(const Rect& r, CMsgHandler* handler) = 0;

    // 256 or more throws "Decoder::registerDecoder: encoding out of range";
    // a second factory for an encoding replaces the first after a line on
    // standard error.
    static void registerDecoder(unsigned int encoding, DecoderCreateFnType createFn);
    static bool supported(unsigned int encoding);
    // A new decoder, or null for an encoding without a factory.
    static Decoder* createDecoder(unsigned int encoding, CMsgReader* reader);

private:
    static DecoderCreateFnType createFns[256];
};

// One static instance in every module that uses decoders; the first
// construction registers Raw, RRE, Hextile, ZRLE, Tight and Video.
class DecoderInit {
public:
    DecoderInit();

private:
    static int count;
};

}  // namespace rfb
