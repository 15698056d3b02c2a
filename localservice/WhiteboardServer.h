// The whiteboard server: the room's shared whiteboard document and the
// binary frames (0x1500 to 0x1513, little-endian, packed like commands)
// that keep its members in step. Written here from the wire tables, not
// shared with the client, so that each side checks the other.
//
// A member signs in with the document's GUID and check code that the room
// server handed out and must be in that room. The document is served in
// chunks; inserts, modifies, deletes and clears from a member with the data
// right (or the chair) are applied to the server's copy and then relayed to
// every other signed-in member of the room, never back to the sender. What
// cannot be applied (a path that names nothing, XML that does not parse, a
// document that would grow past its bound) is logged and dropped, so that
// the copies never part. At shutdown every member hears a goodbye.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "localservice/ServiceContext.h"

class TiXmlElement;

namespace LOCALSERVICE {

class WhiteboardServer {
public:
    // The largest document a room keeps by default (its compact text, as
    // the sum of what was added; kept without printing the whole).
    static constexpr size_t kMaxDocument = 8u * 1024 * 1024;
    // Chunks of the document download.
    static constexpr size_t kChunk = 32000;

    explicit WhiteboardServer(ServiceContext& ctx, size_t maxDocument = kMaxDocument);
    size_t MaxDocument() const { return m_maxDocument; }
    ~WhiteboardServer();

    void OnData(Connection& conn, uint8_t const* payload, size_t length);
    void OnClosed(Connection& conn);
    // The goodbye to every signed-in member.
    void Shutdown();

    // Inspection: the room's document as the server holds it ("" when the
    // room has none yet).
    std::string DocumentText(uint32_t roomId) const;

    // The document's GUID text and check code for the room login reply;
    // made on first use.
    static void EnsureTicket(Room& room);

private:
    struct Client {
        uint32_t roomId = 0;
        uint32_t userId = 0;
        bool loggedIn = false;
    };

    void OnLogin(Connection& conn, std::string const& frame);
    void OnGetDoc(Connection& conn, Client const& client);
    // Applies one node operation; false (nothing changed) when it cannot.
    bool Apply(uint32_t roomId, std::string const& frame, std::string& why);
    bool ApplyDelete(uint32_t roomId, std::string const& path, std::string& why);
    // An insert's or a modify's elements, once the document's size and depth
    // allow them.
    bool ReadElements(uint32_t roomId, bool insert, std::string const& path, std::string const& xml,
                      std::vector<std::unique_ptr<TiXmlElement>>& elements, std::string& why);
    bool ApplyInsert(uint32_t roomId, std::string const& path,
                     std::vector<std::unique_ptr<TiXmlElement>>& elements, std::string& why);
    bool ApplyModify(uint32_t roomId, std::string const& path,
                     std::vector<std::unique_ptr<TiXmlElement>>& elements, std::string& why);
    bool MayEdit(Client const& client, std::string& why);
    void Relay(uint32_t roomId, uint32_t except, std::string const& frame);
    void SendMalformed(uint32_t connId);
    bool SendFrame(uint32_t connId, std::string const& frame);
    TiXmlElement* Document(uint32_t roomId);
    size_t Bytes(uint32_t roomId);
    void Shrink(uint32_t roomId, size_t n);

    ServiceContext& m_ctx;
    std::map<uint32_t, Client> m_clients;  // by connection
    size_t m_maxDocument;
    std::map<uint32_t, std::unique_ptr<TiXmlElement>> m_docs;  // by room
    std::map<uint32_t, size_t> m_bytes;                        // by room
};

}  // namespace LOCALSERVICE
