/*
 * Answers the XML commands through which the members of a room share folders and files. Handle
 * passes nothing but a sign-in for a connection without an entry in m_clients; OnLogin makes that
 * entry, and the other handlers take room and user from it, not from the command. An upload starts
 * with SendFile, its bytes reach the shared FileStore by the transfer service, and AddFile then
 * puts it in the room's list. Handlers check before they change the library, and a change to
 * listed entries is told to the room's signed-in connections, the asking one included.
 */
#include "localservice/FileServer.h"

#include <tinyxml.h>

#include <algorithm>
#include <set>

#include "framecore/xmlprotocolparser/WXmlParser.h"
#include "localservice/ServiceResults.h"

namespace LOCALSERVICE {

namespace {

// The file server's own results: an unknown file or folder, a sign-in that
// names nobody in the room, a refused password or right, a bad request.
constexpr int32_t kFileNotFound = 4099;
// Stands for a wrong room password and a wrong user password alike; the log line tells which it
// was.
constexpr int32_t kFileBadPassword = 8193;
constexpr int32_t kFileNoRight = 8452;
// Also the answer when the store cannot make the upload's folder on disk.
constexpr int32_t kFileBadRequest = 4103;
// Not a refusal: OnSendFile sends it with the check code and the address filled in, so the
// uploader still has what AddFile asks for.
constexpr int32_t kFileAlreadyHeld = 0x2008;

// Empty when the field cannot be read. An all-zero GUID that was read is a value like any other,
// so callers that must not take it test it with IsRoot.
std::optional<GUID> GetGuid(TiXmlElement* e, char const* name) {
    GUID g{};
    if (!WXmlParser_GetFieldValue(e, name, g)) return std::nullopt;
    return g;
}

// The top level has no StoredFolder; the all-zero GUID stands for it. Checks of a parent therefore
// have to accept it apart from the lookup in `folders`, which would not find it.
bool IsRoot(GUID const& g) {
    return g == GUID{};
}

}  // namespace

// Both are kept as references and must outlive this object.
FileServer::FileServer(ServiceContext& ctx, FileStore& store) : m_ctx(ctx), m_store(store) {}

// The port is asked of the context at each call. Host "h" with port 9000 gives "TCP:h:9000".
std::string FileServer::TransferLink() const {
    return "TCP:" + m_ctx.Config().host + ":" + std::to_string(m_ctx.FilePort());
}

// Returns connection ids by value, so a caller can go on using them when m_clients changes. The
// connection whose command is being handled is among them, which is why it receives its own
// broadcasts.
std::vector<uint32_t> FileServer::MembersOf(uint32_t roomId) const {
    std::vector<uint32_t> out;
    for (auto const& [conn, client] : m_clients)
        if (client.roomId == roomId) out.push_back(conn);
    return out;
}

bool FileServer::IsSignedIn(uint32_t roomId, uint32_t userId) const {
    for (auto const& [conn, client] : m_clients)
        if (client.roomId == roomId && client.userId == userId) return true;
    return false;
}

// The creator passes without a look at the room. The chair's right is read from the live room, not
// from Client::right, which dates from the sign-in: a chair who has lost the right or left the
// room is refused at the next command.
bool FileServer::MayChange(Client const& client, uint32_t creator) const {
    if (client.userId == creator) return true;
    Room* room = m_ctx.State().FindRoom(client.roomId);
    if (!room) return false;
    auto it = room->members.find(client.userId);
    return it != room->members.end() && it->second.right == kRightChair;
}

// An unlisted upload counts as not found, even for its uploader. On kFileNoRight `entry` is filled
// in as well, so callers must go by the result before they use it. The pointers lead into the
// library's maps and hold until that entry is erased.
int32_t FileServer::FindChangeable(Client const& client, Library& library, GUID const& guid,
                                   Entry& entry) const {
    if (auto it = library.files.find(guid); it != library.files.end() && it->second.listed)
        entry.file = &it->second;
    if (auto it = library.folders.find(guid); it != library.folders.end()) entry.folder = &it->second;
    if (!entry.file && !entry.folder) return kFileNotFound;
    if (!MayChange(client, entry.file ? entry.file->uploader : entry.folder->creator)) return kFileNoRight;
    return kResultOk;
}

void FileServer::Reply(uint32_t connId, uint16_t id, GUID const& guid, int32_t result) {
    auto reply = NewCommand(id);
    WXmlParser_AddFieldValue(reply.get(), "Guid", guid);
    AddInt(reply.get(), "Result", result);
    m_ctx.Send(connId, *reply);
}

// The sign-in is taken before the lookup because it is what creates the entry. Anything else from
// a connection not signed in is logged and gets no reply.
void FileServer::Handle(Connection& conn, uint16_t id, TiXmlElement& cmd) {
    if (id == 8700) return OnLogin(conn, cmd);
    auto it = m_clients.find(conn.id);
    if (it == m_clients.end()) {
        m_ctx.Log().Line(conn.Who() + " " + std::to_string(id) + " before the sign-in dropped");
        return;
    }
    Client& client = it->second;
    switch (id) {
        case 8701:
            // `client` refers into this entry and must not be used after the erase. The connection
            // stays open and can sign in again.
            m_clients.erase(it);
            m_ctx.Log().Line(conn.Who() + " signed out of the file server");
            return;
        case 8702:
            return OnSendFile(conn, client, cmd);
        case 8703:
            return OnAddFile(conn, client, cmd);
        case 8704:
            // A refresh sends the whole list again, to the asking connection alone.
            return SendList(conn.id, client.roomId);
        case 8705:
            return OnDelFile(conn, client, cmd);
        case 8707:
            return OnAddDir(conn, client, cmd);
        case 8709:
            return OnDelDir(conn, client, cmd);
        case 8711:
            return OnRename(conn, client, cmd);
        case 8712:
            return OnMove(conn, client, cmd);
        case 8713:
            return OnRecvFile(conn, client, cmd);
        default:
            m_ctx.Log().Line(conn.Who() + " ignored command " + std::to_string(id));
    }
}

// Harmless for a connection that never signed in or was replaced, as erasing an absent key does
// nothing. Uploads begun on it stay in the store.
void FileServer::OnClosed(Connection& conn) {
    m_clients.erase(conn.id);
}

// Checks run from the room to its password, the member and the member's own password, and
// m_clients changes after the last of them. A refusal thus leaves an earlier sign-in of this
// connection in place.
void FileServer::OnLogin(Connection& conn, TiXmlElement& cmd) {
    // The reason goes to the log and the client gets the number alone.
    auto refuse = [&](int32_t result, std::string const& why) {
        m_ctx.Log().Line(conn.Who() + " file server sign-in refused (" + std::to_string(result) +
                         "): " + why);
        auto reply = NewCommand(8800);
        AddInt(reply.get(), "Result", result);
        m_ctx.Send(conn.id, *reply);
    };
    const auto roomId = GetU32(&cmd, "RoomID");
    const std::string name = GetTextOr(&cmd, "UserName");
    Room* room = roomId ? m_ctx.State().FindRoom(*roomId) : nullptr;
    if (!room) return refuse(kFileNotFound, "no room " + (roomId ? std::to_string(*roomId) : "?"));
    // Group rooms and rooms without a password skip this check.
    if (!room->group && !room->password.empty() &&
        !SecretEquals(GetTextOr(&cmd, "RoomPassword"), room->password))
        return refuse(kFileBadPassword, "wrong room password");
    // The user must be in the room, under the name the sign-in gives; of
    // several guests of one name, one not signed in yet.
    Member const* member = nullptr;
    // Say guests 5 and 6 share a name and 5 comes first. With 5 signed in and 6 not, 6 is taken;
    // with neither or both signed in, 5 stays. In the last case the older connection of 5 is
    // closed further down.
    for (auto const& [id, m] : room->members) {
        if (m.name != name) continue;
        if (!member || (IsSignedIn(room->id, member->userId) && !IsSignedIn(room->id, id))) member = &m;
    }
    if (!member)
        return refuse(kFileNotFound, "nobody called \"" + name + "\" is in room " + std::to_string(room->id));
    // Asked of a member with userType 1 whose id has an account; without an account there is no
    // password to compare with.
    if (AccountConfig const* account = m_ctx.Config().FindAccount(member->userId);
        account && member->userType == 1 && !SecretEquals(GetTextOr(&cmd, "UserPassword"), account->password))
        return refuse(kFileBadPassword, "wrong password for user " + std::to_string(member->userId));
    // Placed after the real checks, so a rule is consulted only for a sign-in that would succeed,
    // and before the replacement below, so a forced refusal does not cost the user the older
    // connection.
    if (auto forced = m_ctx.Faults().Take(FaultKind::kResult, 8800))
        return refuse(forced->value, "forced by fault rule " + forced->text);
    // A new sign-in of the same user replaces the old one.
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        // Leaving out conn.id lets a connection sign in twice without closing itself.
        if (it->second.roomId == room->id && it->second.userId == member->userId && it->first != conn.id) {
            // The id is copied because the erase destroys the element that holds it. The entry
            // goes before Close, so that an OnClosed for the old connection would find nothing
            // left to erase and could not upset this loop's iterator.
            const uint32_t old = it->first;
            it = m_clients.erase(it);
            m_ctx.Close(old, CloseMode::kBye, "replaced by a new sign-in of the same user");
        } else {
            ++it;
        }
    }
    m_clients[conn.id] = Client{room->id, member->userId, member->right};
    m_ctx.Log().Line(conn.Who() + " user " + std::to_string(member->userId) +
                     " signed in to the files of room " + std::to_string(room->id));
    // The result goes out ahead of the list, so the client knows it is signed in before entries
    // arrive.
    auto reply = NewCommand(8800);
    AddInt(reply.get(), "Result", kResultOk);
    AddInt(reply.get(), "UserID", member->userId);
    AddInt(reply.get(), "Right", member->right);
    AddInt(reply.get(), "EnableSaveFile", m_ctx.Config().enableSaveFile ? 1 : 0);
    m_ctx.Send(conn.id, *reply);
    SendList(conn.id, room->id);
}

