/*
 * Turns the bytes of an RFB session into handler calls, one whole unit at a time. The read methods
 * peek at the raw bytes to work out a unit's length, return false while it is incomplete, and
 * otherwise decode it inside decodeUnit. readServerInit has to come first, since the lengths of
 * Raw and cursor rectangles depend on the connection's pixel format through bpp(). After that
 * nUpdateRectsLeft carries the state between calls: above zero, readMsg takes the next bytes as a
 * rectangle, at zero as a new message.
 */
#include "appshare/rfb/CMsgReaderV3.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/CMsgHandler.h"
#include "appshare/rfb/PixelFormat.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/msgTypes.h"
#include "appshare/rfb/util.h"

namespace rfb {

CMsgReaderV3::CMsgReaderV3(CMsgHandler* handler_, rdr::InStream* is_) : CMsgReader(handler_, is_) {}

CMsgReaderV3::~CMsgReaderV3() = default;

long long CMsgReaderV3::serverInitLength(const rdr::U8* p, int avail) {
    if (avail < 24) return 0;
    // Width and height take 4 bytes and the pixel format 16, so the name length sits at offset 20
    // and the text at 24; a 5-byte name makes a unit of 29 bytes.
    rdr::U32 nameLen = peekU32(p + 20);
    if (nameLen > rdr::InStream::maxStringLength) throw rdr::Exception("InStream max string length exceeded");
    return 24LL + nameLen;
}

bool CMsgReaderV3::readServerInit() {
    QV_DCHECK_RUN_ON(&m_thread);
    long long len = serverInitLength(is->getptr(), is->avail());
    if (!unitComplete(len)) return false;
    decodeUnit(len, [this] {
        rdr::InStream* in = getInStream();
        int width = in->readU16();
        int height = in->readU16();
        // The size is checked before the handler hears of it, and serverInit comes last so that
        // size, format and name are already set when it runs.
        if (!isSaneDesktopSize(width, height)) throw rdr::Exception("Desktop size too big");
        handler->setDesktopSize(width, height);
        PixelFormat pf;
        pf.read(in);
        pf.checkValid();
        handler->setPixelFormat(pf);
        CharArray name(in->readString());
        handler->setName(name.buf);
        handler->serverInit();
    });
    return true;
}

long long CMsgReaderV3::messageLength(int type, const rdr::U8* p, int avail) {
    switch (type) {
        case msgTypeFramebufferUpdate:
            return 4;
        case msgTypeSetColourMapEntries:
            return avail < 6 ? 0 : 6 + 6LL * peekU16(p + 4);
        case msgTypeBell:
            return 1;
        case msgTypeServerCutText:
            // Widened before 8 is added, because a length near the 32-bit limit would otherwise
            // wrap round to a tiny unit.
            return avail < 8 ? 0 : 8 + static_cast<long long>(peekU32(p + 4));
        default:
            return -1;
    }
}

long long CMsgReaderV3::cursorBytes(int width, int height) {
    // Pixels, then a 1-bit mask whose rows are padded to whole bytes: 10 x 4 at 32 bits per pixel
    // gives 160 + 2 * 4 = 168.
    return static_cast<long long>(width) * height * (bpp() / 8) +
           static_cast<long long>((width + 7) / 8) * height;
}

long long CMsgReaderV3::rectLength(const rdr::U8* p, int avail) {
    if (avail < 12) return 0;
    int w = peekU16(p + 4), h = peekU16(p + 6);
    int encoding = static_cast<int>(peekU32(p + 8));
    switch (encoding) {
        case pseudoEncodingCursor:
            return 12 + cursorBytes(w, h);
        case pseudoEncodingDesktopSize:
        case pseudoEncodingLastRect:
            return 12;
        case encodingCopyRect:
            // The 12-byte header and the 4 bytes of the source position.
            return 16;
        case encodingRaw:
            return 12 + static_cast<long long>(w) * h * (bpp() / 8);
        default:
            throw rdr::Exception("Rectangle length unknown without a payload length");
    }
}

bool CMsgReaderV3::readOtherMsg(int) {
    return false;
}

bool CMsgReaderV3::readMsg() {
    QV_DCHECK_RUN_ON(&m_thread);
    const rdr::U8* p = is->getptr();
    int avail = is->avail();
    if (nUpdateRectsLeft > 0) {
        long long len = rectLength(p, avail);
        if (!unitComplete(len)) return false;
        decodeUnit(len, [this] { readNextRect(); });
        return true;
    }
    if (avail < 1) return false;
    int type = p[0];
    long long len = messageLength(type, p, avail);
    if (len < 0) {
        stderrLine("unknown message type %d\n", type);
        throw rdr::Exception("unknown message type");
    }
    if (!unitComplete(len)) return false;
    decodeUnit(len, [this, type] {
        // The type was only peeked at, so its byte is still at the front of the unit.
        getInStream()->skip(1);
        switch (type) {
            case msgTypeFramebufferUpdate:
                getInStream()->skip(1);
                nUpdateRectsLeft = getInStream()->readU16();
                readFramebufferUpdateStart();
                // An update of no rectangles ends at once, so that the next
                // request still goes out.
                if (nUpdateRectsLeft == 0) readFramebufferUpdateEnd();
                break;
            case msgTypeSetColourMapEntries:
                readSetColourMapEntries();
                break;
            case msgTypeBell:
                readBell();
                break;
            case msgTypeServerCutText:
                readServerCutText();
                break;
            default:
                if (!readOtherMsg(type)) throw rdr::Exception("unknown message type");
                break;
        }
    });
    return true;
}

void CMsgReaderV3::readNextRect() {
    rdr::InStream* in = getInStream();
    int x = in->readU16();
    int y = in->readU16();
    int w = in->readU16();
    int h = in->readU16();
    unsigned int encoding = in->readU32();

    switch (static_cast<int>(encoding)) {
        case pseudoEncodingCursor:
            readSetCursor(w, h, Point(x, y));
            break;
        case pseudoEncodingDesktopSize:
            if (!isSaneDesktopSize(w, h)) throw rdr::Exception("Desktop size too big");
            handler->setDesktopSize(w, h);
            break;
        case pseudoEncodingLastRect:
            break;
        default:
            readRect(Rect(x, y, x + w, y + h), encoding);
            break;
    }

    // The closing rectangle ends the update however many were announced; any other counts down by
    // one. The count changes only after the rectangle is decoded, and reaching zero runs the end
    // hook and lets readMsg expect a message again.
    if (static_cast<int>(encoding) == pseudoEncodingLastRect) {
        nUpdateRectsLeft = 0;
    } else {
        nUpdateRectsLeft--;
    }
    if (nUpdateRectsLeft == 0) readFramebufferUpdateEnd();
}

}  // namespace rfb
