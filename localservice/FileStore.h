// What the file server keeps: each room's library of folders and files, and
// the bytes of every upload in a folder of its own per room
// ("<root>/room-<id>/<file guid>/<sub-file index>"). The names clients give
// are kept as data and never become paths. Plain data of the service's one
// thread; the file server and the transfer service share it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framecore/zarivuve/WGuid.h"

namespace LOCALSERVICE {

struct StoredSubFile {
    bool offered = false;  // its uploader described it (SendReq)
    uint32_t size = 0;
    uint8_t compressed = 0;
    uint8_t main = 0;
    std::string name;   // UTF-8, relative, as the uploader gave it
    uint64_t held = 0;  // bytes on disk, from 0 without a gap
    bool complete = false;
};

struct StoredFolder {
    GUID guid{};
    GUID parent{};
    std::string displayName;
    uint32_t creator = 0;
    int32_t fileType = 0;
};

struct StoredFile {
    GUID guid{};
    uint32_t roomId = 0;
    uint32_t checkCode = 0;
    uint32_t uploader = 0;  // the file-server (room) user id
    bool saveInServer = false;
    bool listed = false;  // in the room's list (AddFile taken)
    // What the uploader's sign-in announced.
    bool announced = false;
    uint32_t total = 0;
    std::string mainName;
    std::vector<StoredSubFile> subFiles;
    // The record of the list, from AddFile.
    GUID parent{};
    std::string displayName, fileName, exName, fileUrl;
    int32_t fileType = 0, width = 0, height = 0;
    std::string folder;  // on disk, ending in "/"

    // Every announced sub-file is on disk.
    bool Complete() const;
    // The bytes held for the list: the stored sizes of the sub-files.
    uint64_t StoredBytes() const;
};

struct Library {
    std::map<GUID, StoredFolder> folders;
    std::map<GUID, StoredFile> files;
    // Creation order, for listing (parents come before their children).
    std::vector<GUID> order;
};

class FileStore {
public:
    // `root` is made when missing; false with the reason when it cannot be.
    bool Init(std::string const& root, std::string& error);
    std::string const& Root() const { return m_root; }

    Library& LibraryOf(uint32_t roomId) { return m_libraries[roomId]; }
    // The file of that id in any room; null when none.
    StoredFile* FindFile(GUID const& guid);
    // A new upload in the room's folder; null when the folder cannot be made.
    StoredFile* AddFile(uint32_t roomId, GUID const& guid);
    // Removes a file with its bytes, or a folder (not what it holds).
    void RemoveFile(uint32_t roomId, GUID const& guid);
    void RemoveFolder(uint32_t roomId, GUID const& guid);
    // Where a sub-file's bytes are.
    static std::string SubFilePath(StoredFile const& file, uint32_t index);

private:
    std::string m_root;
    std::map<uint32_t, Library> m_libraries;
};

// A name a client gave for a sub-file that can be kept and handed out:
// relative, without "." or ".." parts, empty parts, backslashes or control
// characters, at most 511 bytes.
bool IsPlainRelativeName(std::string const& name);

// A check code nobody can guess: 31 random bits, never 0.
uint32_t NewCheckCode();

}  // namespace LOCALSERVICE
