// The receiving side of the client message reader: one call per server
// message or rectangle, with defaults that keep the connection parameters.
// The RFB connection implements it; every call comes from inside the
// reader's readServerInit or readMsg, on the viewer thread.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/ConnParams.h"
#include "appshare/rfb/Rect.h"

namespace rfb {

class CMsgHandler {
public:
    CMsgHandler();
    virtual ~CMsgHandler();
    CMsgHandler(const CMsgHandler&) = delete;
    CMsgHandler& operator=(const CMsgHandler&) = delete;

    // Keeps the size in cp.
    virtual void setDesktopSize(int w, int h);
    // The pixels (cp's format) and the mask are the caller's; copy what is
    // kept.
    virtual void setCursor(int width, int height, const Point& hotspot, void* data, void* mask);
    // Keeps the format in cp.
    virtual void setPixelFormat(const PixelFormat& pf);
    // Keeps the name in cp.
    virtual void setName(const char* name);
    // Throws "CMsgHandler::serverInit called".
    virtual void serverInit();

    virtual void framebufferUpdateStart();
    virtual void framebufferUpdateEnd();
    virtual void beginRect(const Rect& r, unsigned int encoding);
    virtual void endRect(const Rect& r, unsigned int encoding);

    // count (red, green, blue) triples of 16-bit intensities. Throws
    // "CMsgHandler::setColourMapEntries called".
    virtual void setColourMapEntries(int firstColour, int nColours, rdr::U16* rgbs);
    virtual void bell();
    // A zero-terminated text of `len` bytes.
    virtual void serverCutText(const char* str, int len);

    // Rectangles lie inside the desktop of cp; pixels are in cp's format,
    // rows packed at the rectangle's width.
    virtual void fillRect(const Rect& r, rdr::U32 pix);
    virtual void imageRect(const Rect& r, void* pixels);
    // The source rectangle at (srcX, srcY) lies inside the desktop too.
    virtual void copyRect(const Rect& r, int srcX, int srcY);

    ConnParams cp;
};

}  // namespace rfb
