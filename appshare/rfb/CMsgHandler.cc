/*
 * Supplies the default reaction to each decoded server message. Size, pixel format and name are
 * stored in cp, drawing, cursor, bell and cut text calls are ignored, and serverInit and
 * setColourMapEntries throw, so a subclass that may receive those two has to override them.
 */
#include "appshare/rfb/CMsgHandler.h"

#include "appshare/rdr/Exception.h"

namespace rfb {

CMsgHandler::CMsgHandler() = default;
CMsgHandler::~CMsgHandler() = default;

// CMsgReader checks rectangles against this size, so an override must still store it.
void CMsgHandler::setDesktopSize(int w, int h) {
    cp.width = w;
    cp.height = h;
}

void CMsgHandler::setCursor(int, int, const Point&, void*, void*) {}

void CMsgHandler::setPixelFormat(const PixelFormat& pf) {
    cp.setPF(pf);
}

void CMsgHandler::setName(const char* name) {
    cp.setName(name);
}

void CMsgHandler::serverInit() {
    throw rdr::Exception("CMsgHandler::serverInit called");
}

void CMsgHandler::framebufferUpdateStart() {}
void CMsgHandler::framebufferUpdateEnd() {}
void CMsgHandler::beginRect(const Rect&, unsigned int) {}
void CMsgHandler::endRect(const Rect&, unsigned int) {}

void CMsgHandler::setColourMapEntries(int, int, rdr::U16*) {
    throw rdr::Exception("CMsgHandler::setColourMapEntries called");
}

void CMsgHandler::bell() {}
void CMsgHandler::serverCutText(const char*, int) {}
void CMsgHandler::fillRect(const Rect&, rdr::U32) {}
void CMsgHandler::imageRect(const Rect&, void*) {}
void CMsgHandler::copyRect(const Rect&, int, int) {}

}  // namespace rfb