// Used by the full list and by the AddDir broadcast, so a client reads a folder the same way from
// both. A folder at the top level carries the all-zero GuidParent.
void FileServer::AppendFolder(TiXmlElement* parent, StoredFolder const& folder) const {
    TiXmlElement* e = AddChild(parent, "FileDir");
    WXmlParser_AddFieldValue(e, "Guid", folder.guid);
    WXmlParser_AddFieldValue(e, "GuidParent", folder.parent);
    AddText(e, "FileDisplayName", folder.displayName);
    AddInt(e, "CreatorID", folder.creator);
    AddInt(e, "FileType", folder.fileType);
}

// Used by the full list and by the AddFile broadcast. The check code is part of the entry because
// OnRecvFile wants it back before it starts a download: whoever sees the file listed can ask for
// it.
void FileServer::AppendFile(TiXmlElement* parent, StoredFile const& file) const {
    TiXmlElement* e = AddChild(parent, "File");
    WXmlParser_AddFieldValue(e, "Guid", file.guid);
    WXmlParser_AddFieldValue(e, "GuidParent", file.parent);
    AddText(e, "FileDisplayName", file.displayName);
    AddText(e, "FileName", file.fileName);
    AddText(e, "FileExName", file.exName);
    AddInt(e, "FileSize", static_cast<int64_t>(file.StoredBytes()));
    AddInt(e, "CheckCode", file.checkCode);
    AddInt(e, "CreatorID", file.uploader);
    AddInt(e, "FileType", file.fileType);
    AddInt(e, "FileWidth", file.width);
    AddInt(e, "FileHeight", file.height);
    AddInt(e, "SubFileCount", static_cast<int64_t>(file.subFiles.size()));
    AddText(e, "FileUrl", file.fileUrl);
    AddInt(e, "ServerAppID", m_ctx.Config().transferAppId);
    AddText(e, "ServerAddrLink", TransferLink());
}

