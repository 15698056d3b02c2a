/*
 * Lets typed commands list, change and transfer the files of a room. Handlers find an entry by its
 * display name in the dispatcher's list, then pass its GUID to the file manager's adaptor. A
 * started transfer yields an item number, under which Items keeps what the closing line needs; its
 * notifications arrive later in Transfers::onFile, which looks the number up again. Items and the
 * one Transfers object are shared by all the commands and last as long as the process.
 */
#include "tools/driver/FileCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "Adaptor/FileManagerAdaptor/FileManagerAdaptor.h"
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
    // In GuidToString's form, for printing; calls on the adaptor take the GuidText form instead.
    std::string guid;
    std::string name;
    // The absolute target folder of a download; empty for an upload.
    std::string folder;
};

// Keyed by the number the adaptor returned at the start. Entries stay after a transfer ends, and a
// number handed out again overwrites the older entry.
std::map<uint32_t, Item>& Items() {
    static std::map<uint32_t, Item> items;
    return items;
}

std::string Name(wchar_t const* field) {
    std::string out;
    ZARIVUVE::WideToUtf8(field ? std::wstring(field) : std::wstring(), out);
    return out;
}

// The file manager's wrapper of this room, and the receiver of its
// transfers' notifications; made again when the room's manager changed.
class Transfers {
public:
    // Reads the kind of event from v[1], the item number from v[2] and a further value from v[3],
    // which is printed just for sub-files and unknown kinds.
    void onFile(FileNotifyArray const& v) {
        const auto id = static_cast<uint32_t>(v[2]);
        const auto extra = static_cast<uint32_t>(v[3]);
        auto it = Items().find(id);
        switch (v[1]) {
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
                int64_t total = 0, done = 0;
                // The notification's own values are not used for progress; the byte counts are
                // asked of the adaptor, and stay 0/0 without one.
                if (adaptor) adaptor->GetProgress(id, &total, &done);
                Print("File.OnProgress(%u,%lld/%lld)", id, static_cast<long long>(done),
                      static_cast<long long>(total));
                break;
            }
            case WFILE_NOTIFY_FINISHED:
                Print("File.OnFinished(%u)", id);
                // An item that no command here recorded gets the event line above but no "driver:"
                // line.
                if (it == Items().end()) break;
                if (it->second.upload)
                    Print("driver: uploaded %u %s %s", id, it->second.guid.c_str(),
                          Text(it->second.name).c_str());
                else
                    Print("driver: downloaded %u %s into %s", id, Text(it->second.name).c_str(),
                          Text(it->second.folder).c_str());
                break;
            case WFILE_NOTIFY_FAILED: {
                const auto error = static_cast<uint32_t>(adaptor ? adaptor->GetErrorCode(id) : 0);
                Print("File.OnFailed(%u,%u)", id, error);
                Print("driver: transfer failed %u error=%u", id, error);
                break;
            }
            default:
                Print("File.OnNotify(%u,%llu,%u)", id, static_cast<unsigned long long>(v[1]), extra);
        }
    }

    // Set by Files; onFile uses it to ask for progress and error codes.
    std::shared_ptr<FileManagerAdaptor> adaptor;
};

// Shared ownership lets this same object be passed as the receiver of each transfer, next to the
// member function that OnFile wraps.
std::shared_ptr<Transfers>& TheTransfers() {
    static auto transfers = std::make_shared<Transfers>();
    return transfers;
}

// The wrapper over the container's file manager, null outside a room.
FileManagerAdaptor* Files(CConfDataContainer& c) {
    auto& t = *TheTransfers();
    // An adaptor whose file manager is gone is replaced here, so callers ask again at each use
    // instead of keeping the raw pointer, which TheTransfers owns.
    if (!t.adaptor || !t.adaptor->pFileManager()) t.adaptor = FileManagerAdaptor::create(&c);
    return t.adaptor.get();
}

FileAction OnFile() {
    return bridge::MemberAction(&Transfers::onFile);
}

// Tells a folder by three zero fields together: an entry of size 0 with a nonzero CheckCode is
// still a file.
bool IsFolder(WFILELISTITEM const& e) {
    return e.FileSize == 0 && e.SubFileCount == 0 && e.CheckCode == 0;
}

