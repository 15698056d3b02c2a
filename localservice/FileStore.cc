/*
 * Keeps every room's folders and files in memory and the uploaded bytes on disk below the root set
 * by Init, which has to succeed before files are added. AddFile and RemoveFile change the disk,
 * the map and the listing order together. Nothing is read back from disk, so libraries start out
 * empty.
 */
#include "localservice/FileStore.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace LOCALSERVICE {

namespace fs = std::filesystem;

// Without the `announced` test a new upload would pass, since all_of is true for an empty list.
bool StoredFile::Complete() const {
    if (!announced) return false;
    return std::all_of(subFiles.begin(), subFiles.end(), [](StoredSubFile const& s) { return s.complete; });
}

// Offered sizes of 100 and 50 beside a sub-file not yet offered give 150. The 64-bit sum has room
// for several large 32-bit sizes.
uint64_t StoredFile::StoredBytes() const {
    uint64_t sum = 0;
    for (StoredSubFile const& s : subFiles) sum += s.offered ? s.size : 0;
    return sum;
}

bool FileStore::Init(std::string const& root, std::string& error) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec || !fs::is_directory(root)) {
        error = "cannot make the file folder " + root + ": " + ec.message();
        return false;
    }
    m_root = root;
    return true;
}

StoredFile* FileStore::FindFile(GUID const& guid) {
    for (auto& [room, library] : m_libraries) {
        auto it = library.files.find(guid);
        if (it != library.files.end()) return &it->second;
    }
    return nullptr;
}

// Meant for an id FindFile does not know; a second call would enter it twice in `order`. The disk
// folder comes first, so a failure leaves the library unchanged.
StoredFile* FileStore::AddFile(uint32_t roomId, GUID const& guid) {
    const fs::path folder =
        fs::path(m_root) / ("room-" + std::to_string(roomId)) / ZARIVUVE::GuidToString(guid);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return nullptr;
    Library& library = LibraryOf(roomId);
    StoredFile& file = library.files[guid];
    file.guid = guid;
    file.roomId = roomId;
    file.folder = folder.string() + "/";
    library.order.push_back(guid);
    return &file;
}

void FileStore::RemoveFile(uint32_t roomId, GUID const& guid) {
    Library& library = LibraryOf(roomId);
    auto it = library.files.find(guid);
    if (it == library.files.end()) return;
    std::error_code ec;
    fs::remove_all(it->second.folder, ec);
    library.files.erase(it);
    library.order.erase(std::remove(library.order.begin(), library.order.end(), guid), library.order.end());
}

void FileStore::RemoveFolder(uint32_t roomId, GUID const& guid) {
    Library& library = LibraryOf(roomId);
    library.folders.erase(guid);
    library.order.erase(std::remove(library.order.begin(), library.order.end(), guid), library.order.end());
}

std::string FileStore::SubFilePath(StoredFile const& file, uint32_t index) {
    return file.folder + std::to_string(index);
}

// "a/b" passes as "a" and "b". "a/" fails: the loop runs once more with start equal to the size
// and finds an empty part.
bool IsPlainRelativeName(std::string const& name) {
    if (name.empty() || name.size() > 511 || name.front() == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
    return true;
}

// Zero is drawn again because handlers read a missing code as 0.
uint32_t NewCheckCode() {
    for (;;) {
        uint32_t code = 0;
        const ssize_t n = getrandom(&code, sizeof code, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof code))
            throw std::runtime_error("no random bytes for a check code");
        code &= 0x7FFFFFFFu;
        if (code) return code;
    }
}

}  // namespace LOCALSERVICE