// Sends to one connection and changes nothing in the library. Folders go out as 8808 commands,
// then files as 8804, the same ids that announce a single new entry.
void FileServer::SendList(uint32_t connId, uint32_t roomId) {
    Library& library = m_store.LibraryOf(roomId);
    // Folders first and each after its parent, so that a client can place
    // every entry as it comes; the texts are cut into several commands.
    std::vector<StoredFolder const*> folders;
    // Folders already put in `folders`; a child waits until its parent is in here.
    std::set<GUID> placed;
    // Creation order is not enough, since OnMove changes a parent without touching `order`. Take B
    // created first and later moved into A: pass one skips B and places A, pass two places B, pass
    // three places nothing and ends the loop.
    for (bool progress = true; progress;) {
        progress = false;
        for (GUID const& g : library.order) {
            auto it = library.folders.find(g);
            if (it == library.folders.end() || placed.count(g)) continue;
            // A parent that is not in the library does not hold its child back; waiting for it
            // would keep the folder out of the list for good.
            if (!IsRoot(it->second.parent) && library.folders.count(it->second.parent) &&
                !placed.count(it->second.parent))
                continue;
            folders.push_back(&it->second);
            placed.insert(g);
            progress = true;
        }
    }
    // Sends what has gathered, unless the command is still empty, and starts a new one with `id`.
    auto flush = [&](std::unique_ptr<TiXmlElement>& cmd, uint16_t id) {
        if (cmd && cmd->FirstChildElement()) m_ctx.Send(connId, *cmd);
        cmd = NewCommand(id);
    };
    auto list = NewCommand(8808);
    for (StoredFolder const* f : folders) {
        AppendFolder(list.get(), *f);
        if (PrintCommand(*list).size() > kListBudget) flush(list, 8808);
    }
    // Closes the folders and switches to the id for files. Without this step the first files would
    // land in a folder command.
    flush(list, 8804);
    for (GUID const& g : library.order) {
        auto it = library.files.find(g);
        if (it == library.files.end() || !it->second.listed) continue;
        AppendFile(list.get(), it->second);
        if (PrintCommand(*list).size() > kListBudget) flush(list, 8804);
    }
    // Sends the rest. For a room with no folders and no listed files nothing goes out at all.
    if (list->FirstChildElement()) m_ctx.Send(connId, *list);
}

