// The file server's XML side (8700 to 8713, replies 8800 to 8813): sign-in
// of a user present in the room, the room's library of folders and files
// with add, delete, rename, move and refresh told to every signed-in member,
// and the start of uploads and downloads with the transfer service's
// address. Only the creator of an entry or the chair may change it; only a
// complete upload of the sender's own is registered.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "localservice/FileStore.h"
#include "localservice/ServiceContext.h"

namespace LOCALSERVICE {

class FileServer {
public:
    FileServer(ServiceContext& ctx, FileStore& store);

    void Handle(Connection& conn, uint16_t id, TiXmlElement& cmd);
    void OnClosed(Connection& conn);

    // A member of the room signed in to the file server (downloads need it).
    bool IsSignedIn(uint32_t roomId, uint32_t userId) const;

    // List texts stay below this so that each fits one command.
    static constexpr size_t kListBudget = 60000;

private:
    struct Client {
        uint32_t roomId = 0;
        uint32_t userId = 0;
        int right = 0;
    };

    void OnLogin(Connection& conn, TiXmlElement& cmd);
    void OnSendFile(Connection& conn, Client& client, TiXmlElement& cmd);
    void OnAddFile(Connection& conn, Client& client, TiXmlElement& cmd);
    void OnDelFile(Connection& conn, Client& client, TiXmlElement& cmd);
    void OnAddDir(Connection& conn, Client& client, TiXmlElement& cmd);
    void OnDelDir(Connection& conn, Client& client, TiXmlElement& cmd);
    void OnRename(Connection& conn, Client& client, TiXmlElement& cmd);
    void OnMove(Connection& conn, Client& client, TiXmlElement& cmd);
    void OnRecvFile(Connection& conn, Client& client, TiXmlElement& cmd);
    // The whole library: folders (parents first), then the listed files.
    void SendList(uint32_t connId, uint32_t roomId);
    void Reply(uint32_t connId, uint16_t id, GUID const& guid, int32_t result);
    // Every signed-in member of the room.
    std::vector<uint32_t> MembersOf(uint32_t roomId) const;
    bool MayChange(Client const& client, uint32_t creator) const;
    // A listed file or a folder, as renames and moves find them.
    struct Entry {
        StoredFile* file = nullptr;
        StoredFolder* folder = nullptr;
    };
    // Finds the entry of `guid`: kResultOk when `client` may change it, else
    // kFileNotFound or kFileNoRight.
    int32_t FindChangeable(Client const& client, Library& library, GUID const& guid, Entry& entry) const;
    void AppendFile(TiXmlElement* parent, StoredFile const& file) const;
    void AppendFolder(TiXmlElement* parent, StoredFolder const& folder) const;
    std::string TransferLink() const;
    bool IsInside(Library const& library, GUID const& folder, GUID const& ancestor) const;

    ServiceContext& m_ctx;
    FileStore& m_store;
    std::map<uint32_t, Client> m_clients;  // by connection
};

}  // namespace LOCALSERVICE
