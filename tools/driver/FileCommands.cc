#include "tools/driver/FileCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "FileManager/IFileManager.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WUtf8.h"
#include "meetingcore/container/ConfDataContainer.h"
#include "meetingcore/dispatch/FileNotifyDispatcher.h"
#include "tools/driver/DriverOutput.h"

namespace qvdriver {

namespace {

namespace fs = std::filesystem;

// What the driver remembers of its items, to name them when they end.
struct Item {
    bool upload = false;
    std::string guid;
    std::string name;
    std::string folder;
};

std::map<uint32_t, Item>& Items() {
    static std::map<uint32_t, Item> items;
    return items;
}

std::wstring Wide(std::string const& utf8) {
    std::wstring out;
    ZARIVUVE::Utf8ToWide(utf8.c_str(), out);
    return out;
}

std::string Name(wchar_t const* field) {
    std::string out;
    ZARIVUVE::WideToUtf8(field ? std::wstring(field) : std::wstring(), out);
    return out;
}

// The file manager calls this on the main thread with its item lock held:
// it only prints.
int8_t OnItem(uint32_t, uint64_t code, int64_t item, uint32_t extra, uint64_t context) {
    auto& c = *reinterpret_cast<CConfDataContainer*>(context);
    const auto id = static_cast<uint32_t>(item);
    auto it = Items().find(id);
    switch (code) {
        case WFILE_NOTIFY_SRVINFO:
            Print("File.OnServerTook(%u)", id);
            break;
        case WFILE_NOTIFY_FILEURL:
            Print("File.OnNamed(%u)", id);
            break;
        case WFILE_NOTIFY_SUBFILE:
            Print("File.OnSubFile(%u,%u)", id, extra);
            break;
        case WFILE_NOTIFY_PROGRESS: {
            uint32_t total = 0, done = 0;
            if (c.m_pFileManager) c.m_pFileManager->GetProgress(id, &total, &done);
            Print("File.OnProgress(%u,%u/%u)", id, done, total);
            break;
        }
        case WFILE_NOTIFY_FINISHED:
            Print("File.OnFinished(%u)", id);
            if (it == Items().end()) break;
            if (it->second.upload)
                Print("driver: uploaded %u %s %s", id, it->second.guid.c_str(),
                      Text(it->second.name).c_str());
            else
                Print("driver: downloaded %u %s into %s", id, Text(it->second.name).c_str(),
                      Text(it->second.folder).c_str());
            break;
        case WFILE_NOTIFY_FAILED: {
            const uint32_t error = c.m_pFileManager ? c.m_pFileManager->GetErrorCode(id) : 0;
            Print("File.OnFailed(%u,%u)", id, error);
            Print("driver: transfer failed %u error=%u", id, error);
            break;
        }
        default:
            Print("File.OnNotify(%u,%llu,%u)", id, static_cast<unsigned long long>(code), extra);
    }
    return 1;
}

WBASE_NOTIFY Record(CConfDataContainer& c) {
    WBASE_NOTIFY n{};
    n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    n.pNotifyProc = &OnItem;
    n.dwNotifyMsg = 300;
    n.dwUserData = reinterpret_cast<uint64_t>(&c);
    return n;
}

bool IsFolder(WFILELISTITEM const& e) {
    return e.FileSize == 0 && e.SubFileCount == 0 && e.CheckCode == 0;
}

// An entry of the room's list by its display name; folders only, or files
// only, or either.
enum class Want { kAny, kFile, kFolder };
WFILELISTITEM const* Find(CConfDataContainer& c, std::string const& name, Want want) {
    if (!c.GetFileNotifyDispatcher()) return nullptr;
    for (WFILELISTITEM const& e : c.GetFileNotifyDispatcher()->GetRoomFileList().Items()) {
        if (Name(e.FileDisplayName) != name) continue;
        if (want == Want::kAny || (want == Want::kFolder) == IsFolder(e)) return &e;
    }
    return nullptr;
}

// "name|other" into its two parts (the second may be absent).
std::pair<std::string, std::string> Pair(std::string const& text) {
    const size_t bar = text.find('|');
    if (bar == std::string::npos) return {text, {}};
    return {text.substr(0, bar), text.substr(bar + 1)};
}

bool NeedFiles(CommandCall& k) {
    if (!k.c.m_pFileManager) return k.Refuse("no file manager in this room");
    return true;
}

// A folder of the list by name, or the top of the list for "" or "/".
bool ParentOf(CommandCall& k, std::string const& name, GUID& out) {
    out = GUID{};
    if (name.empty() || name == "/") return true;
    WFILELISTITEM const* folder = Find(k.c, name, Want::kFolder);
    if (!folder) return k.Refuse("no folder \"" + name + "\" in the list");
    out = folder->guidFile;
    return true;
}

bool Files(CommandCall& k) {
    auto const& items = k.c.GetFileNotifyDispatcher()->GetRoomFileList().Items();
    Print("driver: files %zu", items.size());
    for (WFILELISTITEM const& e : items)
        Print("driver: file %s %s parent=%s size=%u sub=%d name=%s",
              ZARIVUVE::GuidToString(e.guidFile).c_str(), IsFolder(e) ? "dir" : "file",
              ZARIVUVE::GuidToString(e.guidParent).c_str(), e.FileSize, e.SubFileCount,
              Text(Name(e.FileDisplayName)).c_str());
    return true;
}

bool MakeDir(CommandCall& k) {
    if (!NeedFiles(k)) return false;
    auto [name, parentName] = Pair(After(k.line, 1));
    if (name.empty()) return k.Usage();
    GUID parent{}, guid{};
    if (!ParentOf(k, parentName, parent)) return false;
    ZARIVUVE::CoCreateGuid(&guid);
    if (FAILED(k.c.m_pFileManager->AddDir(&guid, parent, Wide(name).c_str())))
        return k.Refuse("not signed in");
    Print("driver: dir %s", ZARIVUVE::GuidToString(guid).c_str());
    return true;
}

// The main file of a folder upload: its first regular file by name.
std::string FirstFileIn(fs::path const& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && !it->is_symlink(ec))
            names.push_back(fs::relative(it->path(), folder, ec).generic_string());
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

bool Upload(CommandCall& k) {
    if (!NeedFiles(k)) return false;
    auto [pathText, parentName] = Pair(After(k.line, 1));
    if (pathText.empty()) return k.Usage();
    std::error_code ec;
    const fs::path path = fs::absolute(pathText, ec);
    WFILELISTITEM record{};
    if (!ParentOf(k, parentName, record.guidParent)) return false;
    std::string main;
    if (fs::is_directory(path, ec)) {
        main = FirstFileIn(path);
        if (main.empty()) return k.Refuse("the folder holds no file");
    } else if (!fs::is_regular_file(path, ec)) {
        return k.Refuse("no file or folder " + pathText);
    }
    const std::string display = path.filename().string();
    const std::wstring wide = Wide(display);
    std::copy_n(wide.data(), std::min<size_t>(wide.size(), 63), record.FileDisplayName);
    ZARIVUVE::CoCreateGuid(&record.guidFile);
    WBASE_NOTIFY notify = Record(k.c);
    const uint32_t item = k.c.m_pFileManager->StartSendFile2(
        &record, path.wstring().c_str(), main.empty() ? nullptr : Wide(main).c_str(), &notify);
    if (!item) return k.Refuse("the upload did not start (not signed in, or the room keeps no files)");
    Items()[item] = Item{true, ZARIVUVE::GuidToString(record.guidFile), display, {}};
    Print("driver: upload %u %s", item, ZARIVUVE::GuidToString(record.guidFile).c_str());
    return true;
}

bool Download(CommandCall& k) {
    if (!NeedFiles(k)) return false;
    auto [name, folderText] = Pair(After(k.line, 1));
    if (name.empty() || folderText.empty()) return k.Usage();
    WFILELISTITEM const* file = Find(k.c, name, Want::kFile);
    if (!file) return k.Refuse("no file \"" + name + "\" in the list");
    std::error_code ec;
    const std::string folder = fs::absolute(folderText, ec).string();
    GUID guid = file->guidFile;
    WBASE_NOTIFY notify = Record(k.c);
    const uint32_t item =
        k.c.m_pFileManager->StartRecvFile(&guid, file->CheckCode, file->ServerAppID, file->ServerAddrLink,
                                          Wide(folder).c_str(), nullptr, 0, &notify);
    if (!item) return k.Refuse("the download did not start");
    Items()[item] = Item{false, ZARIVUVE::GuidToString(guid), name, folder};
    Print("driver: download %u %s", item, ZARIVUVE::GuidToString(guid).c_str());
    return true;
}

bool Delete(CommandCall& k) {
    if (!NeedFiles(k)) return false;
    const std::string name = After(k.line, 1);
    WFILELISTITEM const* e = Find(k.c, name, Want::kAny);
    if (!e) return k.Refuse("no \"" + name + "\" in the list");
    GUID guid = e->guidFile;
    const HRESULT hr =
        IsFolder(*e) ? k.c.m_pFileManager->DeleteDir(&guid) : k.c.m_pFileManager->DeleteFile(&guid);
    return SUCCEEDED(hr) || k.Refuse("not signed in");
}

bool Rename(CommandCall& k) {
    if (!NeedFiles(k)) return false;
    auto [name, newName] = Pair(After(k.line, 1));
    if (name.empty() || newName.empty()) return k.Usage();
    WFILELISTITEM const* e = Find(k.c, name, Want::kAny);
    if (!e) return k.Refuse("no \"" + name + "\" in the list");
    GUID guid = e->guidFile;
    return SUCCEEDED(k.c.m_pFileManager->Rename(&guid, Wide(newName).c_str())) || k.Refuse("not signed in");
}

bool Move(CommandCall& k) {
    if (!NeedFiles(k)) return false;
    auto [name, folderName] = Pair(After(k.line, 1));
    if (name.empty() || folderName.empty()) return k.Usage();
    WFILELISTITEM const* e = Find(k.c, name, Want::kAny);
    if (!e) return k.Refuse("no \"" + name + "\" in the list");
    GUID guid = e->guidFile, parent{};
    if (!ParentOf(k, folderName, parent)) return false;
    return SUCCEEDED(k.c.m_pFileManager->MoveFile(&guid, &parent)) || k.Refuse("not signed in");
}

constexpr Command kFileCommands[] = {
    Command{"files", "files", Files, false},
    Command{"mkdir", "mkdir <name>[|<parent folder>]", MakeDir, false},
    Command{"upload", "upload <file or folder>[|<folder of the list>]", Upload, false},
    Command{"download", "download <name>|<folder>", Download, false},
    Command{"delete", "delete <name>", Delete, false},
    Command{"rename", "rename <name>|<new name>", Rename, false},
    Command{"move", "move <name>|<folder of the list, / for the top>", Move, false},
};

}  // namespace

std::span<const Command> FileCommands() {
    return kFileCommands;
}

}  // namespace qvdriver
