// The client's writer of RFB messages. Each message is flushed the moment
// it is complete, so over the sharing frames it travels as one message of
// its own. Errors of the out-stream reach the caller as rdr::Exception.
// Owned by the RFB connection; viewer thread only (checked as each message
// starts).
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/InputHandler.h"
#include "appshare/rfb/Rect.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace rdr {
class OutStream;
}

namespace rfb {

class ConnParams;
class PixelFormat;

class CMsgWriter : public InputHandler {
public:
    ~CMsgWriter() override;
    CMsgWriter(const CMsgWriter&) = delete;
    CMsgWriter& operator=(const CMsgWriter&) = delete;

    void keyEvent(rdr::U32 key, bool down) override;
    // Clamped to the desktop.
    void pointerEvent(const Point& pos, int buttonMask) override;
    void clientCutText(const char* str, int len) override;

    // One byte, no type.
    virtual void writeClientInit(bool shared) = 0;
    virtual void startMsg(int type) = 0;
    virtual void endMsg() = 0;

    virtual void writeSetPixelFormat(const PixelFormat& pf);
    virtual void writeSetEncodings(int nEncodings, const rdr::U32* encodings);
    // The cursor and resize pseudo-encodings as cp asks, the preferred one,
    // CopyRect when asked, then every other supported decoder from 255 down.
    virtual void writeSetEncodings(int preferredEncoding, bool useCopyRect);
    virtual void writeFramebufferUpdateRequest(const Rect& r, bool incremental);

protected:
    CMsgWriter(ConnParams* cp, rdr::OutStream* os);

    ConnParams* cp;
    rdr::OutStream* os;
    ZARIVUVE::WThreadChecker m_thread;
};

}  // namespace rfb
