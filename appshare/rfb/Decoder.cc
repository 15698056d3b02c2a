/*
 * Maps encoding numbers to factory functions and creates decoders from that table. A static object
 * fills the table during start-up; later calls look a number up and run its factory with the
 * reader they were given.
 */
#include "appshare/rfb/Decoder.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/HextileDecoder.h"
#include "appshare/rfb/RREDecoder.h"
#include "appshare/rfb/RawDecoder.h"
#include "appshare/rfb/VideoDecoder.h"
#include "appshare/rfb/ZRLEDecoder.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/util.h"
#include "appshare/rfb/vncDecodeTight.h"

namespace rfb {

// Zero-initialised before any constructor runs, so a DecoderInit in another module may register
// first without its entries being wiped later.
DecoderCreateFnType Decoder::createFns[256] = {};
int DecoderInit::count = 0;

Decoder::~Decoder() = default;

void Decoder::registerDecoder(unsigned int encoding, DecoderCreateFnType createFn) {
    if (encoding > encodingMax) throw rdr::Exception("Decoder::registerDecoder: encoding out of range");
    if (createFns[encoding]) {
        stderrLine("Replacing existing decoder for encoding %s (%d)\n", encodingName(encoding), encoding);
    }
    createFns[encoding] = createFn;
}

bool Decoder::supported(unsigned int encoding) {
    // The range test comes first and guards the array index; createDecoder relies on it for
    // numbers of 256 and up.
    return encoding <= encodingMax && createFns[encoding];
}

Decoder* Decoder::createDecoder(unsigned int encoding, CMsgReader* reader) {
    if (!supported(encoding)) return nullptr;
    return (*createFns[encoding])(reader);
}

DecoderInit::DecoderInit() {
    // Only the construction that finds count at 0 registers; later ones just raise it, which
    // avoids replacement messages.
    if (count++ != 0) return;
    Decoder::registerDecoder(encodingRaw, RawDecoder::create);
    Decoder::registerDecoder(encodingRRE, RREDecoder::create);
    Decoder::registerDecoder(encodingHextile, HextileDecoder::create);
    Decoder::registerDecoder(encodingZRLE, ZRLEDecoder::create);
    Decoder::registerDecoder(encodingTight, vncDecodeTight::create);
    Decoder::registerDecoder(encodingVideo, VideoDecoder::create);
}

// The registry is filled before main even when no user of it is linked in.
static DecoderInit decoderInitObj;

}  // namespace rfb
