// The room's application-sharing relay: sessions of the sharing application
// on the file port, carrying the system's sharing frames (little-endian,
// written here from the wire tables and not shared with the client). Only
// the service's own test sharer shares: a view is accepted when the
// viewer is present in the room whose relay GUID and check code it names,
// the room lets its members watch shared screens (feature "EnableVNC") and
// the user it wants to watch is the sharer; each view then gets a
// TestSharer of its own. A client's request to share is refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framecore/zarivuve/WGuid.h"
#include "localservice/ServiceContext.h"
#include "localservice/TestSharer.h"

namespace LOCALSERVICE {

class SharingRelay {
public:
    // The largest VncData message a viewer sends (its messages are a few
    // bytes; anything near this is refused).
    static constexpr size_t kMaxClientMessage = 1 << 16;

    SharingRelay(ServiceContext& ctx, SharerSettings settings);
    ~SharingRelay();

    // The relay entry a room's members get in the room login reply.
    struct Entry {
        GUID guid{};
        uint32_t checkCode = 0;
    };
    Entry const& EntryOf(uint32_t roomId);

    void OnData(Connection& conn, uint8_t const* data, size_t length);
    void OnClosed(Connection& conn);
    // Sends the updates that came due.
    void Poll(uint32_t now);
    int NextDueMs(uint32_t now) const;

    size_t ViewCount() const { return m_views.size(); }

private:
    struct View {
        bool accepted = false;
        uint32_t roomId = 0;
        uint32_t viewer = 0;
        GUID relay{};
        std::unique_ptr<TestSharer> sharer;
        // Reassembly of the viewer's VncData messages.
        bool gathering = false;
        uint16_t seq = 0;
        uint8_t count = 0, next = 0;
        std::string message;
        uint16_t sendSeq = 0;
        int loggedFrame = 0;  // the last frame the log has told of
    };

    void OnViewReq(Connection& conn, View& view, uint8_t const* p, size_t n);
    void OnVncData(Connection& conn, View& view, uint8_t const* p, size_t n);
    void Answer(Connection& conn, View& view, uint16_t result, uint8_t const* req);
    // One VncData message, cut into fragments of at most 64,512 bytes.
    void SendMessage(uint32_t connId, View& view, std::string const& message);
    void SendAll(uint32_t connId, View& view, std::vector<std::string> const& messages);
    void SendBye(uint32_t connId, View const& view);

    ServiceContext& m_ctx;
    SharerSettings m_settings;
    std::map<uint32_t, Entry> m_entries;  // by room
    std::map<uint32_t, View> m_views;     // by connection
    uint32_t m_now = 0;
};

}  // namespace LOCALSERVICE