// A first SendFile opens an upload; repeating it for an unfinished one returns the same check
// code, so the uploader can carry on with it. A command without a Guid is dropped because the
// reply would have nothing to refer to.
void FileServer::OnSendFile(Connection& conn, Client& client, TiXmlElement& cmd) {
    const auto guid = GetGuid(&cmd, "Guid");
    if (!guid) return m_ctx.Log().Line(conn.Who() + " SendFile without a Guid dropped");
    auto reply = NewCommand(8802);
    WXmlParser_AddFieldValue(reply.get(), "Guid", *guid);
    StoredFile* file = m_store.FindFile(*guid);
    // FindFile looks through the libraries of all rooms, so an id in use in another room or by
    // another user is refused here and never reaches AddFile.
    if (file && (file->roomId != client.roomId || file->uploader != client.userId)) {
        AddInt(reply.get(), "Result", kFileNoRight);
        m_ctx.Send(conn.id, *reply);
        return;
    }
    int32_t result = kResultOk;
    if (file && file->Complete()) {
        result = kFileAlreadyHeld;
    } else if (!file) {
        file = m_store.AddFile(client.roomId, *guid);
        if (!file) {
            AddInt(reply.get(), "Result", kFileBadRequest);
            m_ctx.Send(conn.id, *reply);
            return;
        }
        file->uploader = client.userId;
        file->checkCode = NewCheckCode();
        // Settled by the SendFile that opens the upload and not read again on a repeat. OnAddFile
        // refuses to list a file without it.
        file->saveInServer = GetIntOr(&cmd, "SaveInServer", 0) != 0;
    }
    AddInt(reply.get(), "Result", result);
    AddInt(reply.get(), "CheckCode", file->checkCode);
    AddInt(reply.get(), "SrvAppID", m_ctx.Config().transferAppId);
    AddText(reply.get(), "SrvAddrLink", TransferLink());
    m_ctx.Send(conn.id, *reply);
}

