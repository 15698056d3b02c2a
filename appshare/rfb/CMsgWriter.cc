/*
 * Builds the client's RFB messages in the out-stream. A message's fields are written in wire order
 * between startMsg and endMsg, which a subclass supplies. Encoding counts, pointer positions and
 * cut-text lengths that are out of range are adjusted rather than refused. The desktop size and
 * the cursor and resize support are read from the ConnParams at each call, so later changes there
 * take effect without telling the writer.
 */
#include "appshare/rfb/CMsgWriter.h"

#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/ConnParams.h"
#include "appshare/rfb/Decoder.h"
#include "appshare/rfb/PixelFormat.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/msgTypes.h"

namespace rfb {

CMsgWriter::CMsgWriter(ConnParams* cp_, rdr::OutStream* os_) : cp(cp_), os(os_) {}

CMsgWriter::~CMsgWriter() = default;

void CMsgWriter::writeSetPixelFormat(const PixelFormat& pf) {
    startMsg(msgTypeSetPixelFormat);
    os->pad(3);
    pf.write(os);
    endMsg();
}

void CMsgWriter::writeSetEncodings(int nEncodings, const rdr::U32* encodings) {
    // The count field has 16 bits; limiting it before the loop keeps the announced count equal to
    // the entries written.
    if (nEncodings < 0) nEncodings = 0;
    if (nEncodings > 0xffff) nEncodings = 0xffff;
    startMsg(msgTypeSetEncodings);
    os->pad(1);
    os->writeU16(static_cast<rdr::U16>(nEncodings));
    for (int i = 0; i < nEncodings; i++) os->writeU32(encodings[i]);
    endMsg();
}

void CMsgWriter::writeSetEncodings(int preferredEncoding, bool useCopyRect) {
    int nEncodings = 0;
    // Room for two pseudo-encodings, CopyRect and the encodingMax + 1 codes from 0 up. A preferred
    // code in that range is listed early and skipped by the loop, so it needs no extra entry.
    rdr::U32 encodings[encodingMax + 4];
    if (cp->supportsLocalCursor) encodings[nEncodings++] = static_cast<rdr::U32>(pseudoEncodingCursor);
    if (cp->supportsDesktopResize) encodings[nEncodings++] = static_cast<rdr::U32>(pseudoEncodingDesktopSize);
    if (Decoder::supported(static_cast<unsigned int>(preferredEncoding))) {
        encodings[nEncodings++] = static_cast<rdr::U32>(preferredEncoding);
    }
    if (useCopyRect) encodings[nEncodings++] = encodingCopyRect;
    for (int i = encodingMax; i >= 0; i--) {
        if (i != preferredEncoding && Decoder::supported(i))
            encodings[nEncodings++] = static_cast<rdr::U32>(i);
    }
    writeSetEncodings(nEncodings, encodings);
}

void CMsgWriter::writeFramebufferUpdateRequest(const Rect& r, bool incremental) {
    startMsg(msgTypeFramebufferUpdateRequest);
    os->writeU8(incremental ? 1 : 0);
    os->writeU16(static_cast<rdr::U16>(r.tl.x));
    os->writeU16(static_cast<rdr::U16>(r.tl.y));
    os->writeU16(static_cast<rdr::U16>(r.width()));
    os->writeU16(static_cast<rdr::U16>(r.height()));
    endMsg();
}

void CMsgWriter::keyEvent(rdr::U32 key, bool down) {
    startMsg(msgTypeKeyEvent);
    os->writeU8(down ? 1 : 0);
    os->pad(2);
    os->writeU32(key);
    endMsg();
}

namespace {

int clampTo(int v, int size) {
    // With a width of 1920, 2000 becomes 1919 and -5 becomes 0; a desktop without a size gives 0
    // rather than -1.
    if (v < 0 || size <= 0) return 0;
    return v >= size ? size - 1 : v;
}

}  // namespace

void CMsgWriter::pointerEvent(const Point& pos, int buttonMask) {
    int x = clampTo(pos.x, cp->width);
    int y = clampTo(pos.y, cp->height);
    startMsg(msgTypePointerEvent);
    os->writeU8(static_cast<rdr::U8>(buttonMask));
    os->writeU16(static_cast<rdr::U16>(x));
    os->writeU16(static_cast<rdr::U16>(y));
    endMsg();
}

void CMsgWriter::clientCutText(const char* str, int len) {
    if (len < 0 || !str) len = 0;
    startMsg(msgTypeClientCutText);
    os->pad(3);
    os->writeU32(static_cast<rdr::U32>(len));
    os->writeBytes(str, len);
    endMsg();
}

}  // namespace rfb
