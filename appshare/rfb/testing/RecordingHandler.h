// Test support: a message handler that draws into a frame buffer in the
// connection's own pixel format and records every call, and a reader that
// hands a decoder one rectangle's payload. For the sharing core's tests
// only.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/MemInStream.h"
#include "appshare/rfb/CMsgHandler.h"
#include "appshare/rfb/CMsgReaderV3.h"
#include "appshare/rfb/Decoder.h"
#include "appshare/rfb/PixelBuffer.h"

namespace rfbtest {

// Drawing goes to `frame`, and calls are logged as text, in order, in `calls`. fillRect and
// imageRect are counted instead of logged, so the log reads the same however a decoder splits a
// rectangle into tiles.
class RecordingHandler : public rfb::CMsgHandler {
public:
    RecordingHandler() = default;
    // The format is set first because setDesktopSize takes the frame's format from `cp`. That call
    // also logs, so `calls` starts with a size entry.
    RecordingHandler(const rfb::PixelFormat& pf, int w, int h) {
        cp.setPF(pf);
        setDesktopSize(w, h);
    }

    void setDesktopSize(int w, int h) override {
        rfb::CMsgHandler::setDesktopSize(w, h);
        frame.setPF(cp.pf());
        frame.setSize(w, h);
        // Clearing gives untouched pixels a known value that tests can compare.
        std::fill(frame.data(), frame.data() + frame.dataLen(), 0);
        log("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void setPixelFormat(const rfb::PixelFormat& pf) override {
        rfb::CMsgHandler::setPixelFormat(pf);
        frame.setPF(pf);
        std::fill(frame.data(), frame.data() + frame.dataLen(), 0);
        log("pf " + std::to_string(pf.bpp));
    }
    void setName(const char* name) override {
        rfb::CMsgHandler::setName(name);
        log(std::string("name ") + name);
    }
    void serverInit() override { log("serverInit"); }
    void setCursor(int w, int h, const rfb::Point& hot, void* data, void* mask) override {
        size_t pixels = static_cast<size_t>(w) * h * (cp.pf().bpp / 8);
        cursorData.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + pixels);
        // The mask has one bit per pixel with each row padded to a byte: a cursor 10 wide and 4
        // high has 2 x 4 = 8 mask bytes.
        size_t maskLen = static_cast<size_t>((w + 7) / 8) * h;
        cursorMask.assign(static_cast<uint8_t*>(mask), static_cast<uint8_t*>(mask) + maskLen);
        log("cursor " + std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(hot.x) + "," +
            std::to_string(hot.y));
    }
    void framebufferUpdateStart() override { log("start"); }
    void framebufferUpdateEnd() override {
        updatesEnded++;
        log("end");
    }
    void beginRect(const rfb::Rect& r, unsigned int enc) override {
        log("begin " + rectText(r) + " " + std::to_string(enc));
    }
    void setColourMapEntries(int first, int count, rdr::U16* rgb) override {
        // Holds just the latest call's entries, three values per colour, starting at index 0
        // whatever `first` is.
        colours.assign(rgb, rgb + count * 3);
        log("colours " + std::to_string(first) + " " + std::to_string(count));
    }
    void bell() override { log("bell"); }
    void serverCutText(const char* str, int len) override {
        cutText.assign(str, len);
        // Reads one byte past the text, so callers must pass a buffer of at least len + 1 bytes.
        cutTextTerminated = str[len] == '\0';
        log("cut " + std::to_string(len));
    }
    void fillRect(const rfb::Rect& r, rdr::U32 pix) override {
        fills++;
        frame.fillRect(r, pix);
    }
    void imageRect(const rfb::Rect& r, void* pixels) override {
        images++;
        frame.imageRect(r, pixels);
    }
    void copyRect(const rfb::Rect& r, int sx, int sy) override {
        log("copy " + rectText(r) + " from " + std::to_string(sx) + "," + std::to_string(sy));
        // The frame wants the offset from source to destination: a rectangle at 30,20 copied from
        // 10,5 gives 20,15.
        frame.copyRect(r, rfb::Point(r.tl.x - sx, r.tl.y - sy));
    }

    static std::string rectText(const rfb::Rect& r) {
        return std::to_string(r.tl.x) + "," + std::to_string(r.tl.y) + "-" + std::to_string(r.br.x) + "," +
               std::to_string(r.br.y);
    }
    void log(const std::string& s) { calls.push_back(s); }

    // The frame's bytes.
    std::vector<uint8_t> bytes() {
        return std::vector<uint8_t>(frame.data(), frame.data() + frame.dataLen());
    }
    // Returns the pixel's bytes as stored, in host order with the unused bytes zero. The position
    // is not checked and must lie inside the frame.
    uint32_t pixel(int x, int y) {
        int bpp = cp.pf().bpp / 8;
        uint32_t v = 0;
        memcpy(&v, frame.data() + (static_cast<size_t>(y) * frame.width() + x) * bpp, bpp);
        return v;
    }

    rfb::ManagedPixelBuffer frame;
    std::vector<std::string> calls;
    std::vector<uint8_t> cursorData, cursorMask;
    std::vector<rdr::U16> colours;
    std::string cutText;
    bool cutTextTerminated = false;
    int updatesEnded = 0;
    int fills = 0;
    int images = 0;
};

// Hands one rectangle's payload to a decoder the way the message reader
// does: through a stream that ends with the payload.
class PayloadReader : public rfb::CMsgReaderV3 {
public:
    // m_source is constructed after the base class, so the base constructor may keep its address
    // but not read from it.
    explicit PayloadReader(rfb::CMsgHandler* h) : rfb::CMsgReaderV3(h, &m_source) {}

    // Decodes one rectangle of `encoding` from `payload` with the cached
    // decoder; returns the payload bytes the decoder read.
    int decode(unsigned int encoding, const rfb::Rect& r, const std::vector<uint8_t>& payload) {
        m_payload.reset(payload.data(), static_cast<int>(payload.size()));
        m_current = &m_payload;
        // The decoder keeps its state between calls, so ZRLE payloads from one encoder must be
        // passed in the order they were made.
        decoderFor(encoding)->readRect(r, handler);
        // Puts the reader's usual stream back, so later reads do not go to the payload.
        m_current = &m_unit;
        return m_payload.pos();
    }
    // The next decode of this encoding starts with a fresh decoder, and for ZRLE with a new zlib
    // stream.
    void drop(unsigned int encoding) { dropDecoder(encoding); }
    // Looks without creating; numbers of 256 and above give null rather than index past the table.
    rfb::Decoder* cached(unsigned int encoding) { return encoding < 256 ? decoders[encoding] : nullptr; }

private:
    rdr::MemInStream m_source;
};

}  // namespace rfbtest
