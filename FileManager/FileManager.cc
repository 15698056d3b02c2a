/*
 * Manages a room's shared files: it logs in to the file server over a session, lists and edits
 * entries, and runs uploads and downloads through a separate transfer engine. Session events and
 * transfer reports enter through one static callback, are queued, and are passed by the worker
 * thread to the main thread, where they are handled. A transfer starts as an item in a list, then
 * a request goes to the server, and the server's reply starts the engine. Reports from the engine
 * are matched back to the item and passed to its owner's callback. The item list is guarded by
 * m_ItemLock, and Initialize has to succeed before Login.
 */
#include "FileManager/FileManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwctype>

#include "FileManager/FileManagerFileHelper.h"
#include "MsgHandlerBase/EventSinkCppToOc.h"
#include "framecore/framework/FrameLog.h"
#include "framecore/frameworksdk/IComponentFactory.h"
#include "framecore/sessionmanager/ISessionManager2.h"
#include "framecore/zarivuve/WUtf8.h"
#include "framecore/zarivuve/WUtf8Field.h"
#include "platform/runloop/MainThread.h"

namespace {

// The document types that go up compressed.
constexpr wchar_t const* kCompressedTypes[] = {L"EMF", L"BMP", L"WMF", L"MHT",  L"HTM",  L"TXT", L"PDF",
                                               L"DOC", L"PPT", L"XLS", L"DOCX", L"PPTX", L"XLSX"};
// For an upload this result counts as success: OnSendFileRep finishes the item without moving any
// bytes.
constexpr uint16_t kResultAlreadyHeld = 0x2008;
// Files above this many bytes are not examined for picture dimensions; a file of exactly 10000000
// still is.
constexpr uint64_t kPictureSizeLimit = 10000000;

// Clears the whole field first, so no tail of an earlier, longer text stays in the record. At most
// N - 1 characters are copied, which keeps a terminator: "abcdef" in a field of 4 becomes "abc".
template <size_t N>
void SetField(wchar_t (&field)[N], std::wstring const& text) {
    std::fill(field, field + N, 0);
    std::copy_n(text.data(), std::min(text.size(), N - 1), field);
}

template <size_t N>
bool FieldEmpty(wchar_t const (&field)[N]) {
    return field[0] == 0;
}

std::string Utf8(std::wstring const& wide) {
    std::string out;
    ZARIVUVE::WideToUtf8(wide, out);
    return out;
}

// Extensions are compared with the upper-case names in kCompressedTypes, so "txt" has to become
// "TXT" first.
std::wstring Upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

}  // namespace

