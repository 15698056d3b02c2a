// The client's reader of server messages, in two steps: it first takes the
// length of the next whole unit (ServerInit, one message, or one rectangle
// of an update) from the bytes the in-stream holds, and says "not yet" when
// they do not hold all of it; only then does it decode that unit, through a
// stream that ends exactly where the unit ends, so no decoder can read into
// the next one. Every length is checked against kMaxUnitLength before the
// reader waits for or allocates anything.
//
// Owned by the RFB connection; used on the viewer thread only (checked at
// readServerInit and readMsg). It owns its
// decoders (one per encoding, made on first use) and its image buffer.
#pragma once

#include "appshare/rdr/MemInStream.h"
#include "appshare/rdr/types.h"
#include "appshare/rfb/Rect.h"
#include "framecore/zarivuve/WThreadChecker.h"

namespace rfb {

class CMsgHandler;
class Decoder;

class CMsgReader {
public:
    virtual ~CMsgReader();
    CMsgReader(const CMsgReader&) = delete;
    CMsgReader& operator=(const CMsgReader&) = delete;

    // Each reads one whole unit and returns true, or returns false with
    // nothing consumed when the in-stream does not yet hold all of it.
    // Malformed units throw rdr::Exception.
    virtual bool readServerInit() = 0;
    virtual bool readMsg() = 0;

    // The stream of the unit (or rectangle payload) being decoded.
    rdr::InStream* getInStream() { return m_current; }
    // Scratch pixels in the connection's format: at least `required` pixels
    // (the buffer only grows; its old content is not kept); *nPixels gets
    // its capacity in pixels. `requested` does not change the size.
    rdr::U8* getImageBuf(int required, int requested = 0, int* nPixels = nullptr);
    // The connection's bits per pixel.
    int bpp();
    CMsgHandler* getHandler() { return handler; }

    // The longest unit read: no reassembled message of the sharing frames is
    // longer, so a longer unit can only be an error.
    static constexpr int kMaxUnitLength = 4 * 1024 * 1024;
    // Longer server cut text is skipped.
    static constexpr rdr::U32 kMaxCutText = 262144;

protected:
    // `is` holds its bytes in one window (the session in-stream or a
    // memory stream).
    CMsgReader(CMsgHandler* handler, rdr::InStream* is);

    virtual void readSetColourMapEntries();
    virtual void readBell();
    virtual void readServerCutText();
    virtual void readFramebufferUpdateStart();
    virtual void readFramebufferUpdateEnd();
    virtual void readRect(const Rect& r, unsigned int encoding);
    virtual void readCopyRect(const Rect& r);
    virtual void readSetCursor(int width, int height, const Point& hotspot);

    // Decodes the unit of `length` bytes at the in-stream's read position
    // through `decode`, then moves the in-stream past it, whatever `decode`
    // read of it.
    template <class F>
    void decodeUnit(long long length, F&& decode) {
        m_unit.reset(is->getptr(), static_cast<int>(length));
        m_current = &m_unit;
        decode();
        m_current = &m_unit;
        is->setptr(is->getptr() + length);
    }
    // Whether `length` bytes are present; throws for a length over the limit.
    bool unitComplete(long long length);

    // The cached decoder of the encoding, made on first use; "Unknown rect
    // encoding" when there is none.
    Decoder* decoderFor(unsigned int encoding);
    void dropDecoder(unsigned int encoding);
    // The rectangle checks every reader makes: inside the desktop, a warning
    // for an empty one.
    void checkRect(const Rect& r);

    CMsgHandler* handler;
    rdr::InStream* is;
    rdr::MemInStream m_unit;
    rdr::MemInStream m_payload;
    rdr::InStream* m_current;
    Decoder* decoders[256];
    rdr::U8* imageBuf = nullptr;
    int imageBufSize = 0;
    int nUpdateRectsLeft = 0;
    ZARIVUVE::WThreadChecker m_thread;
};

}  // namespace rfb
