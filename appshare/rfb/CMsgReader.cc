/*
 * Decodes the bodies of server messages and reports them to the handler. Fields are read from the
 * stream that getInStream gives, and each complete item becomes one handler call. A rectangle is
 * checked against the desktop size in the handler's cp, announced with beginRect, decoded, and
 * closed with endRect; CopyRect is handled here and the other encodings by decoders created on
 * first use. Buffer sizes follow the pixel format in cp, so size and format must be set before
 * rectangles arrive.
 */
#include "appshare/rfb/CMsgReader.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/CMsgHandler.h"
#include "appshare/rfb/Decoder.h"
#include "appshare/rfb/util.h"

namespace rfb {

// Both memory streams start out empty, each with its own error text, so that a shortage shows
// whether the message or a rectangle's payload was too short.
CMsgReader::CMsgReader(CMsgHandler* handler_, rdr::InStream* is_)
    : handler(handler_),
      is(is_),
      m_unit(nullptr, 0, "RFB message ended early"),
      m_payload(nullptr, 0, "Rectangle payload ended early"),
      m_current(&m_unit) {
    for (Decoder*& d : decoders) d = nullptr;
}

CMsgReader::~CMsgReader() {
    for (Decoder*& d : decoders) {
        delete d;
        d = nullptr;
    }
    delete[] imageBuf;
}

// Tells whether a whole unit has arrived, without consuming any of it: 20 bytes wanted with 12
// available gives false. A length of zero or less also gives false. An excessive length throws at
// once, rather than leaving the caller to wait for it.
bool CMsgReader::unitComplete(long long length) {
    if (length > kMaxUnitLength) {
        char text[128];
        snprintf(text, sizeof text, "Server message of %lld bytes is too long", length);
        throw rdr::Exception(text);
    }
    return length > 0 && length <= is->avail();
}

void CMsgReader::readSetColourMapEntries() {
    rdr::InStream* in = getInStream();
    in->skip(1);
    int firstColour = in->readU16();
    int nColours = in->readU16();
    // The extra element keeps the vector non-empty, so the handler gets a valid pointer even for
    // zero colours.
    std::vector<rdr::U16> rgbs(static_cast<size_t>(nColours) * 3 + 1);
    for (int i = 0; i < nColours * 3; i++) rgbs[i] = in->readU16();
    handler->setColourMapEntries(firstColour, nColours, rgbs.data());
}

void CMsgReader::readBell() {
    handler->bell();
}

void CMsgReader::readServerCutText() {
    rdr::InStream* in = getInStream();
    in->skip(3);
    rdr::U32 len = in->readU32();
    if (len > kMaxCutText) {
        // Text that is too long is dropped without ending the connection; skipping it leaves the
        // stream at the end of the message.
        in->skip(static_cast<int>(len));
        stderrLine("cut text too long (%u bytes) - ignoring\n", len);
        return;
    }
    // One byte more for the terminator, which the length passed to the handler leaves out.
    std::unique_ptr<char[]> text(new char[len + 1]);
    in->readBytes(text.get(), static_cast<int>(len));
    text[len] = '\0';
    handler->serverCutText(text.get(), static_cast<int>(len));
}

void CMsgReader::readFramebufferUpdateStart() {
    handler->framebufferUpdateStart();
}

void CMsgReader::readFramebufferUpdateEnd() {
    handler->framebufferUpdateEnd();
}

void CMsgReader::checkRect(const Rect& r) {
    // An edge equal to the desktop size passes: on a desktop 100 wide, x 60 with width 40 ends at
    // 100 and fits. An empty rectangle is only logged and still goes on to be decoded.
    if (r.br.x > handler->cp.width || r.br.y > handler->cp.height) {
        stderrLine("Rect too big: %dx%d at %d,%d exceeds %dx%d\n", r.width(), r.height(), r.tl.x, r.tl.y,
                   handler->cp.width, handler->cp.height);
        throw rdr::Exception("Rect too big");
    }
    if (r.is_empty()) stderrLine("Warning: zero size rect\n");
}

Decoder* CMsgReader::decoderFor(unsigned int encoding) {
    // A decoder is kept after its first use, so any state it holds carries over to later
    // rectangles of the same encoding.
    if (encoding < 256 && decoders[encoding]) return decoders[encoding];
    Decoder* d = encoding < 256 ? Decoder::createDecoder(encoding, this) : nullptr;
    // Fatal because the length of an unknown encoding's data is not known, so the next rectangle
    // could not be found. Encodings of 256 and up end here too, which keeps the index below in
    // range.
    if (!d) {
        stderrLine("Unknown rect encoding %u\n", encoding);
        throw rdr::Exception("Unknown rect encoding");
    }
    decoders[encoding] = d;
    return d;
}

// The next rectangle of this encoding gets a new decoder without the old one's state.
void CMsgReader::dropDecoder(unsigned int encoding) {
    if (encoding >= 256) return;
    delete decoders[encoding];
    decoders[encoding] = nullptr;
}

void CMsgReader::readRect(const Rect& r, unsigned int encoding) {
    // Comes first so that the handler never sees beginRect for a rectangle that is refused. If
    // decoding throws later, endRect is not called.
    checkRect(r);
    handler->beginRect(r, encoding);
    if (encoding == 1) {
        readCopyRect(r);
    } else {
        decoderFor(encoding)->readRect(r, handler);
    }
    handler->endRect(r, encoding);
}

void CMsgReader::readCopyRect(const Rect& r) {
    rdr::InStream* in = getInStream();
    // The payload is only the source position. With a desktop 100 wide and a rectangle 30 wide,
    // srcX 70 passes and 71 throws.
    int srcX = in->readU16();
    int srcY = in->readU16();
    // The source is read from the frame: it must lie inside it too.
    if (srcX + r.width() > handler->cp.width || srcY + r.height() > handler->cp.height) {
        throw rdr::Exception("CopyRect source outside the desktop");
    }
    handler->copyRect(r, srcX, srcY);
}

void CMsgReader::readSetCursor(int width, int height, const Point& hotspot) {
    rdr::InStream* in = getInStream();
    long long dataLen = static_cast<long long>(width) * height * (bpp() / 8);
    // The mask has one bit per pixel, and each row is padded to whole bytes: a width of 17 takes 3
    // bytes per row.
    long long maskLen = static_cast<long long>((width + 7) / 8) * height;
    // The unit holds both blocks already, so their sizes are bounded by it.
    std::vector<rdr::U8> data(dataLen + 1), mask(maskLen + 1);
    in->readBytes(data.data(), static_cast<int>(dataLen));
    in->readBytes(mask.data(), static_cast<int>(maskLen));
    handler->setCursor(width, height, hotspot, data.data(), mask.data());
}

// Returns a buffer shared by all callers that only ever grows. Growing discards the contents and
// invalidates pointers from earlier calls. nPixels receives the full capacity, which can exceed
// the request: a 4000-byte buffer at 4 bytes per pixel reports 1000 even when 10 were required.
rdr::U8* CMsgReader::getImageBuf(int required, int, int* nPixels) {
    int bytesPerPixel = bpp() / 8;
    // A depth under 8 bits gives 0 here, which would also break the division below.
    if (bytesPerPixel < 1) throw rdr::Exception("getImageBuf: no pixel format");
    if (required < 0) required = 0;
    long long wanted = static_cast<long long>(required) * bytesPerPixel;
    if (wanted > 0x7fffffffLL) throw rdr::Exception("getImageBuf: buffer too large");
    if (imageBufSize < wanted) {
        delete[] imageBuf;
        // Pointer and size are cleared before the allocation, so a failure leaves an empty buffer
        // and not a dangling one for the destructor to free.
        imageBuf = nullptr;
        imageBufSize = 0;
        imageBuf = new (std::nothrow) rdr::U8[wanted];
        if (!imageBuf) throw rdr::Exception("getImageBuf: out of memory");
        imageBufSize = static_cast<int>(wanted);
    }
    if (nPixels) *nPixels = imageBufSize / bytesPerPixel;
    return imageBuf;
}

int CMsgReader::bpp() {
    return handler->cp.pf().bpp;
}

}  // namespace rfb