// An entry of the room's list by its display name; folders only, or files
// only, or either.
enum class Want { kAny, kFile, kFolder };
// Returns the first match in list order, so of two entries with the same name and kind the later
// one can't be reached. The result points at the list's entry, not at a copy made here: take what
// is needed from it before the list can change.
WFILELISTITEM const* Find(CConfDataContainer& c, std::string const& name, Want want) {
    if (!c.GetFileNotifyDispatcher()) return nullptr;
    for (WFILELISTITEM const& e : c.GetFileNotifyDispatcher()->GetRoomFileList().Items()) {
        if (Name(e.FileDisplayName) != name) continue;
        // For kFile the bracket is false, so the entry matches when IsFolder is false too; for
        // kFolder both must be true.
        if (want == Want::kAny || (want == Want::kFolder) == IsFolder(e)) return &e;
    }
    return nullptr;
}

// "name|other" into its two parts (the second may be absent).
std::pair<std::string, std::string> Pair(std::string const& text) {
    // Splits at the first bar: "a|b|c" gives "a" and "b|c". "a" and "a|" both give an empty second
    // part, so callers can't tell them apart.
    const size_t bar = text.find('|');
    if (bar == std::string::npos) return {text, {}};
    return {text.substr(0, bar), text.substr(bar + 1)};
}

// Must come first in a handler that uses the adaptor, since those handlers then dereference
// Files(k.c) without a check of their own.
bool NeedFiles(CommandCall& k) {
    if (!Files(k.c)) return k.Refuse("no file manager in this room");
    return true;
}

// A folder of the list by name, or the top of the list for "" or "/".
bool ParentOf(CommandCall& k, std::string const& name, GUID& out) {
    // Cleared first, so the top of the list is the all-zero GUID. A file that bears the wanted
    // folder's name is passed over.
    out = GUID{};
    if (name.empty() || name == "/") return true;
    WFILELISTITEM const* folder = Find(k.c, name, Want::kFolder);
    if (!folder) return k.Refuse("no folder \"" + name + "\" in the list");
    out = folder->guidFile;
    return true;
}

bool ListFiles(CommandCall& k) {
    auto const& items = k.c.GetFileNotifyDispatcher()->GetRoomFileList().Items();
    // The count comes first, so a reader knows how many "file" lines follow.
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
    // The id is made on this side and sent with the request, which is why it can be printed at
    // once, without waiting for the list to show the folder.
    ZARIVUVE::CoCreateGuid(&guid);
    if (FAILED(Files(k.c)->AddDir(GuidText(guid), GuidText(parent), name))) return k.Refuse("not signed in");
    Print("driver: dir %s", ZARIVUVE::GuidToString(guid).c_str());
    return true;
}

// The main file of a folder upload: its first regular file by name.
std::string FirstFileIn(fs::path const& folder) {
    // Paths are relative to the folder with "/" between parts, and sorted because the walk has no
    // fixed order. With "b.txt" and "a/z.txt" the result is "a/z.txt". Symbolic links are left
    // out, an error ends the walk with the names found so far, and an empty result means no file.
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
    GUID parent{};
    if (!ParentOf(k, parentName, parent)) return false;
    // Stays empty for a single file; for a folder it names the main file within it.
    std::string main;
    if (fs::is_directory(path, ec)) {
        main = FirstFileIn(path);
        if (main.empty()) return k.Refuse("the folder holds no file");
    } else if (!fs::is_regular_file(path, ec)) {
        return k.Refuse("no file or folder " + pathText);
    }
    const std::string display = path.filename().string();
    GUID guid{};
    ZARIVUVE::CoCreateGuid(&guid);
    auto record = std::make_shared<WFILELISTITEMObj>();
    record->guidFile = GuidText(guid);
    record->guidParent = GuidText(parent);
    record->fileDisplayName = display;
    const uint32_t item = Files(k.c)->StartSendFile2(record, path.string(), main, TheTransfers(), OnFile());
    if (!item) return k.Refuse("the upload did not start (not signed in, or the room keeps no files)");
    // Recorded under the returned number, so that the finished event can print the GUID and name.
    Items()[item] = Item{true, ZARIVUVE::GuidToString(guid), display, {}};
    Print("driver: upload %u %s", item, ZARIVUVE::GuidToString(guid).c_str());
    return true;
}

