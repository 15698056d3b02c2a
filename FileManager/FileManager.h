// The file-server client component "FileManager2" (CFileManager): signs in
// to the room's file server on one reliable session, passes the room's file
// list events to the conference core, and runs uploads and downloads as
// items whose bytes the transfer engine "FileMP2" moves.
//
// Threads: the callers' (any thread) run item operations and write list
// commands; the component's worker thread only moves session and transfer
// notifications to the main thread, where every reply, session event and
// transfer notification is handled. The item lock (recursive) guards the
// items; it is held while a caller's notification callback runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "FileMP/IFileMP2.h"
#include "FileManager/FileMgrMsgProcessor.h"
#include "FileManager/IFileManager.h"
#include "MsgHandlerBase/MsgHandler.h"
#include "framecore/frameworksdk/ComponentDll.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WElementAllocator.h"
#include "framecore/zarivuve/WLock.h"
#include "framecore/zarivuve/WMsgQueue.h"
#include "framecore/zarivuve/WThread.h"

class CFileManager;
class EventSinkCppToOcWarp;
class ISessionManager2;
struct SESSION_EVENT;

// One queued notification of the worker thread.
struct CMsgNode {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    uint32_t extra = 0;
    CFileManager* pOwner = nullptr;
};

// One upload or download.
struct FileItem {
    uint32_t dwItemID = 0;
    uint32_t dwTransferID = 0;  // 0 until the transfer exists
    uint8_t bUpload = 0;
    uint8_t bFinished = 0;
    uint32_t dwLocalError = 0;
    uint8_t bSaveInServer = 0;  // StartSendFile2: registered with AddFile
    std::wstring strExName;     // upper case: decides compression
    WFILELISTITEM record{};
    WBASE_NOTIFY notify{};
    std::wstring strPath;  // upload: what to send; download: where to
    std::wstring strMainFileName;
    int16_t nSubFileCount = 0;  // to report; 0 = ask the transfer
    int8_t bReuse = 0;
    std::wstring strFileName;  // download: the local name (may be empty)
    int32_t nPendingIndex = -1;
    uint32_t dwPendingRange = 0;
    int8_t bPendingLimit = 0;
};

class CFileManager : public IFileManager,
                     public IFileMgrMsgReader,
                     public FRAMEWORKSDK::CFrameUnknown,
                     public ZARIVUVE::WThread,
                     public MsgHandler {
public:
    static constexpr uint32_t kQueueCapacity = 1000;
    // Message ids of the two notification records.
    static constexpr uint32_t kSessionMsg = 200;
    static constexpr uint32_t kTransferMsg = 201;

    CFileManager(IUnknown* outer, IComponentFactory* factory);
    ~CFileManager() override;

    FRAME_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(GUID const& iid, void** out) override;

    HRESULT Initialize(IUnknown* sessionManager, wchar_t* uploadDirectory, wchar_t* reserved) override;
    HRESULT Login(uint16_t appID, char const* serverAddrLink, char const* roomNodeID, uint32_t roomID,
                  uint8_t loginNameType, char const* userNodeID, wchar_t const* userName,
                  char const* userPassword, char const* roomPassword, IFileListNotify* notify) override;
    HRESULT Logout() override;
    HRESULT AddDir(GUID* folderGuid, GUID const& parentGuid, wchar_t const* name) override;
    HRESULT DeleteDir(GUID* folderGuid) override;
    HRESULT DeleteFile(GUID* fileGuid) override;
    HRESULT Rename(GUID* fileGuid, wchar_t const* newName) override;
    HRESULT MoveFile(GUID* fileGuid, GUID* newParentGuid) override;
    uint32_t StartSendFile(GUID* fileGuid, wchar_t const* path, wchar_t const* mainFileName,
                           WBASE_NOTIFY* notify) override;
    uint32_t StartSendFile2(WFILELISTITEM* record, wchar_t const* path, wchar_t const* mainFileName,
                            WBASE_NOTIFY* notify) override;
    HRESULT GetFileSrvInfo(uint32_t itemID, uint32_t* checkCode, uint16_t* serverAppID, char* serverAddrLink,
                           uint32_t size) override;
    uint32_t StartRecvFile(GUID* fileGuid, uint32_t checkCode, uint16_t serverAppID,
                           char const* serverAddrLink, wchar_t const* folder, wchar_t const* fileName,
                           int8_t reuseLocalCopies, WBASE_NOTIFY* notify) override;
    uint32_t GetSubFileCount(uint32_t itemID) override;
    HRESULT GetSubFileInfo(uint32_t itemID, uint32_t index, WSUBFILEITEM* out) override;
    HRESULT TransferSubFile(uint32_t itemID, uint32_t index, uint32_t range, int8_t limit) override;
    HRESULT StopFile(uint32_t itemID) override;
    HRESULT GetProgress(uint32_t itemID, uint32_t* totalBytes, uint32_t* doneBytes) override;
    HRESULT GetFileUrl(uint32_t itemID, wchar_t* buffer, uint32_t size) override;
    uint32_t GetErrorCode(uint32_t itemID) override;
    int8_t EnableSaveFileInServer() override;
    HRESULT Refresh() override;

    // IFileMgrMsgReader, on the main thread.
    bool OnLoginRep(uint32_t userID, uint16_t result, uint8_t right, int8_t enableSaveFile) override;
    bool OnSendFileRep(GUID const& guid, uint16_t result, uint32_t checkCode, uint16_t serverAppID,
                       char const* serverAddrLink) override;
    bool OnAddFileRep(GUID const& guid, uint16_t result) override;
    bool OnAddFile(WFILELISTITEM const& item) override;
    bool OnDelFileRep(GUID const& guid, uint16_t result) override;
    bool OnDelFile(GUID const& guid) override;
    bool OnAddDir(WFILELISTITEM const& item) override;
    bool OnDelDir(GUID const& guid) override;
    bool OnAddDirRep(GUID const& guid, uint16_t result) override;
    bool OnDelDirRep(GUID const& guid, uint16_t result) override;
    bool OnRenameRep(GUID const& guid, wchar_t const* displayName, uint16_t result) override;
    bool OnMoveFileRep(GUID const& guid, GUID const& parentGuid, uint16_t result) override;
    bool OnRecvFileRep(GUID const& guid, uint16_t result, uint32_t checkCode, uint16_t serverAppID,
                       char const* serverAddrLink) override;

    bool handleMsg(void* msg) override;
    uint32_t ThreadProcEx() override;

    // The callback of the session's record (200) and the transfers' (201);
    // other ids are ignored. Any thread; it only queues.
    static int8_t SessionNotify(uint32_t msgId, uint64_t first, int64_t second, uint32_t extra,
                                uint64_t context);
    // File-server results to local error numbers.
    static uint32_t ProtocolErrorToLocalError(uint16_t result);
    // Without a factory: E_FAIL and no object.
    static FRAMEWORKSDK::CFrameUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                       int* result);

