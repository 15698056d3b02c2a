// Shared pieces of the sharing viewer's fuzz targets: the pixel formats a
// target picks from, a handler that checks every drawing call against the
// rectangle being decoded, and quiet start-up.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "AVCore/WImageFilter/VideoConsole.h"
#include "AVCore/WVideo/WVideoApi.h"
#include "appshare/rfb/PixelFormat.h"
#include "appshare/rfb/testing/RecordingHandler.h"
#include "appshare/rfb/util.h"

namespace fuzzvnc {

inline const rfb::PixelFormat kFormats[8] = {
    rfb::nativeRenderFormat(),
    rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 0, 8, 16),
    rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 24, 16, 8),
    rfb::PixelFormat(32, 24, true, true, 255, 255, 255, 16, 8, 0),
    rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0),
    rfb::PixelFormat(16, 15, false, true, 31, 31, 31, 10, 5, 0),
    rfb::PixelFormat(),
    rfb::PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0),
};

inline void Quiet(int, const char*, void*) {}

inline void QuietStart() {
    static bool done = [] {
        rfb::setStderrLines(false);
        WImageFilter::VideoConsoleSetSink(&Quiet, nullptr);
        WVideo_Initialize(nullptr, nullptr);
        return true;
    }();
    (void)done;
}

// Aborts when a decoder draws outside the rectangle it decodes.
class CheckingHandler : public rfbtest::RecordingHandler {
public:
    using rfbtest::RecordingHandler::RecordingHandler;
    void fillRect(const rfb::Rect& r, rdr::U32 pix) override {
        Check(r);
        rfbtest::RecordingHandler::fillRect(r, pix);
    }
    void imageRect(const rfb::Rect& r, void* pixels) override {
        Check(r);
        rfbtest::RecordingHandler::imageRect(r, pixels);
    }
    void Check(const rfb::Rect& r) {
        if (!r.is_empty() && !r.enclosed_by(current)) std::abort();
    }
    rfb::Rect current;
};

}  // namespace fuzzvnc