// Lists a finished upload. The checks are ordered so that the first failure decides the result,
// and the record is untouched until they have all passed. A missing GuidParent means the top
// level.
void FileServer::OnAddFile(Connection& conn, Client& client, TiXmlElement& cmd) {
    const auto guid = GetGuid(&cmd, "Guid");
    if (!guid) return m_ctx.Log().Line(conn.Who() + " AddFile without a Guid dropped");
    StoredFile* file = m_store.FindFile(*guid);
    const GUID parent = GetGuid(&cmd, "GuidParent").value_or(GUID{});
    Library& library = m_store.LibraryOf(client.roomId);
    int32_t result = kResultOk;
    // A file of another room gets the same answer as an unknown one.
    if (!file || file->roomId != client.roomId) {
        // A missing CheckCode reads as 0, which NewCheckCode never returns, so leaving the field
        // out cannot match.
        result = kFileNotFound;
    } else if (file->uploader != client.userId || GetU32(&cmd, "CheckCode").value_or(0) != file->checkCode) {
        result = kFileNoRight;
    } else if (!file->Complete() || file->listed || !file->saveInServer || !m_ctx.Config().enableSaveFile ||
               (!IsRoot(parent) && !library.folders.count(parent))) {
        result = kFileBadRequest;
    }
    if (result != kResultOk) {
        m_ctx.Log().Line(conn.Who() + " AddFile refused (" + std::to_string(result) + ")");
        return Reply(conn.id, 8803, *guid, result);
    }
    // What the server knows it takes from itself, the rest from the record.
    file->parent = parent;
    file->displayName = GetTextOr(&cmd, "FileDisplayName");
    file->fileName = GetTextOr(&cmd, "FileName");
    file->exName = GetTextOr(&cmd, "FileExName");
    file->fileUrl = GetTextOr(&cmd, "FileUrl");
    file->fileType = GetIntOr(&cmd, "FileType", 0);
    file->width = GetIntOr(&cmd, "FileWidth", 0);
    file->height = GetIntOr(&cmd, "FileHeight", 0);
    // From here on SendList shows the file and FindChangeable finds it; a second AddFile for it is
    // refused.
    file->listed = true;
    Reply(conn.id, 8803, *guid, kResultOk);
    auto added = NewCommand(8804);
    AppendFile(added.get(), *file);
    m_ctx.SendAll(MembersOf(client.roomId), *added);
}

// Looks in the store directly and not through FindChangeable, so an unlisted or unfinished upload
// can be deleted too.
void FileServer::OnDelFile(Connection& conn, Client& client, TiXmlElement& cmd) {
    const auto guid = GetGuid(&cmd, "Guid");
    if (!guid) return m_ctx.Log().Line(conn.Who() + " DelFile without a Guid dropped");
    StoredFile* file = m_store.FindFile(*guid);
    if (!file || file->roomId != client.roomId) return Reply(conn.id, 8805, *guid, kFileNotFound);
    if (!MayChange(client, file->uploader)) return Reply(conn.id, 8805, *guid, kFileNoRight);
    // Read before RemoveFile, which erases the record `file` points to.
    const bool listed = file->listed;
    m_store.RemoveFile(client.roomId, *guid);
    Reply(conn.id, 8805, *guid, kResultOk);
    // The other members were never told of an unlisted file, so there is nothing to take back.
    if (!listed) return;
    auto removed = NewCommand(8806);
    WXmlParser_AddFieldValue(removed.get(), "Guid", *guid);
    m_ctx.SendAll(MembersOf(client.roomId), *removed);
}

