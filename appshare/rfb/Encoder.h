// Rectangle encoders of the sharer side and their process-wide registry,
// indexed by encoding number 0-255. Nothing in the viewer creates an
// encoder; the registry answers `supported` for the connection parameters.
// Filled during static start-up and only read afterwards: no lock.
#pragma once

#include "appshare/rfb/Rect.h"

namespace rfb {

class SMsgWriter;
class ImageGetter;
class Encoder;

using EncoderCreateFnType = Encoder* (*)(SMsgWriter*);

class Encoder {
public:
    virtual ~Encoder();
    // True when the whole rectangle was written; otherwise *actual tells
    // what was.
    virtual bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) = 0;
    // The number of RFB rectangles writeRect will emit for r.
    virtual int NumCodedRects(Rect& r);

    // 256 or more throws "Encoder::registerEncoder: encoding out of range".
    static void registerEncoder(unsigned int encoding, EncoderCreateFnType createFn);
    // 256 or more throws "Encoder::unregisterEncoder: encoding out of range".
    static void unregisterEncoder(unsigned int encoding);
    static bool supported(unsigned int encoding);
    static Encoder* createEncoder(unsigned int encoding, SMsgWriter* writer);

private:
    static EncoderCreateFnType createFns[256];
};

}  // namespace rfb