CFileManager::CFileManager(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("FileManager", outer, factory), m_NodePool(10), m_Queue(kQueueCapacity) {}

CFileManager::~CFileManager() {
    // Logout comes first because it stops the worker and still uses both interfaces released
    // below.
    Logout();
    if (m_pFileMP) m_pFileMP->Release();
    if (m_pSessionManager) m_pSessionManager->Release();
}

HRESULT CFileManager::NonDelegatingQueryInterface(GUID const& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IFileManager) return GetComponentInterface(static_cast<IFileManager*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CFileManager::ProtocolErrorToLocalError(uint16_t result) {
    return FileServerResultToLocalError(result);
}

HRESULT CFileManager::Initialize(IUnknown* sessionManager, wchar_t* uploadDirectory, wchar_t*) {
    if (!sessionManager) return E_POINTER;
    // A null directory is kept apart from an empty one: the engine is later given null only when
    // the caller named none.
    m_bHasUploadDirectory = uploadDirectory != nullptr;
    m_strUploadDirectory = uploadDirectory ? uploadDirectory : L"";
    char folder[4096] = {};
    // If no temporary directory is found, m_strDownloadDirectory keeps its previous value.
    if (FileManagerMacAndIosFileHelper::getTempDirectory(sizeof folder, folder))
        ZARIVUVE::Utf8ToWide(folder, m_strDownloadDirectory);
    void* sessions = nullptr;
    // The new interface is obtained before the old one is released. A failure leaves the old one
    // in use, and passing the same object again cannot drop its last reference in between.
    HRESULT hr = sessionManager->QueryInterface(IID_ISessionManager2, &sessions);
    if (FAILED(hr)) return hr;
    if (m_pSessionManager) m_pSessionManager->Release();
    m_pSessionManager = static_cast<ISessionManager2*>(sessions);
    if (m_pFileMP) {
        m_pFileMP->Release();
        // Cleared at once, so that a failed creation below leaves null and not a pointer already
        // released.
        m_pFileMP = nullptr;
    }
    IComponentFactory* factory = GetComponentFactory();
    void* engine = nullptr;
    hr = factory ? factory->CreateComponent(CLSID_FileMP2, IID_IFileMP2, nullptr, &engine) : E_FAIL;
    if (FAILED(hr)) return hr;
    m_pFileMP = static_cast<IFileMP2*>(engine);
    return m_pFileMP->Initialize(sessionManager);
}

// Gives notifications a way in without handling them: it copies the arguments into a pooled node
// and queues it. The context is the manager's own address, as set in Login and TransferRecord. It
// returns 1 only when the node was queued; with an unknown message, an exhausted pool or a refused
// push it returns 0.
int8_t CFileManager::SessionNotify(uint32_t msgId, uint64_t first, int64_t second, uint32_t extra,
                                   uint64_t context) {
    auto* self = reinterpret_cast<CFileManager*>(context);
    if (!self || (msgId != kSessionMsg && msgId != kTransferMsg)) return 0;
    CMsgNode* node = self->m_NodePool.Alloc();
    if (!node) return 0;
    *node = CMsgNode{msgId, first, second, extra, self};
    if (!self->m_Queue.PushMsg(node, nullptr)) {
        // A refused node still belongs to this function and has to go back to the pool.
        self->m_NodePool.Free(node);
        return 0;
    }
    return 1;
}

WBASE_NOTIFY CFileManager::TransferRecord() {
    WBASE_NOTIFY record{};
    record.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    record.pNotifyProc = &CFileManager::SessionNotify;
    // The message number is what lets handleMsg tell an engine report from a session event, since
    // both use the same callback.
    record.dwNotifyMsg = kTransferMsg;
    record.dwUserData = reinterpret_cast<uint64_t>(this);
    return record;
}

// S_OK means only that the session is being set up. The login request goes out when
// SESSION_EVENT_CREATED arrives, and the outcome reaches the caller through OnLoginResult. The
// texts are stored here because that request is written after this call has returned.
HRESULT CFileManager::Login(uint16_t appID, char const* serverAddrLink, char const* roomNodeID,
                            uint32_t roomID, uint8_t loginNameType, char const* userNodeID,
                            wchar_t const* userName, char const* userPassword, char const* roomPassword,
                            IFileListNotify* notify) {
    if (!m_pSessionManager) return E_UNEXPECTED;
    if (!serverAddrLink || !roomNodeID || !userNodeID || !userName) return E_POINTER;
    // The worker has to run before the session exists, as it carries the session's first events to
    // the main thread.
    StartThread();
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    m_wAppID = appID;
    m_strAddrLink = serverAddrLink;
    m_strRoomNodeID = roomNodeID;
    m_dwRoomID = roomID;
    m_bLoginNameType = loginNameType;
    m_strUserNodeID = userNodeID;
    m_strUserName = userName;
    // A null password leaves the stored one unchanged.
    if (userPassword) m_strUserPassword = userPassword;
    if (roomPassword) m_strRoomPassword = roomPassword;
    m_pListNotify = notify;
    // The processor needs its session manager and its receiver before the created event makes it
    // write the login request.
    m_Processor.Init(m_pSessionManager, this);
    WBASE_NOTIFY record{};
    record.nNotifyType = WBASE_NOTIFY_TYPE_CALLBACK;
    record.pNotifyProc = &CFileManager::SessionNotify;
    record.dwNotifyMsg = kSessionMsg;
    record.dwUserData = reinterpret_cast<uint64_t>(this);
    const uint16_t session =
        m_pSessionManager->CreateSession(serverAddrLink, SESSIONTYPE_RELIABLE, appID, &record);
    // Session id 0 means that none was created; the same value in m_wSessionID stands for "not
    // connected" throughout.
    if (!session) return E_FAIL;
    m_wSessionID = session;
    return S_OK;
}

// Takes everything down in a fixed order: worker, items, bridge, session, then leftover messages.
// The destructor calls it as well, so it also has to work when nothing was started.
HRESULT CFileManager::Logout() {
    if (IsStarted()) {
        // The quit node wakes a worker that is waiting in PopMsg. Without it, the worker would
        // notice the stop only when its wait of up to 1000 ms ends.
        if (CMsgNode* quit = m_NodePool.Alloc()) {
            *quit = CMsgNode{WBASE_MSG_QUIT, 0, 0, 0, this};
            if (!m_Queue.PushMsg(quit, nullptr)) m_NodePool.Free(quit);
        }
    }
    // The worker creates and uses m_pBridge without a lock, so it has to be gone before the bridge
    // is deleted below.
    StopThread();
    // No notification goes out for what is dropped here.
    std::list<std::unique_ptr<FileItem>> items;
    {
        ZARIVUVE::WAutoLock hold(&m_ItemLock);
        // With the list emptied under the lock, a late report finds no item and is ignored while
        // the transfers are being stopped.
        items.swap(m_Items);
    }
    for (auto& item : items)
        if (item->dwTransferID && m_pFileMP) m_pFileMP->StopFile(item->dwTransferID);
    items.clear();
    delete m_pBridge;
    m_pBridge = nullptr;
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    // The exchange takes the id exactly once, so a session already ended by ClearSession is not
    // closed again. The logout request needs an open session and therefore goes first.
    if (const uint16_t session = m_wSessionID.exchange(0)) {
        m_Processor.WriteLogoutReq(session);
        if (m_pSessionManager) m_pSessionManager->CloseSession(session);
    }
    m_Processor.Release();
    // The listener is not owned, so it is forgotten and not released. From here on the list
    // callbacks return false.
    m_pListNotify = nullptr;
    while (CMsgNode* node = m_Queue.PopMsg(0, nullptr)) m_NodePool.Free(node);
    return S_OK;
}

// Moves nodes from the queue to the main thread. The timed wait lets the loop look at IsStopping
// at least about once a second, even when no quit node arrives.
uint32_t CFileManager::ThreadProcEx() {
    while (!IsStopping()) {
        CMsgNode* node = m_Queue.PopMsg(1000, nullptr);
        if (!node) continue;
        if (node->message == WBASE_MSG_QUIT) {
            m_NodePool.Free(node);
            break;
        }
        // Created on first use by this thread; Logout deletes it after the thread has ended.
        if (!m_pBridge) m_pBridge = new EventSinkCppToOcWarp(static_cast<MsgHandler*>(this));
        // A node that was accepted belongs to the main thread and is freed by handleMsg; one that
        // was refused is freed here.
        if (!m_pBridge->sendMsgToMainMsg(node)) m_NodePool.Free(node);
    }
    return 0;
}

bool CFileManager::handleMsg(void* msg) {
    QV_ASSERT_MAIN_THREAD();
    auto* node = static_cast<CMsgNode*>(msg);
    if (!node) return false;
    // For an engine report, wParam carries the notification code and lParam the transfer id.
    if (node->message == kTransferMsg) {
        OnTransferNotify(static_cast<uint32_t>(node->wParam), static_cast<uint32_t>(node->lParam),
                         node->extra);
    } else if (node->message == kSessionMsg && m_pSessionManager) {
        // The session id is in the low 16 bits: 0x10005 gives session 5.
        const auto session = static_cast<uint16_t>(node->lParam & 0xFFFF);
        // The loop runs until no event is left, as one message may stand for several. Each event
        // goes back to the session manager, even if OnSessionEvent ignored it.
        while (SESSION_EVENT* e = m_pSessionManager->GetEvent(session)) {
            OnSessionEvent(e);
            m_pSessionManager->FreeEvent(session, e);
        }
    }
    // Reached for messages of any kind, including a session message that arrives without a session
    // manager, so the node always returns to the pool.
    m_NodePool.Free(node);
    return true;
}

// Closes the session without a logout request and keeps the items. Methods that need a session
// fail from then on until the next Login.
void CFileManager::ClearSession() {
    if (const uint16_t session = m_wSessionID.exchange(0)) m_pSessionManager->CloseSession(session);
}

void CFileManager::OnSessionEvent(SESSION_EVENT* e) {
    // Events of an earlier session can still be queued after a new Login or a Logout; their id no
    // longer matches, so they are dropped.
    if (!e || e->wSessionID != m_wSessionID.load()) return;
    switch (e->dwEvent) {
        case SESSION_EVENT_CREATED:
            m_Processor.WriteLoginReq(m_strRoomNodeID.c_str(), m_dwRoomID, m_bLoginNameType,
                                      m_strUserNodeID.c_str(), m_strUserName.c_str(),
                                      m_strUserPassword.c_str(), m_strRoomPassword.c_str(), e->wSessionID);
            break;
        case SESSION_EVENT_CREATE_FAILED:
        case SESSION_EVENT_CLOSED: {
            // Items stay; the conference core signs in again.
            const uint32_t error =
                e->dwEvent == SESSION_EVENT_CREATE_FAILED ? WFILE_ERR_NO_SESSION : WFILE_ERR_SESSION_CLOSED;
            // The id is cleared before the listener is told, so a login started from that callback
            // is not undone here afterwards.
            ClearSession();
            // The login callback also reports a lost connection: the last known user id and rights
            // are passed with a non-zero error.
            if (m_pListNotify)
                m_pListNotify->OnLoginResult(m_dwUserID.load(), m_bRight, m_bEnableSaveFile.load(), error);
            break;
        }
        case SESSION_EVENT_DATA:
            m_Processor.ProcessMsg(e->pData, e->dwLength);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- items

FileItem* CFileManager::FindItem(uint32_t itemID) {
    // The caller holds m_ItemLock and keeps it while using the pointer, because StopFile,
    // DeleteFile and Logout destroy items. The other two lookups follow the same rule.
    for (auto& item : m_Items)
        if (item->dwItemID == itemID) return item.get();
    return nullptr;
}

// Several items can share a GUID, such as an upload and a download of one file; the first in the
// list is returned.
FileItem* CFileManager::FindByGuid(GUID const& guid) {
    for (auto& item : m_Items)
        if (item->record.guidFile == guid) return item.get();
    return nullptr;
}

FileItem* CFileManager::FindByTransfer(uint32_t transferID) {
    // Zero marks items whose transfer has not started. Without this test, id 0 would match the
    // first waiting item.
    if (!transferID) return nullptr;
    for (auto& item : m_Items)
        if (item->dwTransferID == transferID) return item.get();
    return nullptr;
}

// Clearing the id detaches the item, so reports from the stopped transfer that are still queued no
// longer find it.
void CFileManager::StopItem(FileItem& item) {
    if (item.dwTransferID && m_pFileMP) m_pFileMP->StopFile(item.dwTransferID);
    item.dwTransferID = 0;
}

// Calls the owner directly, with the item id in place of the transfer id. The methods here do so
// while holding m_ItemLock, so a slow callback delays other threads that need the list.
// Notification records of another kind are skipped silently.
void CFileManager::NotifyItem(FileItem& item, uint32_t code, uint32_t extra) {
    if (item.notify.nNotifyType != WBASE_NOTIFY_TYPE_CALLBACK || !item.notify.pNotifyProc) return;
    item.notify.pNotifyProc(item.notify.dwNotifyMsg, code, item.dwItemID, extra, item.notify.dwUserData);
}

void CFileManager::FailItem(FileItem& item, uint32_t error) {
    // The error is stored before the callback, so GetErrorCode can return it from within. The item
    // itself stays in the list.
    item.dwLocalError = error;
    NotifyItem(item, WFILE_NOTIFY_FAILED, 0);
}

// A false result means that the item has already been failed and its owner told. The callers then
// return true, since the reply itself was dealt with.
bool CFileManager::TakeServer(FileItem& item, uint32_t checkCode, uint16_t serverAppID,
                              char const* serverAddrLink) {
    item.record.CheckCode = checkCode;
    item.record.ServerAppID = serverAppID;
    // Without the transfer server's address nothing can be moved.
    if (!serverAddrLink) {
        FailItem(item, WFILE_ERR_NOT_STARTED);
        return false;
    }
    ZARIVUVE::CopyToField(item.record.ServerAddrLink, sizeof item.record.ServerAddrLink, serverAddrLink);
    return true;
}

void CFileManager::ApplyPendingRequest(FileItem& item) {
    // An index of -1 means that nothing is pending, because 0 is a valid sub-file index.
    if (item.nPendingIndex < 0 || !item.dwTransferID) return;
    m_pFileMP->TransferSubFile(item.dwTransferID, static_cast<uint32_t>(item.nPendingIndex),
                               item.dwPendingRange, item.bPendingLimit);
}

HRESULT CFileManager::AddDir(GUID* folderGuid, GUID const& parentGuid, wchar_t const* name) {
    // A null argument is passed over with S_OK and sends nothing, whereas DeleteFile and MoveFile
    // answer E_POINTER.
    if (!folderGuid || !name) return S_OK;
    const uint16_t session = m_wSessionID.load();
    if (!session) return E_FAIL;
    // Value initialisation zeroes the record, so fields not set below go out empty.
    WFILELISTITEM item{};
    item.guidFile = *folderGuid;
    item.guidParent = parentGuid;
    item.CreatorID = m_dwUserID.load();
    item.ServerAppID = m_wAppID;
    SetField(item.FileDisplayName, name);
    m_Processor.WriteAddDirReq(item, session);
    return S_OK;
}

HRESULT CFileManager::DeleteDir(GUID* folderGuid) {
    if (!folderGuid) return S_OK;
    const uint16_t session = m_wSessionID.load();
    if (!session) return E_FAIL;
    m_Processor.WriteDelDirReq(*folderGuid, session);
    return S_OK;
}

// Drops the local transfers of the file before asking the server to delete it. Their owners get no
// notification from here.
HRESULT CFileManager::DeleteFile(GUID* fileGuid) {
    if (!fileGuid) return E_POINTER;
    const uint16_t session = m_wSessionID.load();
    if (!session) return E_FAIL;
    {
        ZARIVUVE::WAutoLock hold(&m_ItemLock);
        // The loop does not stop at the first match, since several transfers may share the GUID.
        // Erasing returns the next iterator, which is why only the other branch advances.
        for (auto it = m_Items.begin(); it != m_Items.end();) {
            if ((*it)->record.guidFile == *fileGuid) {
                StopItem(**it);
                it = m_Items.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_Processor.WriteDelFileReq(*fileGuid, session);
    return S_OK;
}

HRESULT CFileManager::Rename(GUID* fileGuid, wchar_t const* newName) {
    if (!fileGuid) return E_POINTER;
    const uint16_t session = m_wSessionID.load();
    if (!session) return E_FAIL;
    m_Processor.WriteRenameReq(*fileGuid, newName, session);
    return S_OK;
}

HRESULT CFileManager::MoveFile(GUID* fileGuid, GUID* newParentGuid) {
    if (!fileGuid || !newParentGuid) return E_POINTER;
    const uint16_t session = m_wSessionID.load();
    if (!session) return E_FAIL;
    m_Processor.WriteMoveReq(*fileGuid, *newParentGuid, session);
    return S_OK;
}

HRESULT CFileManager::Refresh() {
    const uint16_t session = m_wSessionID.load();
    if (!session) return E_FAIL;
    m_Processor.WriteRefreshReq(session);
    return S_OK;
}

// Holds the value from the last accepted login. StartSendFile2 refuses to start while it is zero.
int8_t CFileManager::EnableSaveFileInServer() {
    return m_bEnableSaveFile.load();
}

// Sends a file without adding it to the room's list. The return value is the item id for later
// calls, or 0 if nothing was started.
uint32_t CFileManager::StartSendFile(GUID* fileGuid, wchar_t const* path, wchar_t const* mainFileName,
                                     WBASE_NOTIFY* notify) {
    if (!fileGuid || !m_wSessionID.load()) return 0;
    auto item = std::make_unique<FileItem>();
    item->record.guidFile = *fileGuid;
    return StartUpload(std::move(item), path, mainFileName, notify);
}

// Sends a file that is to stay on the server. Once the bytes are there, OnTransferNotify submits
// the record copied here, and the upload counts as finished when the server accepts it.
uint32_t CFileManager::StartSendFile2(WFILELISTITEM* record, wchar_t const* path, wchar_t const* mainFileName,
                                      WBASE_NOTIFY* notify) {
    if (!record || !m_wSessionID.load() || !m_bEnableSaveFile.load()) return 0;
    auto item = std::make_unique<FileItem>();
    item->record = *record;
    item->bSaveInServer = 1;
    item->nSubFileCount = record->SubFileCount;
    return StartUpload(std::move(item), path, mainFileName, notify);
}

// Fills in what the caller left blank in the record. The path needs at least one slash and must
// not name a directory.
bool CFileManager::ReadFileInfo(FileItem& item, std::wstring const& path) {
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos) return false;
    const std::string utf8 = Utf8(path);
    struct stat st {};
    if (stat(utf8.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    const std::wstring leaf = path.substr(slash + 1);
    // The last dot splits the name: "report.v2.pdf" gives the extension "PDF" and the base
    // "report.v2". Without a dot the whole name is the base and the extension stays empty.
    const size_t dot = leaf.rfind(L'.');
    std::wstring base = leaf;
    if (dot != std::wstring::npos) {
        item.strExName = Upper(leaf.substr(dot + 1));
        // Values supplied by the caller win in the record, but strExName is taken from the path,
        // and it decides about compression later.
        if (FieldEmpty(item.record.FileExName)) SetField(item.record.FileExName, item.strExName);
        base = leaf.substr(0, dot);
    }
    if (FieldEmpty(item.record.FileName)) SetField(item.record.FileName, base);
    // The file is examined only if both dimensions are still zero, so a size given by the caller
    // is kept.
    if (static_cast<uint64_t>(st.st_size) <= kPictureSizeLimit && item.record.FileWidth == 0 &&
        item.record.FileHeight == 0) {
        int width = 0, height = 0;
        FileManagerPicture::JpegSize(utf8, width, height);
        // Sizes the record cannot hold are left out.
        if (width > 0 && height > 0 && width <= INT16_MAX && height <= INT16_MAX) {
            item.record.FileWidth = static_cast<int16_t>(width);
            item.record.FileHeight = static_cast<int16_t>(height);
        }
    }
    return true;
}

// Common end of both send methods. It checks the source and reads its details before taking the
// lock, so disk access does not hold up the list. Any refusal returns 0 before an item is added or
// a request is sent.
uint32_t CFileManager::StartUpload(std::unique_ptr<FileItem> item, wchar_t const* path,
                                   wchar_t const* mainFileName, WBASE_NOTIFY* notify) {
    if (!notify || !path || !*path) return 0;
    item->bUpload = 1;
    item->record.CreatorID = m_dwUserID.load();
    item->strPath = path;
    if (mainFileName) item->strMainFileName = mainFileName;
    item->notify = *notify;
    struct stat st {};
    const std::string utf8 = Utf8(item->strPath);
    if (stat(utf8.c_str(), &st) != 0) return 0;
    bool read = false;
    // A regular file has to hold at least one byte. A directory is accepted only together with the
    // name of its main file.
    if (S_ISREG(st.st_mode) && st.st_size >= 1) {
        read = ReadFileInfo(*item, item->strPath);
    } else if (S_ISDIR(st.st_mode) && !item->strMainFileName.empty()) {
        // The details come from the main file: "/a/web" with "index.htm" reads "/a/web/index.htm".
        // strPath still names the directory, and that is what the engine receives.
        std::wstring main = item->strPath;
        if (main.back() != L'/') main += L'/';
        read = ReadFileInfo(*item, main + item->strMainFileName);
    }
    if (!read) return 0;
    // This has to follow ReadFileInfo, which may just have filled in FileName.
    if (FieldEmpty(item->record.FileDisplayName))
        std::copy(std::begin(item->record.FileName), std::end(item->record.FileName),
                  item->record.FileDisplayName);
    item->nPendingIndex = -1;
    item->dwPendingRange = 0;
    item->bPendingLimit = 0;
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    item->dwItemID = m_dwNextItemID++;
    // The values needed for the request are copied now, because the move below leaves item null.
    const uint32_t id = item->dwItemID;
    const GUID guid = item->record.guidFile;
    const uint8_t save = item->bSaveInServer;
    // The item is listed before the request goes out, so the server's reply is sure to find it.
    m_Items.push_back(std::move(item));
    m_Processor.WriteSendFileReq(guid, save, m_wSessionID.load());
    return id;
}

uint32_t CFileManager::StartRecvFile(GUID* fileGuid, uint32_t checkCode, uint16_t serverAppID,
                                     char const* serverAddrLink, wchar_t const* folder,
                                     wchar_t const* fileName, int8_t reuseLocalCopies, WBASE_NOTIFY* notify) {
    const uint16_t session = m_wSessionID.load();
    if (!fileGuid || !serverAddrLink || !folder || !notify || !m_pFileMP || !session) return 0;
    auto item = std::make_unique<FileItem>();
    item->record.guidFile = *fileGuid;
    // For a download, strPath holds the target folder and not a source file.
    item->strPath = folder;
    if (fileName) item->strFileName = fileName;
    item->bReuse = reuseLocalCopies;
    item->notify = *notify;
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    item->dwItemID = m_dwNextItemID++;
    const uint32_t id = item->dwItemID;
    m_Items.push_back(std::move(item));
    // The engine is not started here; OnRecvFileRep does that with the server details from the
    // reply.
    m_Processor.WriteRecvFileReq(*fileGuid, checkCode, serverAppID, serverAddrLink, session);
    return id;
}

HRESULT CFileManager::GetFileSrvInfo(uint32_t itemID, uint32_t* checkCode, uint16_t* serverAppID,
                                     char* serverAddrLink, uint32_t size) {
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    FileItem* item = FindItem(itemID);
    if (!item) return E_FAIL;
    if (checkCode) *checkCode = item->record.CheckCode;
    if (serverAppID) *serverAppID = item->record.ServerAppID;
    const std::string link =
        ZARIVUVE::FieldText(item->record.ServerAddrLink, sizeof item->record.ServerAddrLink);
    // The address is copied only if its terminator fits too: 20 characters need a size of at least
    // 21. A smaller buffer is left untouched.
    if (serverAddrLink && size > link.size())
        std::copy(link.c_str(), link.c_str() + link.size() + 1, serverAddrLink);
    return S_OK;
}

uint32_t CFileManager::GetSubFileCount(uint32_t itemID) {
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    FileItem* item = FindItem(itemID);
    return item && m_pFileMP ? m_pFileMP->GetSubFileCount(item->dwTransferID) : 0;
}

HRESULT CFileManager::GetSubFileInfo(uint32_t itemID, uint32_t index, WSUBFILEITEM* out) {
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    FileItem* item = FindItem(itemID);
    if (!item || !m_pFileMP) return E_FAIL;
    return m_pFileMP->GetSubFileInfo(item->dwTransferID, index, out);
}

HRESULT CFileManager::TransferSubFile(uint32_t itemID, uint32_t index, uint32_t range, int8_t limit) {
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    FileItem* item = FindItem(itemID);
    if (!item) return E_FAIL;
    if (item->dwTransferID) return m_pFileMP->TransferSubFile(item->dwTransferID, index, range, limit);
    // Kept until the transfer starts; a later request replaces it.
    item->nPendingIndex = static_cast<int32_t>(index);
    item->dwPendingRange = range;
    item->bPendingLimit = limit;
    // At this point E_FAIL does not mean that the request is lost: ApplyPendingRequest passes it
    // on when the transfer starts.
    return E_FAIL;
}

// Ends the transfer and forgets the item. Neither its owner nor the server is notified from here.
HRESULT CFileManager::StopFile(uint32_t itemID) {
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    for (auto it = m_Items.begin(); it != m_Items.end(); ++it) {
        if ((*it)->dwItemID != itemID) continue;
        StopItem(**it);
        m_Items.erase(it);
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CFileManager::GetProgress(uint32_t itemID, uint32_t* totalBytes, uint32_t* doneBytes) {
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    FileItem* item = FindItem(itemID);
    // There is no progress to ask for until the server's reply has started the transfer.
    if (!item || !item->dwTransferID) return E_FAIL;
    return m_pFileMP->GetProgress(item->dwTransferID, totalBytes, doneBytes);
}

HRESULT CFileManager::GetFileUrl(uint32_t itemID, wchar_t* buffer, uint32_t size) {
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    FileItem* item = FindItem(itemID);
    if (!item || !item->dwTransferID) return E_FAIL;
    return m_pFileMP->GetFileUrl(item->dwTransferID, buffer, size);
}

uint32_t CFileManager::GetErrorCode(uint32_t itemID) {
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    FileItem* item = FindItem(itemID);
    if (!item) return static_cast<uint32_t>(E_FAIL);
    // An engine error takes precedence. The local one covers failures outside the engine, such as
    // a refused request or a transfer that could not be started; 0 means no error so far.
    if (item->dwTransferID) {
        if (const uint32_t error = m_pFileMP->GetErrorCode(item->dwTransferID)) return error;
    }
    return item->dwLocalError;
}

// ---------------------------------------------------------------- replies

bool CFileManager::OnLoginRep(uint32_t userID, uint16_t result, uint8_t right, int8_t enableSaveFile) {
    if (result == 0) {
        // The values are stored before the listener is called, so an upload started from its
        // callback already sees them.
        m_dwUserID = userID;
        m_bRight = right;
        m_bEnableSaveFile = enableSaveFile;
        if (m_pListNotify) m_pListNotify->OnLoginResult(userID, right, enableSaveFile, 0);
        return true;
    }
    // A refused login leaves the stored user id and rights as they were. The listener gets the
    // translated error, and then the session is closed.
    const uint32_t error = ProtocolErrorToLocalError(result);
    if (m_pListNotify) m_pListNotify->OnLoginResult(userID, right, enableSaveFile, error);
    ClearSession();
    return true;
}

bool CFileManager::OnSendFileRep(GUID const& guid, uint16_t result, uint32_t checkCode, uint16_t serverAppID,
                                 char const* serverAddrLink) {
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    FileItem* item = FindByGuid(guid);
    // Only an upload still waiting for its reply qualifies, so a repeated reply changes nothing
    // and returns false.
    if (!item || !item->bUpload || item->dwTransferID || item->bFinished) return false;
    if (result != 0 && result != kResultAlreadyHeld) {
        FailItem(*item, ProtocolErrorToLocalError(result));
        return true;
    }
    if (!TakeServer(*item, checkCode, serverAppID, serverAddrLink)) return true;
    // Sent before the engine starts, so the owner can fetch the server details with GetFileSrvInfo
    // at once.
    NotifyItem(*item, WFILE_NOTIFY_SRVINFO, 0);
    if (result == kResultAlreadyHeld) {
        // No transfer id is ever set in this case, so this flag is what keeps a second reply from
        // being acted on.
        item->bFinished = 1;
        NotifyItem(*item, WFILE_NOTIFY_FINISHED, 0);
        return true;
    }
    const std::wstring ext = item->strExName;
    // The match is exact, on the upper-case extension: "PDF" is sent compressed, while "JPG" or an
    // empty extension is not.
    const bool compress = std::any_of(std::begin(kCompressedTypes), std::end(kCompressedTypes),
                                      [&](wchar_t const* t) { return ext == t; });
    WBASE_NOTIFY record = TransferRecord();
    GUID fileGuid = item->record.guidFile;
    // The id is stored while m_ItemLock is held. Reports come back through the queue and take the
    // same lock, so none is matched before the id is in place.
    item->dwTransferID = m_pFileMP->StartSendFile(
        &fileGuid, m_dwUserID.load(), checkCode, serverAppID, item->record.ServerAddrLink, compress ? 1 : 0,
        item->strPath.c_str(), item->strMainFileName.empty() ? nullptr : item->strMainFileName.c_str(),
        &record, m_bHasUploadDirectory ? const_cast<wchar_t*>(m_strUploadDirectory.c_str()) : nullptr);
    if (!item->dwTransferID) {
        FailItem(*item, WFILE_ERR_NOT_STARTED);
        return true;
    }
    ApplyPendingRequest(*item);
    return true;
}

bool CFileManager::OnRecvFileRep(GUID const& guid, uint16_t result, uint32_t checkCode, uint16_t serverAppID,
                                 char const* serverAddrLink) {
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    FileItem* item = nullptr;
    // FindByGuid would not do here, as it might return an upload or a download already running.
    // With two waiting downloads of one file, the first reply starts the first and the second
    // reply the next; failed ones are skipped through dwLocalError.
    for (auto& i : m_Items)
        if (i->record.guidFile == guid && !i->bUpload && !i->dwTransferID && !i->bFinished &&
            !i->dwLocalError) {
            item = i.get();
            break;
        }
    if (!item) return false;
    if (result != 0) {
        FailItem(*item, ProtocolErrorToLocalError(result));
        return true;
    }
    if (!TakeServer(*item, checkCode, serverAppID, serverAddrLink)) return true;
    WBASE_NOTIFY record = TransferRecord();
    GUID fileGuid = item->record.guidFile;
    // The engine receives both the caller's target folder and the temporary directory found in
    // Initialize.
    item->dwTransferID = m_pFileMP->StartRecvFile(
        &fileGuid, m_dwUserID.load(), checkCode, serverAppID, item->record.ServerAddrLink,
        item->strPath.c_str(), item->strFileName.empty() ? nullptr : item->strFileName.c_str(), item->bReuse,
        &record, const_cast<wchar_t*>(m_strDownloadDirectory.c_str()));
    if (!item->dwTransferID) {
        FailItem(*item, WFILE_ERR_NOT_STARTED);
        return true;
    }
    ApplyPendingRequest(*item);
    return true;
}

bool CFileManager::OnAddFileRep(GUID const& guid, uint16_t result) {
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    FileItem* item = nullptr;
    // Only uploads meant to stay on the server wait for this answer; it is the step that finishes
    // them.
    for (auto& i : m_Items)
        if (i->record.guidFile == guid && i->bUpload && i->bSaveInServer && !i->bFinished) {
            item = i.get();
            break;
        }
    if (!item) return false;
    if (result == 0) {
        item->bFinished = 1;
        NotifyItem(*item, WFILE_NOTIFY_FINISHED, 0);
    } else {
        FailItem(*item, ProtocolErrorToLocalError(result));
    }
    return true;
}

void CFileManager::OnTransferNotify(uint32_t code, uint32_t transferID, uint32_t extra) {
    ZARIVUVE::WAutoLock hold(&m_ItemLock);
    FileItem* item = FindByTransfer(transferID);
    // The item may have been stopped or deleted while the report was queued, in which case there
    // is nobody to tell.
    if (!item) return;
    // Everything but the end is passed on unchanged, with the item id replacing the engine's
    // transfer id.
    if (code != WFILE_NOTIFY_FINISHED) {
        NotifyItem(*item, code, extra);
        return;
    }
    // Downloads and uploads that are not kept end here. A kept upload still needs its record
    // accepted by the server.
    if (!(item->bUpload && item->bSaveInServer)) {
        item->bFinished = 1;
        NotifyItem(*item, WFILE_NOTIFY_FINISHED, 0);
        return;
    }
    // The bytes are on the server: the record goes into the room's list,
    // and the caller hears the end with the server's answer.
    wchar_t url[256] = {};
    if (SUCCEEDED(m_pFileMP->GetFileUrl(transferID, url, 256))) SetField(item->record.FileUrl, url);
    // A count given with the caller's record wins; only zero falls back to the engine's own count.
    item->record.SubFileCount = item->nSubFileCount
                                    ? item->nSubFileCount
                                    : static_cast<int16_t>(m_pFileMP->GetSubFileCount(transferID));
    // Starts at zero, so the record has a defined size even if the engine cannot supply one.
    uint32_t total = 0;
    m_pFileMP->GetProgress(transferID, &total, nullptr);
    item->record.FileSize = total;
    // bFinished is not set yet, because OnAddFileRep looks for an unfinished upload when the
    // answer comes.
    if (FAILED(m_Processor.WriteAddFileReq(item->record, m_wSessionID.load())))
        FailItem(*item, WFILE_ERR_SERVER);
}

// True only if a listener is set and accepts the entry with a non-negative result. The other list
// callbacks below work the same way.
bool CFileManager::OnAddFile(WFILELISTITEM const& item) {
    return m_pListNotify && m_pListNotify->OnAddFile(&item) >= 0;
}

bool CFileManager::OnDelFile(GUID const& guid) {
    return m_pListNotify && m_pListNotify->OnDelFile(&guid) >= 0;
}

bool CFileManager::OnAddDir(WFILELISTITEM const& item) {
    return m_pListNotify && m_pListNotify->OnAddDir(&item) >= 0;
}

bool CFileManager::OnDelDir(GUID const& guid) {
    return m_pListNotify && m_pListNotify->OnDelDir(&guid) >= 0;
}

bool CFileManager::OnRenameRep(GUID const& guid, wchar_t const* displayName, uint16_t result) {
    return m_pListNotify && m_pListNotify->OnRenameRep(guid, displayName, result) >= 0;
}

bool CFileManager::OnMoveFileRep(GUID const& guid, GUID const& parentGuid, uint16_t result) {
    return m_pListNotify && m_pListNotify->OnMoveFileRep(guid, parentGuid, result) >= 0;
}

// Nothing is left to do, as DeleteFile dropped the local items before it sent the request. The
// listener learns of deletions through OnDelFile.
bool CFileManager::OnDelFileRep(GUID const&, uint16_t) {
    return true;
}

bool CFileManager::OnAddDirRep(GUID const&, uint16_t) {
    return true;
}

bool CFileManager::OnDelDirRep(GUID const&, uint16_t) {
    return true;
}

// ---------------------------------------------------------------- module

FRAMEWORKSDK::CFrameUnknown* CFileManager::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                          int* result) {
    return CPDllNewWithFactory<CFileManager>(outer, factory, result);
}

namespace {

ComponentTemplate g_ComponentTemplates_FileManager2[] = {
    {"FileManager2", &CLSID_FileManager2, nullptr, &CFileManager::CreateInstance},
};

void OpenModuleLogger(IComponentFactory* factory) {
    if (factory) FWInitLogger(factory, L"filemanager", 3, 2);
}

}  // namespace

HRESULT QVDll_FileManager2(ComponentDll* table) {
    // The table and the logger function are template arguments, which is why they are defined at
    // namespace scope and not inside this function.
    return CPDllModule<g_ComponentTemplates_FileManager2, OpenModuleLogger>::Entry(table);
}