void FileServer::OnAddDir(Connection& conn, Client& client, TiXmlElement& cmd) {
    const auto guid = GetGuid(&cmd, "Guid");
    if (!guid) return m_ctx.Log().Line(conn.Who() + " AddDir without a Guid dropped");
    Library& library = m_store.LibraryOf(client.roomId);
    const GUID parent = GetGuid(&cmd, "GuidParent").value_or(GUID{});
    const std::string name = GetTextOr(&cmd, "FileDisplayName");
    // Renames and moves find an entry by its id alone, and `order` holds ids of both kinds, so a
    // folder may not take the id of a file. The all-zero id is refused because it already means
    // the top level.
    if (IsRoot(*guid) || library.folders.count(*guid) || m_store.FindFile(*guid) || name.empty() ||
        (!IsRoot(parent) && !library.folders.count(parent)))
        return Reply(conn.id, 8807, *guid, kFileBadRequest);
    // References into a std::map survive later inserts, so `folder` can still be used for the
    // broadcast.
    StoredFolder& folder = library.folders[*guid];
    folder = StoredFolder{*guid, parent, name, client.userId, GetIntOr(&cmd, "FileType", 0)};
    library.order.push_back(*guid);
    Reply(conn.id, 8807, *guid, kResultOk);
    auto added = NewCommand(8808);
    AppendFolder(added.get(), folder);
    m_ctx.SendAll(MembersOf(client.roomId), *added);
}

// Climbs the parents from `folder` and counts a folder as inside itself. With C in B in A, asking
// for C inside A visits C, B, A and is true; asking for A inside C visits A, reaches the top level
// and is false. The step limit ends the climb even if parents were to form a ring.
bool FileServer::IsInside(Library const& library, GUID const& folder, GUID const& ancestor) const {
    GUID at = folder;
    for (size_t steps = 0; !IsRoot(at) && steps <= library.folders.size(); ++steps) {
        if (at == ancestor) return true;
        auto it = library.folders.find(at);
        if (it == library.folders.end()) return false;
        at = it->second.parent;
    }
    return false;
}

// The right is checked on the named folder alone; entries that others put inside go with it.
void FileServer::OnDelDir(Connection& conn, Client& client, TiXmlElement& cmd) {
    const auto guid = GetGuid(&cmd, "Guid");
    if (!guid) return m_ctx.Log().Line(conn.Who() + " DelDir without a Guid dropped");
    Library& library = m_store.LibraryOf(client.roomId);
    auto it = library.folders.find(*guid);
    if (it == library.folders.end()) return Reply(conn.id, 8809, *guid, kFileNotFound);
    if (!MayChange(client, it->second.creator)) return Reply(conn.id, 8809, *guid, kFileNoRight);
    // The folder goes with everything in it, the deepest first.
    std::vector<GUID> files, folders;
    for (auto const& [g, f] : library.files)
        if (IsInside(library, f.parent, *guid)) files.push_back(g);
    for (auto const& [g, f] : library.folders)
        if (IsInside(library, g, *guid)) folders.push_back(g);
    // A top-level folder has depth 1 and its child depth 2, so the child goes first and clients
    // are not told to drop a folder while they still show folders in it.
    std::sort(folders.begin(), folders.end(), [&](GUID const& a, GUID const& b) {
        auto depth = [&](GUID g) {
            size_t d = 0;
            while (!IsRoot(g) && library.folders.count(g) && d <= library.folders.size()) {
                g = library.folders.at(g).parent;
                ++d;
            }
            return d;
        };
        return depth(a) > depth(b);
    });
    Reply(conn.id, 8809, *guid, kResultOk);
    const std::vector<uint32_t> members = MembersOf(client.roomId);
    for (GUID const& g : files) {
        // Read before the removal, as in OnDelFile; unlisted files go without a word to the
        // members.
        const bool listed = library.files.at(g).listed;
        m_store.RemoveFile(client.roomId, g);
        if (!listed) continue;
        auto removed = NewCommand(8806);
        WXmlParser_AddFieldValue(removed.get(), "Guid", g);
        m_ctx.SendAll(members, *removed);
    }
    for (GUID const& g : folders) {
        // Takes away just the folder's own record, which is why its contents had to be gathered
        // above.
        m_store.RemoveFolder(client.roomId, g);
        auto removed = NewCommand(8810);
        WXmlParser_AddFieldValue(removed.get(), "Guid", g);
        m_ctx.SendAll(members, *removed);
    }
}

