// Test support: the viewer's receiving path without its component and
// connection: sharing frames -> reassembly -> the session in-stream -> the
// viewer's message reader -> a recording handler drawing into a frame in
// the server's format. It reads ServerInit first, then messages, exactly
// as the RFB connection does after the handshake. For tests only.
#pragma once

#include <memory>
#include <vector>

#include "appshare/WVncMP/CMsgHandlerEx.h"
#include "appshare/WVncMP/IVncMPMsgReader.h"
#include "appshare/WVncMP/VNCClientMsgReader.h"
#include "appshare/WVncMP/VNCHostInStream.h"
#include "appshare/rfb/PixelFormat.h"
#include "appshare/rfb/testing/RecordingHandler.h"

namespace vnctest {

class PipelineHandler : public rfbtest::RecordingHandler, public CMsgHandlerEx {
public:
    // The frame keeps its pixels, as the viewer's frame buffer does.
    void serverSetPixelFormat(const rfb::PixelFormat& pf) override {
        rfb::CMsgHandler::setPixelFormat(pf);
        frame.setPF(pf);
        log("serverPF " + std::to_string(pf.bpp));
    }
};

class ViewerPipeline : public IVncMPMsgReader {
public:
    ViewerPipeline() : reader(&handler, &in, &handler) {}

    bool OnViewRep(GUID const&, uint32_t, uint32_t, uint16_t) override { return true; }
    bool OnViewBye(GUID const&, uint32_t, uint32_t) override { return true; }
    // One message of RFB bytes: every whole unit in it is read; a unit cut
    // by the message's end waits for the next.
    bool OnData(uint8_t* data, uint32_t length) override {
        in.SetData(data, length);
        for (;;) {
            bool read = initialised ? reader.readMsg() : reader.readServerInit();
            if (!read) break;
            initialised = true;
            units++;
        }
        in.KeepRest();
        return true;
    }
    // Feeds `bytes` as messages of the given sizes (the last size repeats).
    void feed(const std::vector<uint8_t>& bytes, size_t pieceSize) {
        std::vector<uint8_t> copy;
        for (size_t at = 0; at < bytes.size(); at += pieceSize) {
            size_t n = std::min(pieceSize, bytes.size() - at);
            copy.assign(bytes.begin() + at, bytes.begin() + at + n);
            OnData(copy.data(), static_cast<uint32_t>(n));
        }
    }
    // Bytes that arrived but were not read yet.
    int pending() const { return in.avail(); }

    PipelineHandler handler;
    VNCHOST::CVNCHostInStream in;
    CVNCClientMsgReader reader;
    bool initialised = false;
    int units = 0;
};

}  // namespace vnctest
