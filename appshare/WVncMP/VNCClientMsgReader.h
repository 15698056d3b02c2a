// The viewer's server-message reader: standard RFB with the system's
// extensions. Every ordinary rectangle header is followed by a u32 payload
// length, and the decoder reads from a stream that ends with that payload
// (pseudo-rectangles Cursor, DesktopSize and LastRect carry none); message
// type 10 brings a new server pixel format and drops the ZRLE and Tight
// decoders, whose zlib streams the sender restarts there; encodings of 256
// and above are refused. It counts rectangle payload bytes for the
// connection's bit-rate line. Viewer thread only.
#pragma once

#include <cstdint>

#include "appshare/rfb/CMsgReaderV3.h"

class CMsgHandlerEx;

class CVNCClientMsgReader : public rfb::CMsgReaderV3 {
public:
    // `ex` may be null.
    CVNCClientMsgReader(rfb::CMsgHandler* handler, rdr::InStream* is, CMsgHandlerEx* ex);
    ~CVNCClientMsgReader() override;

    // Bits per second of rectangle payload since the last call; 0 (and the
    // count kept) when no time has passed.
    uint32_t GetBitrate();

    // Replaces the millisecond clock (null restores ZARIVUVE::GetTickCount).
    static void SetClockForTesting(uint32_t (*clock)());

protected:
    long long messageLength(int type, const rdr::U8* p, int avail) override;
    long long rectLength(const rdr::U8* p, int avail) override;
    bool readOtherMsg(int type) override;
    void readRect(const rfb::Rect& r, unsigned int encoding) override;
    virtual void readServerPixelFormat();

private:
    CMsgHandlerEx* m_ex;
    uint32_t m_payloadBytes = 0;
    uint32_t m_sampleTime;
};
