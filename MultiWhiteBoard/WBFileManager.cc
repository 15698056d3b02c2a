/*
 * Keeps the list of files that whiteboards use, each known by its GUID, and runs their uploads and
 * downloads through the file manager. Local files are added first and sent later by SendFile,
 * while RecvFile adds an item and starts its download in one step. The file manager reports back
 * through a static callback, which posts to the main thread, where OnFileNotify finds the item by
 * its transfer ID and tells the board. A transfer ID of 0 means that nothing is running for the
 * item. Init must come before any transfer, and Release stops what still runs and deletes
 * temporary files.
 */
#include "MultiWhiteBoard/WBFileManager.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "FileManager/IFileManager.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/zarivuve/WFile.h"
#include "framecore/zarivuve/WUtf8.h"
#include "platform/runloop/MainThread.h"

namespace {

// Copies at most 255 bytes into a zeroed buffer, so the text is terminated even when it is cut. A
// null source gives an empty text.
void CopyText(char (&to)[256], char const* from) {
    std::memset(to, 0, sizeof to);
    if (!from) return;
    std::strncpy(to, from, sizeof to - 1);
}

std::wstring Wide(std::string const& utf8) {
    std::wstring out;
    ZARIVUVE::Utf8ToWide(utf8, out);
    return out;
}

std::string GuidText(GUID const& g) {
    char text[ZARIVUVE::kGuidTextLength + 1] = {};
    ZARIVUVE::StringFromGUID2(g, text, sizeof text);
    return text;
}

// The first regular file of a folder by name: the main file of an upload of
// several pictures.
std::string FirstFileIn(std::string const& folder) {
    // The folder must end in "/", because names are appended to it directly. A folder that cannot
    // be opened gives an empty name.
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            struct stat st {};
            if (n != "." && n != ".." && stat((folder + n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                names.push_back(n);
        }
        closedir(d);
    }
    // readdir promises no order, so sorting keeps the choice the same on each run. The order is by
    // bytes: "10.png" comes before "2.png".
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

// A name read from the shared document joined to a folder must stay in it.
bool PlainName(char const* name) {
    if (!name || !*name) return false;
    std::string n(name);
    if (n[0] == '/' || n.find('\\') != std::string::npos) return false;
    size_t start = 0;
    // The test is <= so that an empty last part is still looked at: for "a/" the second round
    // starts at 2, the size, finds an empty part and refuses the name. "a/b.png" passes, "a/../b"
    // does not.
    while (start <= n.size()) {
        size_t slash = n.find('/', start);
        std::string part = n.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // Unsigned, so that UTF-8 bytes from 0x80 up do not count as negative and get refused as
    // control characters.
    for (unsigned char c : n)
        if (c < 0x20) return false;
    return true;
}

}  // namespace

namespace WBMacAndIosFileHelper {

std::string getTempDirectory() {
    // Trailing slashes are taken off because callers add "/temp/" themselves; a lone "/" is kept.
    std::string folder = ZARIVUVE::GetModulePath(nullptr);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

void getTempDirectory(uint32_t size, char* out) {
    if (!out || size == 0) return;
    const std::string folder = getTempDirectory();
    // One byte is kept for the terminator, so a longer path is cut: with size 4, "/data" becomes
    // "/da".
    const size_t n = std::min<size_t>(folder.size(), size - 1);
    std::memcpy(out, folder.data(), n);
    out[n] = 0;
}

// Makes one level only, so parents must be created first, as RecvFile does. A path that exists
// already counts as success.
bool createDir(char const* path) {
    if (!path) return false;
    if (isFileExist(path)) return true;
    return mkdir(path, 0700) == 0;
}

bool isFileExist(char const* path) {
    struct stat st {};
    return path && stat(path, &st) == 0;
}

}  // namespace WBMacAndIosFileHelper

CWBFileManager::CWBFileManager() = default;

CWBFileManager::~CWBFileManager() {
    // Posted notifications hold a bare pointer to this object, so the receiver is shut before
    // anything is torn down.
    m_Receiver.invalidate();
    Release();
}

bool CWBFileManager::Init(int8_t local, IWMultiFileNotify* notify, IComponentFactory* factory,
                          ISessionManager2* sessionManager, IFileManager* fileManager, IWMultiWBView* view,
                          WBDocShareSetting* setting) {
    QV_ASSERT_MAIN_THREAD();
    m_pNotify = notify;
    m_bLocal = local != 0;
    m_pFileManager = fileManager;
    m_pView = view;
    m_pSetting = setting;
    // A local board works without the transfer services; a shared one needs all three. The factory
    // and the session manager are only tested here, not kept. The members are already set when
    // this returns false.
    if (!m_bLocal && (!factory || !sessionManager || !fileManager)) return false;
    return true;
}

// The items go while m_pFileManager is still set, since Remove needs it to stop running transfers.
// A second call, such as the destructor's, finds an empty list.
void CWBFileManager::Release() {
    while (!m_Items.empty()) {
        Remove(m_Items.front());
        m_Items.pop_front();
    }
    m_pFileManager = nullptr;
    m_pNotify = nullptr;
}

// Returns a pointer into m_Items, or null for an unknown GUID. It must not be used after the item
// is removed.
WBFILEITEM* CWBFileManager::Find(GUID const& file) {
    for (auto& i : m_Items)
        if (i.guidFile == file) return &i;
    return nullptr;
}

bool CWBFileManager::AddLocalMainFile(uint32_t wbID, GUID const& file, int8_t temporary,
                                      uint16_t subFileCount, char const* folder, char const* fileName,
                                      char const* documentName, char const* extension) {
    // A GUID may be listed once only, since lookups stop at the first match.
    if (!folder || Find(file)) return false;
    WBFILEITEM item{};
    item.dwWBID = wbID;
    item.guidFile = file;
    item.bMainFile = 1;
    item.bTemporary = temporary ? 1 : 0;
    item.wSubFileCount = subFileCount;
    // Marks the item as one that SendFile may pick; nothing is sent yet.
    item.bUpload = 1;
    std::string f(folder);
    // Names are appended to szFolder without a separator everywhere else, so the slash is made
    // sure of here.
    if (f.empty() || f.back() != '/') f += '/';
    CopyText(item.szFolder, f.c_str());
    // An empty file name stands for the whole folder: SendFile then sends all of it, and Remove
    // deletes all of it.
    CopyText(item.szFileName, fileName);
    CopyText(item.szDocName, documentName);
    CopyText(item.szExName, extension);
    m_Items.push_back(item);
    return true;
}

// Works like AddLocalMainFile but leaves bMainFile at 0, so SendFile does not consider saving the
// file in the server.
bool CWBFileManager::AddLocalFile(uint32_t wbID, GUID const& file, int8_t temporary, char const* folder,
                                  char const* fileName) {
    if (!folder || Find(file)) return false;
    WBFILEITEM item{};
    item.dwWBID = wbID;
    item.guidFile = file;
    item.bTemporary = temporary ? 1 : 0;
    item.bUpload = 1;
    // "/" on this platform, as for main files.
    std::string f(folder);
    if (f.empty() || f.back() != '/') f += '/';
    CopyText(item.szFolder, f.c_str());
    CopyText(item.szFileName, fileName);
    m_Items.push_back(item);
    return true;
}

WBASE_NOTIFY CWBFileManager::Record() {
    WBASE_NOTIFY n{};
    n.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    n.pNotifyProc = &CWBFileManager::OnWBFileMsgCallback;
    n.dwNotifyMsg = kFileMsg;
    // The callback is static and gets this value back as its context, from which it recovers the
    // object.
    n.dwUserData = reinterpret_cast<uint64_t>(this);
    return n;
}

bool CWBFileManager::RecvFile(uint32_t wbID, GUID const& file, int8_t mainFile, int8_t limitRange,
                              char const* addrLink, uint16_t appID, uint32_t checkCode) {
    QV_ASSERT_MAIN_THREAD();
    if (m_bLocal || !m_pFileManager || Find(file)) return false;
    WBFILEITEM item{};
    item.dwWBID = wbID;
    item.guidFile = file;
    item.bMainFile = mainFile ? 1 : 0;
    item.bTemporary = 1;
    item.bLimitRange = limitRange ? 1 : 0;
    item.bUpload = 0;
    // Each download gets a folder of its own, named by its GUID, below the temporary folder. That
    // is also the place Remove insists on before it deletes.
    const std::string temp = WBMacAndIosFileHelper::getTempDirectory() + "/temp/";
    WBMacAndIosFileHelper::createDir(temp.c_str());
    const std::string folder = temp + GuidText(file) + "/";
    WBMacAndIosFileHelper::createDir(folder.c_str());
    CopyText(item.szFolder, folder.c_str());
    WBASE_NOTIFY n = Record();
    GUID g = file;
    const std::wstring wideFolder = Wide(folder);
    const uint32_t id =
        m_pFileManager->StartRecvFile(&g, checkCode, appID, addrLink, wideFolder.c_str(), nullptr, 1, &n);
    if (id == 0) return false;
    item.dwTransferID = id;
    // Listed only once the transfer has an ID, and before TransferSubFile, which looks the item up
    // by GUID. A notification that comes in earlier is not lost: its handling is posted to the
    // main thread, which is still busy here.
    m_Items.push_back(item);
    TransferSubFile(file, 0);
    return true;
}

bool CWBFileManager::SendFile(GUID const& file) {
    QV_ASSERT_MAIN_THREAD();
    if (m_bLocal || !m_pFileManager) return false;
    WBFILEITEM* item = nullptr;
    for (auto& i : m_Items)
        if (i.guidFile == file && i.dwTransferID == 0 && i.bUpload) {
            item = &i;
            break;
        }
    if (!item) return false;
    uint8_t save = 0;
    // Without settings a main file is saved in the server whenever the file manager allows it.
    // With settings, bSaveNotify alone is enough; otherwise bSaveInServer decides.
    if (item->bMainFile && m_pFileManager->EnableSaveFileInServer())
        save = !m_pSetting ? 1 : (m_pSetting->bSaveNotify ? 1 : m_pSetting->bSaveInServer);
    std::string path = item->szFolder;
    std::wstring mainName;
    if (item->szFileName[0]) {
        path += item->szFileName;
    } else {
        // Several pictures: the folder goes with its first picture as the
        // main file, which the file manager needs for a folder.
        mainName = Wide(FirstFileIn(path));
        if (mainName.empty()) return false;
    }
    WBASE_NOTIFY n = Record();
    GUID g = file;
    const std::wstring widePath = Wide(path);
    uint32_t id = 0;
    if (!save) {
        id = m_pFileManager->StartSendFile(&g, widePath.c_str(),
                                           mainName.empty() ? nullptr : mainName.c_str(), &n);
    } else {
        WFILELISTITEM record{};
        record.guidFile = file;
        record.guidParent = m_guidParent;
        record.FileType = 2;
        record.SubFileCount = static_cast<int16_t>(item->wSubFileCount);
        // A folder of pictures has no file name, so the document name is used in its place.
        std::wstring name = Wide(item->szFileName[0] ? item->szFileName : item->szDocName);
        std::wstring ext = Wide(item->szExName);
        // The record starts zeroed and at most 63 and 15 characters are copied, which leaves a
        // terminator behind them. A name of 80 characters is cut to 63.
        std::copy_n(name.begin(), std::min<size_t>(name.size(), 63), record.FileName);
        std::copy_n(ext.begin(), std::min<size_t>(ext.size(), 15), record.FileExName);
        id = m_pFileManager->StartSendFile2(&record, widePath.c_str(),
                                            mainName.empty() ? nullptr : mainName.c_str(), &n);
    }
    // Kept even when it is 0, which leaves the item idle and ready for another try.
    item->dwTransferID = id;
    return id != 0;
}

// Stops the transfer, then deletes the item's files if they are the whiteboard's own. The item
// stays in m_Items; the caller takes it out.
void CWBFileManager::Remove(WBFILEITEM& item) {
    if (item.dwTransferID && m_pFileManager) m_pFileManager->StopFile(item.dwTransferID);
    item.dwTransferID = 0;
    // A downloaded main file, or one kept in the server, stays on disk.
    if (item.bMainFile && (!item.bUpload || item.bSaveInServer)) return;
    if (!item.bTemporary || !item.szFolder[0]) return;
    // Only what the whiteboard made below its own temporary folder.
    const std::string temp = WBMacAndIosFileHelper::getTempDirectory() + "/temp/";
    const std::string folder = item.szFolder;
    // The folder must begin with the temporary path and be longer than it, so the temporary folder
    // itself is never removed as a whole.
    if (folder.compare(0, temp.size(), temp) != 0 || folder.size() <= temp.size()) return;
    // Items from RecvFile have no file name, so their whole folder goes. With a file name just
    // that file is deleted and the folder stays.
    if (!item.szFileName[0])
        ZARIVUVE::WRemoveDirectoryEx(folder.c_str());
    else if (PlainName(item.szFileName))
        std::remove((folder + item.szFileName).c_str());
}

void CWBFileManager::RemoveFile(GUID const& file) {
    QV_ASSERT_MAIN_THREAD();
    for (auto it = m_Items.begin(); it != m_Items.end(); ++it)
        if (it->guidFile == file) {
            Remove(*it);
            m_Items.erase(it);
            // Leaves at once, because the iterator is no longer valid after the erase.
            return;
        }
}

void CWBFileManager::RemoveFile(uint32_t wbID) {
    QV_ASSERT_MAIN_THREAD();
    for (auto it = m_Items.begin(); it != m_Items.end();) {
        if (it->dwWBID == wbID) {
            Remove(*it);
            // erase gives the next item; stepping on from the erased one would use an invalid
            // iterator.
            it = m_Items.erase(it);
        } else {
            ++it;
        }
    }
}

void CWBFileManager::TransferSubFile(GUID const& file, int index) {
    WBFILEITEM* item = Find(file);
    // Does nothing for an unknown file or one without a running transfer. A negative index is
    // refused because the cast would turn -1 into 4294967295.
    if (item && item->dwTransferID && m_pFileManager && index >= 0)
        m_pFileManager->TransferSubFile(item->dwTransferID, static_cast<uint32_t>(index), 2,
                                        item->bLimitRange);
}

// Appends copies to what the list already holds, and returns true even when the board has no
// files.
bool CWBFileManager::GetFileList(uint32_t wbID, std::vector<WBFILEITEM>& out) {
    for (auto const& i : m_Items)
        if (i.dwWBID == wbID) out.push_back(i);
    return true;
}

bool CWBFileManager::GetFileItem(GUID const& file, WBFILEITEM& out) {
    WBFILEITEM* item = Find(file);
    if (!item) return false;
    out = *item;
    return true;
}

bool CWBFileManager::GetFilePathName(GUID const& file, char const* name, char* out, uint32_t size) {
    WBFILEITEM* item = Find(file);
    if (!name || !item || !out || !PlainName(name)) return false;
    const std::string path = std::string(item->szFolder) + name;
    // The terminator needs a byte too: a path of 20 bytes is refused for a size of 20 and fits
    // from 21. On refusal the buffer is left as it was.
    if (size <= path.size()) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// Returns the path of the file, not its contents, and does not check that it exists. An unknown
// file or a refused name gives an empty string.
std::string CWBFileManager::LoadStream(GUID const& file, char const* name, uint32_t, uint32_t) {
    WBFILEITEM* item = Find(file);
    if (!name || !item || !PlainName(name)) return std::string();
    return std::string(item->szFolder) + name;
}

int8_t CWBFileManager::OnWBFileMsgCallback(uint32_t message, uint64_t first, int64_t second, uint32_t third,
                                           uint64_t context) {
    auto* self = reinterpret_cast<CWBFileManager*>(context);
    if (message != kFileMsg || !self) return 1;
    // The code and the transfer ID are narrowed to 32 bits and captured by value, so the posted
    // call does not depend on the caller's arguments.
    const uint32_t code = static_cast<uint32_t>(first);
    const uint32_t item = static_cast<uint32_t>(second);
    // Handled later on the main thread: the file manager holds its item lock
    // while it notifies.
    self->m_Receiver.post([self, code, item, third] { self->OnFileNotify(code, item, third); });
    return 1;
}

void CWBFileManager::OnFileNotify(uint32_t code, uint32_t itemID, uint32_t extra) {
    QV_ASSERT_MAIN_THREAD();
    WBFILEITEM* item = nullptr;
    for (auto& i : m_Items)
        if (i.dwTransferID == itemID && itemID != 0) {
            item = &i;
            break;
        }
    if (!item) return;
    // Copied out because the board may remove the item while it is being notified, after which the
    // pointer must not be used.
    const uint32_t wbID = item->dwWBID;
    const GUID guid = item->guidFile;
    const int8_t upload = static_cast<int8_t>(item->bUpload);
    switch (code) {
        case WFILE_NOTIFY_SRVINFO: {
            if (!m_pFileManager) return;
            uint32_t check = 0;
            uint16_t app = 0;
            char link[512] = {};
            // The board hears of the upload only when the server details could be read; it can
            // then pass them on for RecvFile, which takes the same check code, app ID and link.
            if (m_pFileManager->GetFileSrvInfo(itemID, &check, &app, link, sizeof link) == S_OK && m_pNotify)
                m_pNotify->OnSendFileRep(wbID, guid, check, app, link);
            return;
        }
        case WFILE_NOTIFY_FAILED:
            if (m_pNotify) m_pNotify->OnFileError(wbID, guid, upload);
            if (m_pFileManager) m_pFileManager->StopFile(itemID);
            // Looked up again by GUID, since the notification above may have removed the item.
            // Clearing the ID lets SendFile pick an upload again.
            if (WBFILEITEM* again = Find(guid)) again->dwTransferID = 0;
            return;
        case WFILE_NOTIFY_FINISHED:
            if (m_pNotify) m_pNotify->OnFileFinished(wbID, guid, upload);
            if (m_pFileManager) m_pFileManager->StopFile(itemID);
            if (WBFILEITEM* again = Find(guid)) again->dwTransferID = 0;
            return;
        case WFILE_NOTIFY_SUBFILE: {
            // Sub-files matter to downloads only. Here extra is the index of the sub-file, and sub
            // lives just for the length of the call to the board.
            if (upload || !m_pFileManager) return;
            WSUBFILEITEM sub{};
            if (m_pFileManager->GetSubFileInfo(itemID, extra, &sub) == S_OK && m_pNotify)
                m_pNotify->OnGetSubFile(wbID, guid, extra, &sub);
            return;
        }
        case WFILE_NOTIFY_PROGRESS: {
            if (!m_pFileManager) return;
            // Start at 0, so the board gets zeros if GetProgress fills in nothing.
            uint32_t a = 0, b = 0;
            m_pFileManager->GetProgress(itemID, &a, &b);
            if (m_pNotify) m_pNotify->OnFileProgress(wbID, guid, upload, a, b);
            return;
        }
        default:
            return;
    }
}
