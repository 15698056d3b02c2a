// The service's built-in sharer: the server end of one RFB view (versions
// 3.3, 3.7 and 3.8, security None) that shows a deterministic moving test
// pattern in a chosen pixel format and encoding, written with the sharer
// side's message writer and encoders. It speaks in whole messages: each
// string it hands back is one VncData message, every unit of the protocol
// whole inside one. One thread (the service's).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/ConnParams.h"
#include "appshare/rfb/PixelBuffer.h"
#include "appshare/rfb/SMsgWriter.h"

namespace LOCALSERVICE {

struct SharerSettings {
    int width = 640;
    int height = 480;
    std::string format = "rgb888";  // PixelFormat::parse names, or "rgb888be"
    unsigned encoding = 16;         // an encoding number with an encoder
    int minor = 8;                  // protocol 3.minor offered: 3, 7 or 8
    int frames = 0;                 // frames after the first; 0: no end
    int fps = 10;
    // Faults: after this many updates (-1 never) end the view, send a
    // rectangle that leaves the desktop, or answer nothing more.
    int endAfter = -1;
    int malformedAfter = -1;
    int stallAfter = -1;
};

// Parses "width=640 height=480 format=rgb565 encoding=ZRLE frames=5 fps=10
// version=3.8"; false with the reason.
bool ParseSharerSettings(std::string const& text, SharerSettings& out, std::string& error);

class TestSharer {
public:
    explicit TestSharer(SharerSettings const& settings);
    ~TestSharer();

    // The messages that start the view (the version line).
    std::vector<std::string> Start();
    // One client message's bytes (any cut); what answers them. Throws
    // rdr::Exception on a protocol fault.
    std::vector<std::string> OnClientData(uint8_t const* data, size_t length);
    // What has come due by `now` (milliseconds, wrapping).
    std::vector<std::string> Poll(uint32_t now);
    // Milliseconds until Poll has something; -1 when nothing waits.
    int NextDueMs(uint32_t now) const;

    bool Ended() const { return m_ended; }
    int Frame() const { return m_frame; }
    int UpdatesSent() const { return m_updates; }
    // The picture as the sharer holds it, in its own format.
    rfb::ManagedPixelBuffer const& Picture() const { return m_picture; }

    // The pattern of frame n in any format (within `area`; all of it when
    // empty): colour bands and a field of hard-edged noise, with a block
    // that moves from frame to frame.
    static void DrawPattern(rfb::ManagedPixelBuffer& pb, int frame, rfb::Rect area = rfb::Rect());
    // Where the moving block is in frame n of a w x h desktop.
    static rfb::Rect BlockAt(int frame, int w, int h);

    void SetClock(uint32_t now) { m_now = now; }

private:
    class Out;
    // Each reads one step of what the client sent and answers the bytes it
    // took, 0 while more are needed.
    size_t ReadVersion(uint8_t const* p, size_t have);
    size_t ReadSecurity(uint8_t const* p, size_t have);
    size_t ReadClientInit(size_t have);
    size_t ReadClientMessage(uint8_t const* p, size_t have);
    void SendUpdate(bool full);
    std::vector<std::string> TakeMessages();

    SharerSettings m_settings;
    rfb::ConnParams m_cp;
    rfb::ManagedPixelBuffer m_picture;
    std::unique_ptr<Out> m_out;
    std::unique_ptr<rfb::SMsgWriterV3> m_writer;
    enum class State { kVersion, kSecurity, kInit, kNormal } m_state = State::kVersion;
    std::string m_in;
    int m_frame = 0;
    int m_updates = 0;
    bool m_pending = false;  // an incremental request waits for the next frame
    bool m_stalled = false;
    bool m_ended = false;
    uint32_t m_now = 0;
    uint32_t m_nextFrameAt = 0;
    bool m_clockSet = false;
};

}  // namespace LOCALSERVICE
