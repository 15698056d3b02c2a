// Standard RFB server messages (RFC 6143) on top of CMsgReader: ServerInit,
// the message dispatch and the rectangles of an update. On its own it can
// measure only the rectangles whose length follows from their header (Raw,
// CopyRect and the pseudo-rectangles); the system's reader adds a payload
// length to every rectangle (CVNCClientMsgReader). Viewer thread only.
#pragma once

#include "appshare/rfb/CMsgReader.h"

namespace rfb {

class CMsgReaderV3 : public CMsgReader {
public:
    CMsgReaderV3(CMsgHandler* handler, rdr::InStream* is);
    ~CMsgReaderV3() override;

    bool readServerInit() override;
    bool readMsg() override;

protected:
    // Lengths of the unit at p from the `avail` bytes there: 0 when they do
    // not tell it yet.
    virtual long long serverInitLength(const rdr::U8* p, int avail);
    // -1 for a type this reader does not know.
    virtual long long messageLength(int type, const rdr::U8* p, int avail);
    virtual long long rectLength(const rdr::U8* p, int avail);
    // Types beyond the standard ones; false when unknown.
    virtual bool readOtherMsg(int type);

    // The pixel and mask bytes of a cursor rectangle.
    long long cursorBytes(int width, int height);

private:
    void readNextRect();
};

// Big-endian fields of a unit that has not been decoded yet.
inline rdr::U16 peekU16(const rdr::U8* p) {
    return static_cast<rdr::U16>((p[0] << 8) | p[1]);
}
inline rdr::U32 peekU32(const rdr::U8* p) {
    return (static_cast<rdr::U32>(p[0]) << 24) | (static_cast<rdr::U32>(p[1]) << 16) |
           (static_cast<rdr::U32>(p[2]) << 8) | p[3];
}

}  // namespace rfb
