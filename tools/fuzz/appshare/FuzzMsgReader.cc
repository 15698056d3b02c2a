// Feeds the viewer's message reader a server stream (ServerInit, then
// messages) cut into messages of a size the input chooses, drawing into
// the viewer's frame buffer in the native format, as the connection does.
// Input: byte 0 picks the piece size (1 to 256, or all at once), the rest
// is the stream. Desktops above a million pixels end the run, as a memory
// bound of the target.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "appshare/WVncMP/CMsgHandlerEx.h"
#include "appshare/WVncMP/VNCClientMsgReader.h"
#include "appshare/WVncMP/VNCHostInStream.h"
#include "appshare/WVncMP/viewwindow/PixelBufferMac.h"
#include "appshare/rdr/Exception.h"
#include "appshare/rfb/CMsgHandler.h"
#include "appshare/rfb/Cursor.h"
#include "tools/fuzz/appshare/FuzzSupport.h"

namespace {

class FrameBufferHandler : public rfb::CMsgHandler, public CMsgHandlerEx {
public:
    void setDesktopSize(int w, int h) override {
        if (static_cast<long long>(w) * h > 1000000) throw rdr::Exception("fuzz: desktop too large");
        rfb::CMsgHandler::setDesktopSize(w, h);
        frame.setSize(w, h);
    }
    void setPixelFormat(const rfb::PixelFormat& pf) override {
        rfb::CMsgHandler::setPixelFormat(pf);
        frame.setPF(pf, rfb::nativeRenderFormat());
    }
    void serverSetPixelFormat(const rfb::PixelFormat& pf) override { setPixelFormat(pf); }
    void serverInit() override {}
    void setColourMapEntries(int first, int count, rdr::U16* rgb) override {
        for (int i = 0; i < count; i++)
            frame.setColour(first + i, rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
        frame.refreshPalette();
    }
    void setCursor(int w, int h, const rfb::Point& hot, void* data, void* mask) override {
        cursor.hotspot = hot;
        cursor.setPF(cp.pf());
        cursor.setSize(w, h);
        cursor.imageRect(cursor.getRect(), data);
        memcpy(cursor.mask, mask, cursor.maskLen());
        cursor.crop();
    }
    void Check(const rfb::Rect& r) {
        if (!r.is_empty() && !r.enclosed_by(rfb::Rect(0, 0, cp.width, cp.height))) std::abort();
    }
    void fillRect(const rfb::Rect& r, rdr::U32 pix) override {
        Check(r);
        frame.fillRect(r, pix);
    }
    void imageRect(const rfb::Rect& r, void* pixels) override {
        Check(r);
        frame.imageRect(r, pixels);
    }
    void copyRect(const rfb::Rect& r, int sx, int sy) override {
        Check(r);
        Check(rfb::Rect(sx, sy, sx + r.width(), sy + r.height()));
        frame.copyRect(r, rfb::Point(r.tl.x - sx, r.tl.y - sy));
    }

    PixelBufferMac frame;
    rfb::Cursor cursor;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvnc::QuietStart();
    if (size < 1) return 0;
    const size_t piece = data[0] == 0 ? size : data[0];
    FrameBufferHandler handler;
    VNCHOST::CVNCHostInStream in;
    CVNCClientMsgReader reader(&handler, &in, &handler);
    bool initialised = false;
    try {
        for (size_t at = 1; at < size; at += piece) {
            size_t n = std::min(piece, size - at);
            std::vector<uint8_t> message(data + at, data + at + n);
            in.SetData(message.data(), static_cast<uint32_t>(n));
            while (initialised ? reader.readMsg() : reader.readServerInit()) initialised = true;
            in.KeepRest();
        }
    } catch (const rdr::Exception&) {
    }
    return 0;
}
