/*
 * Measures and reads server messages, adding the system's extensions to the version-3 reader.
 * messageLength and rectLength only peek at the bytes to tell how long a unit is; readRect and
 * readServerPixelFormat then consume it. Both sides must agree on the layout, so a change to one
 * needs the same change in the other. Payload bytes counted in readRect feed GetBitrate, which
 * starts the count again.
 */
#include "appshare/WVncMP/VNCClientMsgReader.h"

#include <atomic>

#include "appshare/WVncMP/CMsgHandlerEx.h"
#include "appshare/WVncMP/VncMpLog.h"
#include "appshare/rdr/Exception.h"
#include "appshare/rfb/CMsgHandler.h"
#include "appshare/rfb/Decoder.h"
#include "appshare/rfb/PixelFormat.h"
#include "appshare/rfb/encodings.h"
#include "appshare/rfb/msgTypes.h"
#include "framecore/zarivuve/WTime.h"

namespace {

// Shared by all readers. Relaxed order is enough because the pointer publishes no other data.
std::atomic<uint32_t (*)()> g_clock{nullptr};

uint32_t now() {
    uint32_t (*clock)() = g_clock.load(std::memory_order_relaxed);
    return clock ? clock() : ZARIVUVE::GetTickCount();
}

bool isPseudoWithoutLength(int encoding) {
    return encoding == rfb::pseudoEncodingCursor || encoding == rfb::pseudoEncodingDesktopSize ||
           encoding == rfb::pseudoEncodingLastRect;
}

}  // namespace

void CVNCClientMsgReader::SetClockForTesting(uint32_t (*clock)()) {
    g_clock.store(clock, std::memory_order_relaxed);
}

CVNCClientMsgReader::CVNCClientMsgReader(rfb::CMsgHandler* handler_, rdr::InStream* is_, CMsgHandlerEx* ex)
    : rfb::CMsgReaderV3(handler_, is_), m_ex(ex), m_sampleTime(now()) {}

CVNCClientMsgReader::~CVNCClientMsgReader() = default;

long long CVNCClientMsgReader::messageLength(int type, const rdr::U8* p, int avail) {
    // One type byte, the three that readServerPixelFormat skips and the 16 of an RFB pixel format.
    if (type == rfb::msgTypeServerPixelFormat) return 20;
    return rfb::CMsgReaderV3::messageLength(type, p, avail);
}

long long CVNCClientMsgReader::rectLength(const rdr::U8* p, int avail) {
    if (avail < 12) return 0;
    rdr::U32 encoding = rfb::peekU32(p + 8);
    // Has to come before the range check: these encodings are negative, so as unsigned numbers
    // they would exceed encodingMax and be refused.
    if (isPseudoWithoutLength(static_cast<int>(encoding))) return rfb::CMsgReaderV3::rectLength(p, avail);
    if (encoding > static_cast<rdr::U32>(rfb::encodingMax)) {
        VncMpLog("readRect,invalid encoding,x = %d,y = %d,width = %d,height = %d,enc = %d.\n",
                 rfb::peekU16(p), rfb::peekU16(p + 2), rfb::peekU16(p + 4), rfb::peekU16(p + 6),
                 static_cast<int>(encoding));
        throw rdr::Exception("Invalid encoding");
    }
    if (avail < 16) return 0;
    // The 12-byte header, the 4-byte length and the payload: a length of 100 gives 116. The sum is
    // 64 bits wide, so a length near the 32-bit limit does not wrap.
    return 16 + static_cast<long long>(rfb::peekU32(p + 12));
}

bool CVNCClientMsgReader::readOtherMsg(int type) {
    if (type != rfb::msgTypeServerPixelFormat) return false;
    readServerPixelFormat();
    return true;
}

void CVNCClientMsgReader::readRect(const rfb::Rect& r, unsigned int encoding) {
    if (static_cast<int>(encoding) == rfb::pseudoEncodingLastRect) return;
    if (encoding > static_cast<unsigned int>(rfb::encodingMax)) throw rdr::Exception("Invalid encoding");
    checkRect(r);
    rdr::InStream* unit = getInStream();
    rdr::U32 length = unit->readU32();
    // Checked before the payload stream is set up, so a false length cannot take the decoder past
    // the received bytes.
    if (length > static_cast<rdr::U32>(unit->avail())) throw rdr::Exception("Rectangle payload ended early");
    m_payloadBytes += length;
    m_payload.reset(unit->getptr(), static_cast<int>(length));

    handler->beginRect(r, encoding);
    // From here the decoder reads from a stream that ends with this rectangle's payload, so it
    // cannot run into the next rectangle.
    m_current = &m_payload;
    if (static_cast<int>(encoding) == rfb::encodingCopyRect) {
        readCopyRect(r);
    } else {
        decoderFor(encoding)->readRect(r, handler);
    }
    m_current = &m_unit;
    handler->endRect(r, encoding);
}

// The format is validated before anyone sees it: if checkValid throws, neither the handler nor the
// decoders have changed.
void CVNCClientMsgReader::readServerPixelFormat() {
    rdr::InStream* in = getInStream();
    in->skip(3);
    rfb::PixelFormat pf;
    pf.read(in);
    pf.checkValid();
    if (m_ex) m_ex->serverSetPixelFormat(pf);
    // Their zlib streams start afresh at a new format, even an equal one.
    dropDecoder(rfb::encodingZRLE);
    dropDecoder(rfb::encodingTight);
}

uint32_t CVNCClientMsgReader::GetBitrate() {
    uint32_t t = now();
    if (t <= m_sampleTime) return 0;
    // Bytes times 8 bits times 1000 ms, over the elapsed milliseconds: 50,000 bytes in 2000 ms
    // give 200,000 bits per second.
    double bps = static_cast<double>(m_payloadBytes) * 8000.0 / (t - m_sampleTime);
    m_sampleTime = t;
    m_payloadBytes = 0;
    // Capped because converting a double too large for uint32_t is undefined.
    return bps >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(bps);
}
