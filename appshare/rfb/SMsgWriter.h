// The sharer side's RFB message writer: server-to-client messages to an
// out-stream, one encoder per encoding (created through the encoder
// registry on first use) and updates given as regions turned into CopyRect
// and encoded rectangles. Framing of messages and rectangles is a
// subclass's (SMsgWriterV3). One thread at a time.
#pragma once

#include <vector>

#include "appshare/rdr/types.h"
#include "appshare/rfb/Rect.h"
#include "appshare/rfb/Region.h"

namespace rdr {
class OutStream;
}

namespace rfb {

class ColourMap;
class ConnParams;
class Encoder;
class ImageGetter;

// What an update holds: the changed and copied areas; copied pixels come
// from their position minus copy_delta.
struct UpdateInfo {
    Region changed;
    Region copied;
    Point copy_delta;
};

class SMsgWriter {
public:
    // The largest rectangle payload a viewer takes: its reassembly buffer
    // holds one rectangle, its 16-byte header and an update header.
    static constexpr int kMaxRectPayload = 4194304 - 20;

    virtual ~SMsgWriter();
    SMsgWriter(const SMsgWriter&) = delete;
    SMsgWriter& operator=(const SMsgWriter&) = delete;

    virtual void writeSetColourMapEntries(int first, int count, ColourMap* colourMap);
    virtual void writeBell();
    virtual void writeServerCutText(const char* text, int length);
    virtual bool needFakeUpdate() { return false; }
    // One update: the rectangle count is left open (0xFFFF) and the update
    // ends with LastRect, since encoders decide how many rectangles they
    // send.
    virtual void writeFramebufferUpdate(const UpdateInfo& update, ImageGetter* getter, Region* sentRegion);
    virtual void writeRects(const UpdateInfo& update, ImageGetter* getter, Region* sentRegion);
    virtual void writeFramebufferUpdateStart(int nRects) = 0;
    virtual void writeFramebufferUpdateEnd() = 0;
    // With the connection's current encoding.
    virtual bool writeRect(const Rect& rect, ImageGetter* getter, Rect* actualRect);
    // A rectangle that leaves the frame, or an encoding without encoder,
    // throws rdr::Exception. Rectangles too large for one payload are sent
    // as strips.
    virtual bool writeRect(const Rect& rect, unsigned int encoding, ImageGetter* getter, Rect* actualRect);
    virtual void writeCopyRect(const Rect& rect, int sourceX, int sourceY);
    virtual void beginRect(const Rect& rect, unsigned int encoding) = 0;
    virtual void endRect() = 0;
    virtual void startMsg(int type) = 0;
    virtual void endMsg() = 0;

    // The shared image buffer, grown to at least `required` pixels (up to
    // `requested` when the ideal size allows); *nPixels gets its size.
    rdr::U8* getImageBuf(int required, int requested = 0, int* nPixels = nullptr);
    int bpp() const;
    ConnParams* getConnParams() const { return cp; }
    // Where encoders write a rectangle's payload, between beginRect and
    // endRect.
    virtual rdr::OutStream* getOutStream() { return os; }
    // Pixels of the largest rectangle whose worst-case plain payload still
    // fits kMaxRectPayload.
    int maxRectPixels() const;

protected:
    SMsgWriter(ConnParams* cp, rdr::OutStream* os);

    int imageBufIdealSize = 0;
    ConnParams* cp;
    rdr::OutStream* os;
    Encoder* encoders[256] = {};
    int lenBeforeRect = 0;
    unsigned int currentEncoding = 0;
    int updatesSent = 0;
    int bytesSent[256] = {};
    int rectsSent[256] = {};
    int rawBytesEquivalent = 0;
    std::vector<rdr::U8> imageBuf;
};

// The framing of RFC 6143 with the system's u32 payload length after each
// ordinary rectangle header. Every message and every rectangle is flushed
// alone, so that each is one VncData message and never crosses the
// viewer's reassembly limit; a payload beyond kMaxRectPayload throws.
class SMsgWriterV3 : public SMsgWriter {
public:
    SMsgWriterV3(ConnParams* cp, rdr::OutStream* os);
    ~SMsgWriterV3() override;

    // 0xFFFF leaves the count open; the end then writes LastRect.
    void writeFramebufferUpdateStart(int nRects) override;
    void writeFramebufferUpdateEnd() override;
    void beginRect(const Rect& rect, unsigned int encoding) override;
    void endRect() override;
    void startMsg(int type) override;
    void endMsg() override;
    // The server pixel-format message of the system (type 10).
    void writeServerPixelFormat();
    void writeDesktopSize(int width, int height);
    rdr::OutStream* getOutStream() override;

    int rectsInUpdate() const { return m_rectsInUpdate; }

private:
    class Body;
    Body* m_body;
    bool m_inRect = false;
    bool m_openCount = false;
    bool m_headerPending = false;
    int m_rectsInUpdate = 0;
    Rect m_rect;
};

}  // namespace rfb