private:
    uint32_t StartUpload(std::unique_ptr<FileItem> item, wchar_t const* path, wchar_t const* mainFileName,
                         WBASE_NOTIFY* notify);
    bool ReadFileInfo(FileItem& item, std::wstring const& path);
    FileItem* FindItem(uint32_t itemID);
    FileItem* FindByGuid(GUID const& guid);
    FileItem* FindByTransfer(uint32_t transferID);
    void StopItem(FileItem& item);
    void NotifyItem(FileItem& item, uint32_t code, uint32_t extra);
    void FailItem(FileItem& item, uint32_t error);
    // Keeps the server's answer in the item's record; false (the item
    // failed) without an address link.
    bool TakeServer(FileItem& item, uint32_t checkCode, uint16_t serverAppID, char const* serverAddrLink);
    void ApplyPendingRequest(FileItem& item);
    void OnSessionEvent(SESSION_EVENT* event);
    void OnTransferNotify(uint32_t code, uint32_t transferID, uint32_t extra);
    WBASE_NOTIFY TransferRecord();
    void ClearSession();

    ISessionManager2* m_pSessionManager = nullptr;
    IFileMP2* m_pFileMP = nullptr;
    IFileListNotify* m_pListNotify = nullptr;
    CFileMgrMsgProcessor m_Processor;
    uint32_t m_dwNextItemID = 1;
    std::atomic<uint16_t> m_wSessionID{0};
    std::atomic<int8_t> m_bEnableSaveFile{0};
    std::string m_strRoomNodeID;
    uint32_t m_dwRoomID = 0;
    std::atomic<uint32_t> m_dwUserID{0};
    uint8_t m_bRight = 0;
    uint8_t m_bLoginNameType = 0;
    uint16_t m_wAppID = 0;
    std::string m_strAddrLink;
    std::string m_strUserNodeID;
    std::wstring m_strUserName;
    std::string m_strUserPassword;
    std::string m_strRoomPassword;
    std::wstring m_strUploadDirectory;
    bool m_bHasUploadDirectory = false;
    std::wstring m_strDownloadDirectory;
    ZARIVUVE::WElementAllocator<CMsgNode> m_NodePool;
    ZARIVUVE::WMsgQueue<CMsgNode> m_Queue;
    ZARIVUVE::WLock m_ItemLock;
    std::list<std::unique_ptr<FileItem>> m_Items;
    EventSinkCppToOcWarp* m_pBridge = nullptr;
};

// The module entry of the file manager.
HRESULT QVDll_FileManager2(ComponentDll* table);
