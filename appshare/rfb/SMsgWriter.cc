/*
 * Turns an update into messages on the out-stream. writeRects sends the copied area as CopyRect
 * and passes the changed area to writeRect, which finds or creates the encoder and cuts large
 * plain rectangles into strips. Encoders bracket their output with beginRect and endRect; in
 * SMsgWriterV3 the payload gathers in m_body meanwhile, because its length must precede it on the
 * stream. Encoders share one image buffer, and the counters kept by endRect are logged when the
 * writer is destroyed.
 */
#include "appshare/rfb/SMsgWriter.h"

#include <algorithm>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemOutStream.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/ColourMap.h"
#include "appshare/rfb/ConnParams.h"
#include "appshare/rfb/Encoder.h"
#include "appshare/rfb/LogWriter.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/msgTypes.h"

namespace rfb {

namespace {
LogWriter vlog("SMsgWriter");
}  // namespace

SMsgWriter::SMsgWriter(ConnParams* cp_, rdr::OutStream* os_) : cp(cp_), os(os_) {}

SMsgWriter::~SMsgWriter() {
    vlog.info("framebuffer updates %d", updatesSent);
    int bytes = 0;
    for (int i = 0; i <= encodingMax; i++) {
        if (rectsSent[i]) {
            vlog.info("  %s rects %d, bytes %d", encodingName(i), rectsSent[i], bytesSent[i]);
            // CopyRect carries no pixel data and is left out of the sum; a sum of zero logs the
            // ratio as 0.0 instead of dividing by it.
            if (i != encodingCopyRect) bytes += bytesSent[i];
        }
    }
    vlog.info("  raw bytes equivalent %d, compression ratio %f", rawBytesEquivalent,
              bytes ? static_cast<double>(rawBytesEquivalent) / bytes : 0.0);
    for (Encoder*& e : encoders) {
        delete e;
        e = nullptr;
    }
}

void SMsgWriter::writeSetColourMapEntries(int first, int count, ColourMap* colourMap) {
    if (first < 0 || count < 0 || first + count > 65536 || !colourMap)
        throw rdr::Exception("writeSetColourMapEntries: bad range");
    startMsg(msgTypeSetColourMapEntries);
    os->pad(1);
    os->writeU16(static_cast<rdr::U16>(first));
    os->writeU16(static_cast<rdr::U16>(count));
    for (int i = first; i < first + count; i++) {
        int r, g, b;
        colourMap->lookup(i, &r, &g, &b);
        os->writeU16(static_cast<rdr::U16>(r));
        os->writeU16(static_cast<rdr::U16>(g));
        os->writeU16(static_cast<rdr::U16>(b));
    }
    endMsg();
}

void SMsgWriter::writeBell() {
    startMsg(msgTypeBell);
    endMsg();
}

void SMsgWriter::writeServerCutText(const char* text, int length) {
    // Checked before startMsg, so a refused call leaves no half-written message on the stream.
    if (length < 0 || (length > 0 && !text)) throw rdr::Exception("writeServerCutText: bad length");
    startMsg(msgTypeServerCutText);
    os->pad(3);
    os->writeU32(static_cast<rdr::U32>(length));
    os->writeBytes(text, length);
    endMsg();
}

void SMsgWriter::writeFramebufferUpdate(const UpdateInfo& update, ImageGetter* getter, Region* sentRegion) {
    writeFramebufferUpdateStart(0xFFFF);
    writeRects(update, getter, sentRegion);
    writeFramebufferUpdateEnd();
}

void SMsgWriter::writeRects(const UpdateInfo& update, ImageGetter* getter, Region* sentRegion) {
    *sentRegion = update.changed.union_(update.copied);
    std::vector<Rect> rects;
    // A copy must not overwrite the source of a later one. When content moves down (positive y),
    // each source lies above its target, so the lowest band goes first; a move to the right
    // likewise starts at the right.
    update.copied.get_rects(&rects, update.copy_delta.x <= 0, update.copy_delta.y <= 0);
    for (const Rect& r : rects) {
        // With a delta of 10,-5, a target at 30,40 is copied from 20,45.
        writeCopyRect(r, r.tl.x - update.copy_delta.x, r.tl.y - update.copy_delta.y);
    }
    // Changed pixels follow the copies, since drawing them first could destroy pixels a copy still
    // has to read. get_rects clears the vector before refilling it.
    update.changed.get_rects(&rects);
    for (const Rect& r : rects) {
        Rect actual;
        // False means the encoder covered another area than asked, so the report swaps the
        // requested rectangle for the actual one.
        if (!writeRect(r, getter, &actual)) {
            sentRegion->assign_subtract(Region(r));
            sentRegion->assign_union(Region(actual));
        }
    }
}

bool SMsgWriter::writeRect(const Rect& rect, ImageGetter* getter, Rect* actualRect) {
    return writeRect(rect, static_cast<unsigned int>(cp->currentEncoding()), getter, actualRect);
}

int SMsgWriter::maxRectPixels() const {
    // Hextile's worst case is a raw tile of 256 pixels plus its mask byte.
    return kMaxRectPayload / (bpp() / 8 + 1);
}

bool SMsgWriter::writeRect(const Rect& rect, unsigned int encoding, ImageGetter* getter, Rect* actualRect) {
    // The number also indexes the encoder table, so it is checked before the lookup.
    if (encoding > static_cast<unsigned int>(encodingMax)) throw rdr::Exception("writeRect: bad encoding");
    if (rect.is_empty()) return true;
    if (rect.tl.x < 0 || rect.tl.y < 0 || rect.br.x > cp->width || rect.br.y > cp->height)
        throw rdr::Exception("writeRect: rectangle outside the frame");
    if (!encoders[encoding]) {
        encoders[encoding] = Encoder::createEncoder(encoding, this);
        if (!encoders[encoding]) throw rdr::Exception("writeRect: no encoder for this encoding");
    }
    // ZRLE and Tight bound their own output; the plain encodings are cut
    // into strips whose worst case fits one payload.
    const bool plain = encoding == encodingRaw || encoding == encodingRRE || encoding == encodingHextile;
    const int limit = maxRectPixels();
    if (plain && static_cast<long long>(rect.width()) * rect.height() > limit) {
        int rows = std::max(1, limit / rect.width());
        // Hextile tiles are 16 rows high, so whole tile rows per strip avoid short tiles at each
        // cut. For 1920 x 1080 at 32 bits, rows is 436 and becomes 432, giving strips of 432, 432
        // and 216.
        if (encoding == encodingHextile && rows >= 16) rows -= rows % 16;
        for (int y = rect.tl.y; y < rect.br.y; y += rows) {
            Rect strip(rect.tl.x, y, rect.br.x, std::min(y + rows, rect.br.y));
            encoders[encoding]->writeRect(strip, getter, actualRect);
        }
        // The strip calls shared this pointer and may have left a single strip in it.
        if (actualRect) *actualRect = rect;
        return true;
    }
    return encoders[encoding]->writeRect(rect, getter, actualRect);
}

void SMsgWriter::writeCopyRect(const Rect& rect, int sourceX, int sourceY) {
    beginRect(rect, encodingCopyRect);
    // Must be fetched after beginRect: SMsgWriterV3 answers with the payload buffer only while a
    // rectangle is open.
    rdr::OutStream* out = getOutStream();
    out->writeU16(static_cast<rdr::U16>(sourceX));
    out->writeU16(static_cast<rdr::U16>(sourceY));
    endRect();
}

// The buffer only grows, and growing discards its contents and may move it, so a pointer from an
// earlier call must not be used after a later one. The sizes are computed in 64 bits so that large
// rectangles are refused rather than wrapped.
rdr::U8* SMsgWriter::getImageBuf(int required, int requested, int* nPixels) {
    const int b = bpp() / 8;
    if (required < 0 || requested < 0 || b <= 0) throw rdr::Exception("getImageBuf: bad size");
    long long need = std::min<long long>(imageBufIdealSize, static_cast<long long>(requested) * b);
    need = std::max<long long>(need, static_cast<long long>(required) * b);
    if (need > 0x7fffffffLL) throw rdr::Exception("getImageBuf: too large");
    // One spare pixel for coders that mark the end of their data.
    if (static_cast<long long>(imageBuf.size()) < need) imageBuf.assign(static_cast<size_t>(need), 0);
    // Reports the whole buffer at the current pixel size, which may exceed the request after an
    // earlier, larger call.
    if (nPixels) *nPixels = static_cast<int>(imageBuf.size() / b);
    return imageBuf.data();
}

int SMsgWriter::bpp() const {
    return cp->pf().bpp;
}

// ---- SMsgWriterV3 ----

class SMsgWriterV3::Body : public rdr::MemOutStream {
public:
    Body() : rdr::MemOutStream(65536) {}
};

SMsgWriterV3::SMsgWriterV3(ConnParams* cp_, rdr::OutStream* os_) : SMsgWriter(cp_, os_), m_body(new Body) {}

SMsgWriterV3::~SMsgWriterV3() {
    delete m_body;
}

rdr::OutStream* SMsgWriterV3::getOutStream() {
    return m_inRect ? static_cast<rdr::OutStream*>(m_body) : os;
}

void SMsgWriterV3::startMsg(int type) {
    os->writeU8(static_cast<rdr::U8>(type));
}

void SMsgWriterV3::endMsg() {
    os->flush();
}

void SMsgWriterV3::writeFramebufferUpdateStart(int nRects) {
    if (nRects < 0 || nRects > 0xFFFF) throw rdr::Exception("writeFramebufferUpdateStart: bad count");
    m_openCount = nRects == 0xFFFF;
    m_rectsInUpdate = 0;
    os->writeU8(msgTypeFramebufferUpdate);
    os->pad(1);
    os->writeU16(static_cast<rdr::U16>(nRects));
    // Kept with the first rectangle's message.
    m_headerPending = true;
}

void SMsgWriterV3::writeFramebufferUpdateEnd() {
    // LastRect is a bare rectangle header without the payload length that endRect writes. With a
    // fixed count nothing marks the end, so the caller must have sent exactly the announced
    // number.
    if (m_openCount) {
        os->writeU16(0);
        os->writeU16(0);
        os->writeU16(0);
        os->writeU16(0);
        os->writeU32(static_cast<rdr::U32>(pseudoEncodingLastRect));
    }
    os->flush();
    m_headerPending = false;
    updatesSent++;
}

// Only records the rectangle and empties the payload buffer; nothing reaches the stream until
// endRect. Rectangles cannot nest, as there is one buffer.
void SMsgWriterV3::beginRect(const Rect& rect, unsigned int encoding) {
    if (m_inRect) throw rdr::Exception("beginRect: rectangle already open");
    if (rect.tl.x < 0 || rect.tl.y < 0 || rect.br.x > 65535 || rect.br.y > 65535 || rect.is_empty())
        throw rdr::Exception("beginRect: rectangle out of range");
    if (m_openCount ? false : m_rectsInUpdate >= 0xFFFF)
        throw rdr::Exception("beginRect: too many rectangles");
    m_rect = rect;
    currentEncoding = encoding;
    m_body->clear();
    m_inRect = true;
}

void SMsgWriterV3::endRect() {
    if (!m_inRect) throw rdr::Exception("endRect: no rectangle open");
    // Closed before the length check, so that after a refused payload another rectangle can be
    // opened. The check itself precedes the header, so the stream stays untouched.
    m_inRect = false;
    const int len = m_body->length();
    if (len > kMaxRectPayload) throw rdr::Exception("endRect: rectangle payload too long");
    os->writeU16(static_cast<rdr::U16>(m_rect.tl.x));
    os->writeU16(static_cast<rdr::U16>(m_rect.tl.y));
    os->writeU16(static_cast<rdr::U16>(m_rect.width()));
    os->writeU16(static_cast<rdr::U16>(m_rect.height()));
    os->writeU32(currentEncoding);
    os->writeU32(static_cast<rdr::U32>(len));
    os->writeBytes(m_body->data(), len);
    os->flush();
    m_headerPending = false;
    m_rectsInUpdate++;
    // Pseudo-encodings are huge as unsigned numbers and would index far beyond the counters.
    if (currentEncoding <= static_cast<unsigned int>(encodingMax)) {
        rectsSent[currentEncoding]++;
        // The 16 bytes are the 12-byte rectangle header and the length field. A 10 x 10 rectangle
        // at 32 bits with a 100-byte payload adds 116 here and 412 to the raw equivalent.
        bytesSent[currentEncoding] += 16 + len;
    }
    rawBytesEquivalent += 12 + m_rect.area() * (bpp() / 8);
}

void SMsgWriterV3::writeServerPixelFormat() {
    startMsg(msgTypeServerPixelFormat);
    os->pad(3);
    cp->pf().write(os);
    endMsg();
}

// Writes a pseudo-rectangle, not a message: it has no type byte, so it belongs between the start
// and end of an update and counts as one of its rectangles. The new size travels in the width and
// height fields.
void SMsgWriterV3::writeDesktopSize(int width, int height) {
    if (width < 0 || height < 0 || width > 65535 || height > 65535)
        throw rdr::Exception("writeDesktopSize: size out of range");
    os->writeU16(0);
    os->writeU16(0);
    os->writeU16(static_cast<rdr::U16>(width));
    os->writeU16(static_cast<rdr::U16>(height));
    os->writeU32(static_cast<rdr::U32>(pseudoEncodingDesktopSize));
    os->flush();
    m_rectsInUpdate++;
}

}  // namespace rfb

// ---- the sharer's encoders, registered wherever a writer can exist ----

#include "appshare/rfb/HextileEncoder.h"
#include "appshare/rfb/RREEncoder.h"
#include "appshare/rfb/RawEncoder.h"
#include "appshare/rfb/ZRLEEncoder.h"
#include "appshare/rfb/vncEncodeTight.h"

namespace rfb {
namespace {

// The constructor of the static object below fills the registry during static initialisation, so
// the registry must be usable that early. CopyRect is not listed, because writeCopyRect sends it
// without an encoder.
struct EncoderInit {
    EncoderInit() {
        Encoder::registerEncoder(encodingRaw, RawEncoder::create);
        Encoder::registerEncoder(encodingRRE, RREEncoder::create);
        Encoder::registerEncoder(encodingHextile, HextileEncoder::create);
        Encoder::registerEncoder(encodingTight, vncEncodeTight::create);
        Encoder::registerEncoder(encodingZRLE, ZRLEEncoder::create);
    }
};
EncoderInit encoderInit;

}  // namespace
}  // namespace rfb
