/*
 * Maps encoding numbers to encoder factories. Registration fills a slot and unregistration empties
 * it, and both lookup and creation treat an empty slot as unsupported.
 */
#include "appshare/rfb/Encoder.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/util.h"

namespace rfb {

EncoderCreateFnType Encoder::createFns[256] = {};

Encoder::~Encoder() = default;

// The default suits encoders that emit one rectangle per call; one that splits its input has to
// override it.
int Encoder::NumCodedRects(Rect&) {
    return 1;
}

void Encoder::registerEncoder(unsigned int encoding, EncoderCreateFnType createFn) {
    if (encoding > encodingMax) throw rdr::Exception("Encoder::registerEncoder: encoding out of range");
    if (createFns[encoding]) {
        stderrLine("Replacing existing encoder for encoding %s (%d)\n", encodingName(encoding), encoding);
    }
    createFns[encoding] = createFn;
}

void Encoder::unregisterEncoder(unsigned int encoding) {
    if (encoding > encodingMax) throw rdr::Exception("Encoder::unregisterEncoder: encoding out of range");
    createFns[encoding] = nullptr;
}

bool Encoder::supported(unsigned int encoding) {
    return encoding <= encodingMax && createFns[encoding];
}

// Gives null both for a number out of range and for an empty slot, so callers must check the
// result.
Encoder* Encoder::createEncoder(unsigned int encoding, SMsgWriter* writer) {
    if (!supported(encoding)) return nullptr;
    return (*createFns[encoding])(writer);
}

}  // namespace rfb
