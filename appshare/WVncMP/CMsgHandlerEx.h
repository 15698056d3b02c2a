// The system's extension of the message handler: server message type 10,
// a new server pixel format (already validated). The RFB connection
// implements it; called from inside CVNCClientMsgReader::readMsg on the
// viewer thread.
#pragma once

namespace rfb {
class PixelFormat;
}

class CMsgHandlerEx {
public:
    virtual void serverSetPixelFormat(const rfb::PixelFormat& pf) = 0;

protected:
    ~CMsgHandlerEx() = default;
};