bool Download(CommandCall& k) {
    if (!NeedFiles(k)) return false;
    auto [name, folderText] = Pair(After(k.line, 1));
    if (name.empty() || folderText.empty()) return k.Usage();
    WFILELISTITEM const* file = Find(k.c, name, Want::kFile);
    if (!file) return k.Refuse("no file \"" + name + "\" in the list");
    std::error_code ec;
    // Made absolute, so the closing line names the full target even when a relative folder was
    // typed.
    const std::string folder = fs::absolute(folderText, ec).string();
    const GUID guid = file->guidFile;
    // The length is bounded by the array, since a link that fills it would have no terminator.
    const std::string link(file->ServerAddrLink, strnlen(file->ServerAddrLink, sizeof file->ServerAddrLink));
    const uint32_t item = Files(k.c)->StartRecvFile(GuidText(guid), file->CheckCode, file->ServerAppID, link,
                                                    folder, "", 0, TheTransfers(), OnFile());
    if (!item) return k.Refuse("the download did not start");
    Items()[item] = Item{false, ZARIVUVE::GuidToString(guid), name, folder};
    Print("driver: download %u %s", item, ZARIVUVE::GuidToString(guid).c_str());
    return true;
}

bool Delete(CommandCall& k) {
    if (!NeedFiles(k)) return false;
    // The text is not split here, so a bar counts as part of the name.
    const std::string name = After(k.line, 1);
    WFILELISTITEM const* e = Find(k.c, name, Want::kAny);
    if (!e) return k.Refuse("no \"" + name + "\" in the list");
    const std::string guid = GuidText(e->guidFile);
    const HRESULT hr = IsFolder(*e) ? Files(k.c)->DeleteDir(guid) : Files(k.c)->DeleteFile(guid);
    // Refuse runs only when the call failed, and its result is then the command's.
    return SUCCEEDED(hr) || k.Refuse("not signed in");
}

bool Rename(CommandCall& k) {
    if (!NeedFiles(k)) return false;
    auto [name, newName] = Pair(After(k.line, 1));
    if (name.empty() || newName.empty()) return k.Usage();
    WFILELISTITEM const* e = Find(k.c, name, Want::kAny);
    if (!e) return k.Refuse("no \"" + name + "\" in the list");
    return SUCCEEDED(Files(k.c)->Rename(GuidText(e->guidFile), newName)) || k.Refuse("not signed in");
}

bool Move(CommandCall& k) {
    if (!NeedFiles(k)) return false;
    auto [name, folderName] = Pair(After(k.line, 1));
    // The folder must be given, so leaving it out is a usage error and not a move to the top;
    // "move notes|/" asks for the top.
    if (name.empty() || folderName.empty()) return k.Usage();
    WFILELISTITEM const* e = Find(k.c, name, Want::kAny);
    if (!e) return k.Refuse("no \"" + name + "\" in the list");
    GUID parent{};
    if (!ParentOf(k, folderName, parent)) return false;
    return SUCCEEDED(Files(k.c)->MoveFile(GuidText(e->guidFile), GuidText(parent))) ||
           k.Refuse("not signed in");
}

constexpr Command kFileCommands[] = {
    Command{"files", "files", ListFiles, false},
    Command{"mkdir", "mkdir <name>[|<parent folder>]", MakeDir, false},
    Command{"upload", "upload <file or folder>[|<folder of the list>]", Upload, false},
    Command{"download", "download <name>|<folder>", Download, false},
    Command{"delete", "delete <name>", Delete, false},
    Command{"rename", "rename <name>|<new name>", Rename, false},
    Command{"move", "move <name>|<folder of the list, / for the top>", Move, false},
};

}  // namespace

// Writes eleven hex numbers with commas and no leading zeros: a Data1 of 0x1A followed by zeros
// gives "1a,0,0" and so on. The longest result is 42 characters, well within the buffer.
std::string GuidText(GUID const& g) {
    char text[80];
    std::snprintf(text, sizeof text, "%x,%x,%x,%x,%x,%x,%x,%x,%x,%x,%x", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return text;
}

std::span<const Command> FileCommands() {
    return kFileCommands;
}

}  // namespace qvdriver
