/*
 * Keeps one XML tree per room and changes it as binary frames arrive. OnData unpacks a payload,
 * applies the fault rules, lets a login through and drops other frames from connections that have
 * no entry in m_clients. An edit then passes MayEdit and Apply, and only if both accept it does
 * Relay send the same frame on to the others. Apply finds nodes by slash-separated paths and hands
 * the work to one method per operation. The trees in m_docs and the running sizes in m_bytes
 * belong together: a step that adds or removes a node must adjust the size too, because the
 * document limit is checked against that count alone.
 */
#include "localservice/WhiteboardServer.h"

#include <sys/random.h>
#include <tinyxml.h>

#include <cstring>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WTiXmlParse.h"
#include "localservice/PayloadCodec.h"

namespace LOCALSERVICE {

namespace {

// Frame ids, as bare numbers (see NOTES.md).
constexpr uint16_t kLoginReq = 0x1500;
constexpr uint16_t kBye = 0x1501;
constexpr uint16_t kGetDocReq = 0x1503;
constexpr uint16_t kClearDoc = 0x1504;
constexpr uint16_t kInsert = 0x1505;
constexpr uint16_t kModify = 0x1506;
constexpr uint16_t kDelete = 0x1507;
constexpr uint16_t kLoginRep = 0x1510;
constexpr uint16_t kDocChunk = 0x1513;

constexpr uint16_t kLoginOk = 0;
constexpr uint16_t kLoginRefused = 1;

// Must parse to at least one element, since Document clones the first one without a null check.
char const* kEmptyDocument = "<WBDoc><WBSel Sel=\"0\"/></WBDoc>";

// Low byte first: the bytes 05 15 read as 0x1505. The casts to uint8_t keep a byte above 0x7F from
// being sign-extended over the other half. There is no bounds check, so the caller must know that
// at + 1 lies inside b.
uint16_t U16(std::string const& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint32_t U32(std::string const& b, size_t at) {
    return static_cast<uint32_t>(U16(b, at)) | (static_cast<uint32_t>(U16(b, at + 2)) << 16);
}
void Put16(std::string& b, uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}
// A frame of nothing but an id and a zero word; its 4 bytes are the least that OnData accepts.
std::string Short(uint16_t id) {
    std::string b;
    Put16(b, id);
    Put16(b, 0);
    return b;
}

// One string field at `at`: u16 length counting the zero, then the bytes.
// Absent (length 0) reads as empty. False when it runs past the frame.
bool ReadString(std::string const& b, size_t& at, std::string& out) {
    // On success `at` stands on the next field; on failure it may already have moved past the
    // length, so the caller must give up on the frame. With the bytes 03 00 'a' 'b' 00, out
    // becomes "ab" and `at` moves on by 5.
    if (at + 2 > b.size()) return false;
    const size_t n = U16(b, at);
    at += 2;
    if (at + n > b.size()) return false;
    out.assign(b, at, n);
    // The sender's terminator, and anything after an earlier zero, go.
    if (auto z = out.find('\0'); z != std::string::npos) out.resize(z);
    // Advances by the announced length, not by the shortened text, or the next field would be read
    // from the wrong place.
    at += n;
    return true;
}

// Stream printing leaves out indentation and line breaks. Both the size counting and the download
// use this form, so the limit is measured in the kind of text that clients receive.
std::string Print(TiXmlNode const& node) {
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.Str();
}

// One component of a node path: "Name" or "Name Attr=Value".
struct Component {
    std::string name, attr, value;
    bool hasAttr = false;
};

// "A/B Id=3" gives {A} and {B, Id, 3}. An empty path gives no components, which Resolve takes as
// the root itself. The slash is split off first, so an attribute value in a path cannot contain
// one.
std::vector<Component> SplitPath(std::string const& path) {
    std::vector<Component> out;
    if (path.empty()) return out;
    size_t start = 0;
    // The `<=` lets a trailing slash produce a last, empty component: "A/" gives "A" and "", and
    // Resolve then rejects the path instead of reading it as "A".
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        Component c;
        size_t space = part.find(' ');
        c.name = part.substr(0, space);
        if (space != std::string::npos) {
            std::string rest = part.substr(space);
            // If only spaces follow the name, the search returns npos and the erase empties rest,
            // so hasAttr stays false and the name alone decides.
            rest.erase(0, rest.find_first_not_of(' '));
            size_t eq = rest.find('=');
            c.hasAttr = !rest.empty();
            c.attr = rest.substr(0, eq);
            if (eq != std::string::npos) {
                c.value = rest.substr(eq + 1);
                c.value.erase(0, c.value.find_first_not_of(' '));
            }
        }
        out.push_back(c);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

// Takes the first match in document order, so among several children that fit, the later ones
// cannot be reached by this component. A component with an attribute but no '=' matches only where
// that attribute is present and empty.
TiXmlElement* Child(TiXmlElement* parent, Component const& c) {
    for (TiXmlElement* e = parent->FirstChildElement(c.name.c_str()); e;
         e = e->NextSiblingElement(c.name.c_str())) {
        if (!c.hasAttr) return e;
        char const* v = e->Attribute(c.attr.c_str());
        if (v && c.value == v) return e;
    }
    return nullptr;
}

// The node a path names under the root; null when any step names nothing.
TiXmlElement* Resolve(TiXmlElement* root, std::vector<Component> const& path, size_t count) {
    // `count` may be less than the whole path: ApplyModify leaves off the last component to get
    // the parent. A count of 0 returns the root.
    TiXmlElement* at = root;
    for (size_t i = 0; i < count && at; ++i) {
        if (path[i].name.empty()) return nullptr;
        at = Child(at, path[i]);
    }
    return at;
}

// The elements of a text that may hold several siblings; false when it is
// not well formed or holds none.
bool ParseElements(std::string const& xml, std::vector<std::unique_ptr<TiXmlElement>>& out) {
    // The elements are cloned because doc owns its nodes and frees them on return. Comments and
    // bare text between the top-level elements are not carried over.
    TiXmlDocument doc;
    if (!ZARIVUVE::TiXmlParseText(doc, xml, TIXML_ENCODING_UTF8)) return false;
    for (TiXmlElement* e = doc.FirstChildElement(); e; e = e->NextSiblingElement())
        out.emplace_back(static_cast<TiXmlElement*>(e->Clone()));
    return !out.empty();
}

}  // namespace

WhiteboardServer::WhiteboardServer(ServiceContext& ctx, size_t maxDocument)
    : m_ctx(ctx), m_maxDocument(maxDocument) {}

// The first call for a room prints the whole document; later calls return the count that the edits
// keep up to date. The count can drift a little from the printed size, for instance when an
// element written as <A /> gains its first child and needs a closing tag.
size_t WhiteboardServer::Bytes(uint32_t roomId) {
    auto it = m_bytes.find(roomId);
    if (it == m_bytes.end()) it = m_bytes.emplace(roomId, Print(*Document(roomId)).size()).first;
    return it->second;
}

void WhiteboardServer::Shrink(uint32_t roomId, size_t n) {
    size_t& b = m_bytes[roomId];
    // Stops at zero, because an unsigned subtraction would wrap to a huge size and every later
    // insert would be refused as too large.
    b = b > n ? b - n : 0;
}

// Defined here because the header only forward-declares TiXmlElement, and destroying the
// unique_ptrs in m_docs needs the full type.
WhiteboardServer::~WhiteboardServer() = default;

// A non-empty wbGuid marks a room whose ticket is made, so repeated calls keep the same pair. The
// loop draws again on a zero code, so zero is never handed out.
void WhiteboardServer::EnsureTicket(Room& room) {
    if (!room.wbGuid.empty()) return;
    GUID g{};
    uint32_t code = 0;
    while (code == 0) {
        if (getrandom(&g, sizeof g, 0) != sizeof g || getrandom(&code, sizeof code, 0) != sizeof code) {
            // No random source: still unique per room, only guessable.
            g.Data1 = room.id;
            // The product wraps at 32 bits and the final 1 makes it odd, hence never zero, so the
            // loop ends. Room 2 gets 1013904227.
            code = room.id * 2654435761u | 1;
        }
    }
    room.wbGuid = ZARIVUVE::GuidToString(g);
    room.wbCheckCode = code;
}

// Never returns null: a room without a document gets the empty one. The map keeps ownership, and
// the pointer is valid only until a clear erases the entry.
TiXmlElement* WhiteboardServer::Document(uint32_t roomId) {
    auto& doc = m_docs[roomId];
    if (!doc) {
        TiXmlDocument parsed;
        ZARIVUVE::TiXmlParseText(parsed, kEmptyDocument, TIXML_ENCODING_UTF8);
        doc.reset(static_cast<TiXmlElement*>(parsed.FirstChildElement()->Clone()));
    }
    return doc.get();
}

std::string WhiteboardServer::DocumentText(uint32_t roomId) const {
    auto it = m_docs.find(roomId);
    return it == m_docs.end() || !it->second ? std::string() : Print(*it->second);
}

bool WhiteboardServer::SendFrame(uint32_t connId, std::string const& frame) {
    std::string payload;
    if (!PackPayload(frame, true, payload)) return false;
    return m_ctx.SendRaw(connId, payload);
}

void WhiteboardServer::OnData(Connection& conn, uint8_t const* payload, size_t length) {
    std::string frame, why;
    if (!UnpackPayload(payload, length, frame, &why)) {
        m_ctx.Log().Line(conn.Who() + " unreadable whiteboard payload of " + std::to_string(length) +
                         " bytes dropped: " + why);
        return;
    }
    if (frame.size() < 4) {
        m_ctx.Log().Line(conn.Who() + " whiteboard frame of " + std::to_string(frame.size()) +
                         " bytes dropped");
        return;
    }
    // The fault rules are consulted before the sign-in check, so they can also hit a login or a
    // frame from a connection that has not signed in.
    const uint16_t id = U16(frame, 0);
    if (auto rule = m_ctx.Faults().Take(FaultKind::kDrop, id)) {
        m_ctx.Log().Line(conn.Who() + " dropped by fault rule " + rule->text);
        m_ctx.Close(conn.id, CloseMode::kDrop, "fault");
        return;
    }
    if (auto rule = m_ctx.Faults().Take(FaultKind::kBye, id)) {
        m_ctx.Log().Line(conn.Who() + " closed with Bye by fault rule " + rule->text);
        m_ctx.Close(conn.id, CloseMode::kBye, "fault");
        return;
    }
    // Handled ahead of the client lookup, since a login is what creates the entry the lookup
    // demands.
    if (id == kLoginReq) return OnLogin(conn, frame);
    auto it = m_clients.find(conn.id);
    if (it == m_clients.end() || !it->second.loggedIn) {
        m_ctx.Log().Line(conn.Who() + " whiteboard frame " + std::to_string(id) + " before sign-in dropped");
        return;
    }
    // A copy, so that what follows does not depend on the map entry, which a goodbye erases.
    Client client = it->second;
    switch (id) {
        case kBye:
            m_ctx.Log().Line(conn.Who() + " whiteboard goodbye");
            // Only the sign-in ends here, not the connection: further frames are dropped until a
            // new login succeeds.
            m_clients.erase(conn.id);
            return;
        case kGetDocReq:
            // A wrong length leaves the switch and reaches the shared "dropped" log line below.
            if (frame.size() != 4) break;
            return OnGetDoc(conn, client);
        case kClearDoc:
        case kInsert:
        case kModify:
        case kDelete: {
            // `why` holds the reason after a refusal and a summary of the change after success;
            // both log lines use it. Relaying only after Apply succeeds keeps a refused edit from
            // reaching the other members.
            if (!MayEdit(client, why) || !Apply(client.roomId, frame, why)) {
                m_ctx.Log().Line(conn.Who() + " whiteboard frame " + std::to_string(id) + " refused: " + why);
                return;
            }
            m_ctx.Log().Line(conn.Who() + " whiteboard frame " + std::to_string(id) + " applied (" + why +
                             ")");
            return Relay(client.roomId, conn.id, frame);
        }
        default:
            break;
    }
    m_ctx.Log().Line(conn.Who() + " whiteboard frame " + std::to_string(id) + " of " +
                     std::to_string(frame.size()) + " bytes dropped");
}

void WhiteboardServer::OnLogin(Connection& conn, std::string const& frame) {
    std::string why;
    uint32_t userId = 0, check = 0;
    Room* room = nullptr;
    // The layout is id at 0, user at 4, check code at 8 and GUID at 12 to 27, which makes 28
    // bytes. The exact size test is what allows the fixed offsets below to be read without further
    // checks.
    if (frame.size() != 28) {
        why = "a login of " + std::to_string(frame.size()) + " bytes";
    } else {
        userId = U32(frame, 4);
        check = U32(frame, 8);
        GUID g{};
        g.Data1 = U32(frame, 12);
        g.Data2 = U16(frame, 16);
        g.Data3 = U16(frame, 18);
        std::memcpy(g.Data4, frame.data() + 20, 8);
        // Compared as text because EnsureTicket stores the GUID in this form.
        const std::string text = ZARIVUVE::GuidToString(g);
        for (auto& [rid, r] : m_ctx.State().rooms)
            if (!r.wbGuid.empty() && r.wbGuid == text) room = &r;
        // The room must be found before its code and members can be looked at. From here on an
        // empty `why` means success; the client is told only that it was refused, while the reason
        // goes to the log.
        if (!room)
            why = "no room has the document " + text;
        else if (!SecretEquals(std::to_string(room->wbCheckCode), std::to_string(check)))
            why = "a wrong check code";
        else if (!room->members.count(userId))
            why = "user " + std::to_string(userId) + " is not in room " + std::to_string(room->id);
    }
    std::string reply;
    Put16(reply, kLoginRep);
    Put16(reply, why.empty() ? kLoginOk : kLoginRefused);
    Put16(reply, 0);
    if (!why.empty()) {
        m_ctx.Log().Line(conn.Who() + " whiteboard sign-in refused: " + why);
        // A failed login also ends an earlier sign-in on the same connection.
        m_clients.erase(conn.id);
        SendFrame(conn.id, reply);
        return;
    }
    m_clients[conn.id] = Client{room->id, userId, true};
    m_ctx.Log().Line(conn.Who() + " whiteboard sign-in of user " + std::to_string(userId) + " in room " +
                     std::to_string(room->id));
    SendFrame(conn.id, reply);
}

void WhiteboardServer::OnGetDoc(Connection& conn, Client const& client) {
    if (m_ctx.Faults().Take(FaultKind::kWbMalformed, kDocChunk)) SendMalformed(conn.id);
    const std::string text = Print(*Document(client.roomId));
    // Even chunks, or under a split rule uneven ones: one byte first, then
    // the rest in N - 1 pieces.
    std::vector<size_t> sizes;
    if (auto rule = m_ctx.Faults().Take(FaultKind::kSplit, kDocChunk); rule && text.size() > 1) {
        // No more pieces than bytes, so that each piece can hold at least one.
        const size_t pieces = std::min<size_t>(static_cast<size_t>(rule->value), text.size());
        sizes.push_back(1);
        size_t left = text.size() - 1;
        for (size_t i = 1; i < pieces; ++i) {
            // For 100 bytes in 4 pieces, 99 are left after the first. Then 99 / 3 + 3 = 36, 63 / 2
            // = 31, and the last piece takes the remaining 32: 1 + 36 + 31 + 32 = 100.
            size_t n = i + 1 == pieces ? left : std::max<size_t>(1, left / (pieces - i) + (i % 2 ? 3 : 0));
            // Holds back one byte for each piece still to come, so the added 3 cannot leave a
            // later one empty.
            n = std::min(n, left - (pieces - 1 - i));
            sizes.push_back(n);
            left -= n;
        }
        m_ctx.Log().Line(conn.Who() + " document split into " + std::to_string(sizes.size()) +
                         " chunks by fault rule " + rule->text);
    } else {
        // A document of 70000 bytes goes out as 32000, 32000 and 6000. kChunk has to stay below
        // 65536, because the chunk header carries the length in 16 bits.
        for (size_t at = 0; at < text.size(); at += kChunk)
            sizes.push_back(std::min(kChunk, text.size() - at));
    }
    size_t at = 0;
    uint16_t seq = 0;
    for (size_t n : sizes) {
        // Each chunk has a 10-byte header: id, size of the whole document, sequence number from 0,
        // and length of this piece.
        std::string chunk;
        Put16(chunk, kDocChunk);
        Put32(chunk, static_cast<uint32_t>(text.size()));
        Put16(chunk, seq++);
        Put16(chunk, static_cast<uint16_t>(n));
        chunk.append(text, at, n);
        at += n;
        SendFrame(conn.id, chunk);
    }
    m_ctx.Log().Line(conn.Who() + " document of " + std::to_string(text.size()) + " bytes sent in " +
                     std::to_string(sizes.size()) + " chunks");
}

// The first message goes through SendRaw because its flaw lies in the packing itself; the others
// are packed properly by SendFrame, so their flaws lie in the frame inside.
void WhiteboardServer::SendMalformed(uint32_t connId) {
    m_ctx.Log().Line("wb#" + std::to_string(connId) + " malformed frames sent by fault rule wbbad");
    // An unknown packing flag.
    m_ctx.SendRaw(connId, std::string("\x07\x05\x15\x02\x00", 5));
    // An insert whose first string runs past the frame.
    std::string cut;
    Put16(cut, kInsert);
    // Fills the two bytes between id and first string, since an insert's strings begin at offset
    // 4.
    cut += std::string("\x02\x00", 2);
    Put16(cut, 500);
    cut += "WBItem";
    SendFrame(connId, cut);
    // A chunk that is not a first one, and one announcing 4 GiB.
    std::string late;
    Put16(late, kDocChunk);
    Put32(late, 10);
    Put16(late, 3);
    Put16(late, 2);
    late += "<a";
    SendFrame(connId, late);
    std::string huge;
    Put16(huge, kDocChunk);
    Put32(huge, 0xFFFFFFFFu);
    Put16(huge, 0);
    Put16(huge, 2);
    huge += "<a";
    SendFrame(connId, huge);
    // A delete whose length is not its frame's.
    std::string del;
    Put16(del, kDelete);
    Put16(del, 3);
    // The explicit size keeps the bytes after the embedded zero. The announced length of 3 covers
    // "ab" and its zero, which leaves "xyz" over.
    del += std::string("ab\0xyz", 6);
    SendFrame(connId, del);
}

// Asked again for every edit, because a member can leave the room or lose the data right while
// still signed in here. The chair may edit whatever dataState says.
bool WhiteboardServer::MayEdit(Client const& client, std::string& why) {
    Room* room = m_ctx.State().FindRoom(client.roomId);
    Member const* m = nullptr;
    if (room)
        if (auto it = room->members.find(client.userId); it != room->members.end()) m = &it->second;
    if (!m) {
        why = "user " + std::to_string(client.userId) + " is no longer in the room";
        return false;
    }
    if (m->right != kRightChair && m->dataState == 0) {
        why = "user " + std::to_string(client.userId) + " has no data right";
        return false;
    }
    return true;
}

bool WhiteboardServer::Apply(uint32_t roomId, std::string const& frame, std::string& why) {
    Document(roomId);  // the room has a document from its first operation on, applied or not
    const uint16_t id = U16(frame, 0);
    if (id == kClearDoc) {
        if (frame.size() != 4) {
            why = "a clear of " + std::to_string(frame.size()) + " bytes";
            return false;
        }
        m_docs.erase(roomId);
        // The count has to go with the tree, or the new empty document would still be charged for
        // the old content.
        m_bytes.erase(roomId);
        Document(roomId);
        why = "cleared";
        return true;
    }
    std::string path, name, xml;
    // An insert has two more bytes before its strings; modify and delete start right after the id.
    size_t at = id == kInsert ? 4 : 2;
    bool ok = ReadString(frame, at, path);
    // The name is read only to step over it to the XML; the insert itself does not use it.
    if (ok && id == kInsert) ok = ReadString(frame, at, name);
    if (ok && id != kDelete) ok = ReadString(frame, at, xml);
    // Only a delete must end exactly at the end of the frame. For "ab" the frame has 7 bytes: 2 of
    // id, 2 of length and 3 of text.
    if (!ok || (id == kDelete && at != frame.size())) {
        why = "its strings do not fit the frame";
        return false;
    }
    if (id == kDelete) return ApplyDelete(roomId, path, why);
    std::vector<std::unique_ptr<TiXmlElement>> elements;
    if (!ReadElements(roomId, id == kInsert, path, xml, elements, why)) return false;
    return id == kInsert ? ApplyInsert(roomId, path, elements, why)
                         : ApplyModify(roomId, path, elements, why);
}

bool WhiteboardServer::ApplyDelete(uint32_t roomId, std::string const& path, std::string& why) {
    TiXmlElement* root = Document(roomId);
    std::vector<Component> parts = SplitPath(path);
    // An empty path would resolve to the root, which has no parent to be removed from, so it is
    // refused.
    TiXmlElement* node = parts.empty() ? nullptr : Resolve(root, parts, parts.size());
    if (!node) {
        why = "no node at \"" + path + "\"";
        return false;
    }
    // Measured before the removal, because RemoveChild frees the node.
    Shrink(roomId, Print(*node).size());
    node->Parent()->RemoveChild(node);
    why = "deleted \"" + path + "\"";
    return true;
}

bool WhiteboardServer::ReadElements(uint32_t roomId, bool insert, std::string const& path,
                                    std::string const& xml,
                                    std::vector<std::unique_ptr<TiXmlElement>>& elements, std::string& why) {
    // The whole incoming text counts as growth. A modify gets no credit for the node it replaces,
    // so near the limit it can be refused even if the result would fit.
    if (Bytes(roomId) + xml.size() > m_maxDocument) {
        why = "the document would pass " + std::to_string(m_maxDocument) + " bytes";
        return false;
    }
    // Clients read the document only as deep as the XML checks allow: an
    // element deeper than that would leave every later joiner without the
    // document. Measured on the text, before TinyXML recurses through it.
    // The root is level 1; an insert's elements sit under the node its path
    // names, a modify's in place of the last node.
    const int levels = WXmlParser_Nesting(xml);
    // For the path "A/B" and XML two levels deep, an insert has 3 levels above it and reaches
    // level 5; a modify has 2 above it and reaches level 4.
    const int under = static_cast<int>(SplitPath(path).size()) + (insert ? 1 : 0);
    if (levels < 0 || under + levels > WXmlParser_MaxNesting()) {
        why = levels < 0
                  ? "its XML holds what XML forbids"
                  : "it would nest the document " + std::to_string(under + levels) +
                        " levels deep, past the " + std::to_string(WXmlParser_MaxNesting()) + " clients read";
        return false;
    }
    if (!ParseElements(xml, elements)) {
        why = "its XML does not parse";
        return false;
    }
    return true;
}

bool WhiteboardServer::ApplyInsert(uint32_t roomId, std::string const& path,
                                   std::vector<std::unique_ptr<TiXmlElement>>& elements, std::string& why) {
    TiXmlElement* root = Document(roomId);
    std::vector<Component> parts = SplitPath(path);
    // An empty path inserts directly under the root. This lookup is the last step that can fail,
    // so a refused insert leaves the tree as it was.
    TiXmlElement* parent = Resolve(root, parts, parts.size());
    if (!parent) {
        why = "no node at \"" + path + "\"";
        return false;
    }
    for (auto& e : elements) {
        // One selection: a new one replaces the old.
        if (parent == root && e->ValueStr() == "WBSel")
            if (TiXmlElement* old = root->FirstChildElement("WBSel")) {
                // The old selection is counted off before RemoveChild frees it. If one insert
                // brings several selections, each replaces the one before and the last remains.
                Shrink(roomId, Print(*old).size());
                root->RemoveChild(old);
            }
        m_bytes[roomId] += Print(*e).size();
        // The tree takes ownership, hence release(); the size was taken above while `e` still held
        // the element.
        parent->LinkEndChild(e.release());
    }
    why = "inserted under \"" + path + "\"";
    return true;
}

bool WhiteboardServer::ApplyModify(uint32_t roomId, std::string const& path,
                                   std::vector<std::unique_ptr<TiXmlElement>>& elements, std::string& why) {
    // The node is replaced by the element; a missing one is made under its
    // parent.
    std::vector<Component> parts = SplitPath(path);
    // The empty-path test also protects parts.size() - 1 below from wrapping, and it means the
    // root itself cannot be replaced.
    if (parts.empty() || elements.size() != 1 || elements[0]->ValueStr() != parts.back().name) {
        why = "a modify must name one node and bring one element of its name";
        return false;
    }
    // Only the last node of the path may be missing; its ancestors are not created.
    TiXmlElement* parent = Resolve(Document(roomId), parts, parts.size() - 1);
    if (!parent) {
        why = "no parent for \"" + path + "\"";
        return false;
    }
    // Added before the old node is subtracted, so that stopping at zero does not distort the sum.
    // With a count of 20, a new node of 40 and an old one of 30, this order gives 30; the reverse
    // would give 40.
    m_bytes[roomId] += Print(*elements[0]).size();
    if (TiXmlElement* node = Child(parent, parts.back())) {
        Shrink(roomId, Print(*node).size());
        // ReplaceChild inserts a copy in the old node's place and frees the old node, so
        // `elements` keeps its own. LinkEndChild below takes the pointer itself and therefore
        // needs release().
        parent->ReplaceChild(node, *elements[0]);
    } else {
        parent->LinkEndChild(elements[0].release());
    }
    why = "modified \"" + path + "\"";
    return true;
}

void WhiteboardServer::Relay(uint32_t roomId, uint32_t except, std::string const& frame) {
    std::string names;
    for (auto const& [connId, c] : m_clients) {
        // The sender is skipped because it is the source of the change; members of other rooms
        // share this map and must be filtered out.
        if (connId == except || !c.loggedIn || c.roomId != roomId) continue;
        SendFrame(connId, frame);
        names += " wb#" + std::to_string(connId);
    }
    if (!names.empty()) m_ctx.Log().Line("whiteboard frame relayed to" + names);
}

void WhiteboardServer::OnClosed(Connection& conn) {
    // Does nothing for a connection that never signed in or has already said goodbye.
    m_clients.erase(conn.id);
}

// Only sends: the connections are not closed here and m_clients keeps its entries, so a second
// call would send the goodbye again.
void WhiteboardServer::Shutdown() {
    for (auto const& [connId, c] : m_clients)
        if (c.loggedIn) SendFrame(connId, Short(kBye));
    if (!m_clients.empty())
        m_ctx.Log().Line("whiteboard goodbye to " + std::to_string(m_clients.size()) + " members");
}

}  // namespace LOCALSERVICE