// On success the 8811 reply is itself the broadcast and reaches the asking connection with the
// rest, so no separate answer is sent. A refusal goes to the asking connection alone.
void FileServer::OnRename(Connection& conn, Client& client, TiXmlElement& cmd) {
    const auto guid = GetGuid(&cmd, "Guid");
    if (!guid) return m_ctx.Log().Line(conn.Who() + " Rename without a Guid dropped");
    const std::string name = GetTextOr(&cmd, "FileDisplayName");
    Library& library = m_store.LibraryOf(client.roomId);
    Entry entry;
    int32_t result = FindChangeable(client, library, *guid, entry);
    // An unknown entry or a missing right is reported ahead of an empty name.
    if (result == kResultOk && name.empty()) result = kFileBadRequest;
    auto reply = NewCommand(8811);
    WXmlParser_AddFieldValue(reply.get(), "Guid", *guid);
    AddInt(reply.get(), "Result", result);
    AddText(reply.get(), "FileDisplayName", name);
    if (result != kResultOk) return m_ctx.Send(conn.id, *reply);
    // After kResultOk at least one of the two pointers is set, so the other branch can rely on
    // `folder`.
    if (entry.file)
        entry.file->displayName = name;
    else
        entry.folder->displayName = name;
    m_ctx.SendAll(MembersOf(client.roomId), *reply);
}

// The field here is ParentGuid, not GuidParent as in the add commands, and it must be present: a
// missing one does not mean the top level. `order` stays as it is, since SendList sorts parents
// first by itself.
void FileServer::OnMove(Connection& conn, Client& client, TiXmlElement& cmd) {
    const auto guid = GetGuid(&cmd, "Guid");
    const auto parent = GetGuid(&cmd, "ParentGuid");
    if (!guid || !parent)
        return m_ctx.Log().Line(conn.Who() + " Move without its Guid or ParentGuid dropped");
    Library& library = m_store.LibraryOf(client.roomId);
    Entry entry;
    int32_t result = FindChangeable(client, library, *guid, entry);
    // Moving A into its own child B is refused because the climb from B reaches A; allowed, it
    // would cut both off from the top level. Files hold nothing and skip that test.
    if (result == kResultOk && ((!IsRoot(*parent) && !library.folders.count(*parent)) ||
                                (!entry.file && IsInside(library, *parent, *guid))))
        result = kFileBadRequest;  // no such folder, or a folder into itself
    auto reply = NewCommand(8812);
    WXmlParser_AddFieldValue(reply.get(), "Guid", *guid);
    WXmlParser_AddFieldValue(reply.get(), "ParentGuid", *parent);
    AddInt(reply.get(), "Result", result);
    if (result != kResultOk) return m_ctx.Send(conn.id, *reply);
    if (entry.file)
        entry.file->parent = *parent;
    else
        entry.folder->parent = *parent;
    m_ctx.SendAll(MembersOf(client.roomId), *reply);
}

// Hands out the address and the code for a download and moves no bytes. An unknown file, one of
// another room and a wrong or missing check code get the same answer.
void FileServer::OnRecvFile(Connection& conn, Client& client, TiXmlElement& cmd) {
    const auto guid = GetGuid(&cmd, "Guid");
    if (!guid) return m_ctx.Log().Line(conn.Who() + " RecvFile without a Guid dropped");
    StoredFile* file = m_store.FindFile(*guid);
    auto reply = NewCommand(8813);
    WXmlParser_AddFieldValue(reply.get(), "Guid", *guid);
    // An upload in progress counts: its sub-files are served once they are in.
    if (!file || file->roomId != client.roomId || GetU32(&cmd, "CheckCode").value_or(0) != file->checkCode) {
        AddInt(reply.get(), "Result", kFileNotFound);
        m_ctx.Send(conn.id, *reply);
        return;
    }
    AddInt(reply.get(), "Result", kResultOk);
    AddInt(reply.get(), "CheckCode", file->checkCode);
    AddInt(reply.get(), "SrvAppID", m_ctx.Config().transferAppId);
    AddText(reply.get(), "SrvAddrLink", TransferLink());
    m_ctx.Send(conn.id, *reply);
}

}  // namespace LOCALSERVICE
