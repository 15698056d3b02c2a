// FileManagerAdaptor: the windows' way to the room's file-server client:
// folders and files of the room's shared list (add, delete, rename, move),
// uploads and downloads with their sub-files, progress and errors. Transfer
// notifications reach the adaptor's target on the main thread, the hop
// waiting until the action ran (inline when the file manager calls on the
// main thread, as it does).
//
// The adaptor borrows the data container's file manager: create() answers
// null outside a room, and once the container no longer holds the manager
// it was made over, every message answers 0 and calls nothing.
//
// GUIDs arrive as text of eleven comma-separated hexadecimal numbers
// (Data1, Data2, Data3, the eight bytes of Data4; each read as strtoul with
// base 16 reads it, keeping the field's low bits). A text of fewer fields is
// refused: the message answers E_INVALIDARG (a transfer start 0) and calls
// nothing. Item ids, indexes and sizes are cut to 32 bits, application ids
// to 16. Texts go to the manager whole, as wide text.
//
// One target and action per adaptor, replaced by each transfer start; the
// notification record carries a number of the adaptor, never its address,
// so a notification after the adaptor went is dropped. The adaptor's owner
// keeps it while its transfers run.
//
// Main thread only, except the notification callback.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Adaptor/MeetingCoreAdaptor/BridgeTypes.h"
#include "Adaptor/MeetingCoreAdaptor/ComponentBridge.h"
#include "FileMP/FileErrors.h"

class CConfDataContainer;
class IFileManager;
struct WFILELISTITEM;
struct WSUBFILEITEM;
struct _GUID;

// A file or folder record as the windows fill it (WFILELISTITEM); the two
// GUIDs in their comma text form.
class WFILELISTITEMObj {
public:
    std::string guidFile;
    std::string guidParent;
    std::string fileDisplayName;
    std::string fileName;
    std::string fileExName;
    int64_t fileSize = 0;
    int64_t checkCode = 0;
    int64_t creatorID = 0;
    int32_t fileType = 0;
    int32_t fileWidth = 0;
    int32_t fileHeight = 0;
    int32_t subFileCount = 0;
    std::string fileUrl;
    int32_t fileServerAppID = 0;
    std::string fileServerAddrLink;
};

// One sub-file of a transfer (WSUBFILEITEM).
class WSUBFILEITEMObj {
public:
    std::string wszFilePath;
    uint32_t dwFileSize = 0;
    uint32_t dwTransferedSize = 0;
    BOOL bMainFile = 0;
};

// What a transfer notification carries to the target's action: 200, the
// event (4112 the server took an upload, 4098 finished, 4097 failed, and
// the file manager's others), the item id and the local error.
using FileNotifyArray = std::array<uint64_t, 4>;
using FileAction = bridge::TargetAction<FileNotifyArray>;

// The GUID of its comma text form; false (and a zero GUID) for fewer than
// eleven fields. Fields after the eleventh are ignored.
bool stringToGuid2(const std::string& text, _GUID& guid);
// The record, zeroed first, filled from the mirror: wide and byte fields
// cut at a character so that they end with a NUL, numbers at their low
// bits. False, with the record zeroed, when a GUID text is malformed or the
// mirror is nil.
bool WFILELISTITEM_OC2CPP(const std::shared_ptr<WFILELISTITEMObj>& mirror, WFILELISTITEM& record);
// The record, zeroed first, filled from the sub-file object (nil: zeroed).
void WSUBFILEITEM_OC2CPP(const std::shared_ptr<WSUBFILEITEMObj>& subFile, WSUBFILEITEM& record);

class FileManagerAdaptor {
public:
    // init: over the container's file manager; null without one.
    static std::shared_ptr<FileManagerAdaptor> create(CConfDataContainer* container = nullptr);
    // Takes its context back: later notifications are dropped, a waiting
    // one is released.
    ~FileManagerAdaptor();
    FileManagerAdaptor(const FileManagerAdaptor&) = delete;
    FileManagerAdaptor& operator=(const FileManagerAdaptor&) = delete;

    // The borrowed manager while the container still holds it; else null.
    IFileManager* pFileManager() const;

    int32_t AddDir(const std::string& guid, const std::string& GuidParent, const std::string& DisplayName);
    int32_t DeleteDir(const std::string& guid);
    int32_t DeleteFile(const std::string& guid);
    int32_t Rename(const std::string& guid, const std::string& DiplayName);
    int32_t MoveFile(const std::string& guid, const std::string& GuidParent);
    // Upload of a file kept out of the room's list; its item id, 0 when
    // refused.
    uint32_t StartSendFile(const std::string& guid, const std::string& FilePath,
                           const std::string& MainFileName, const std::weak_ptr<void>& Delegate,
                           FileAction Action);
    // Upload registered in the room's list; 0 while the server keeps no
    // files.
    uint32_t StartSendFile2(const std::shared_ptr<WFILELISTITEMObj>& item, const std::string& FilePath,
                            const std::string& MainFileName, const std::weak_ptr<void>& Delegate,
                            FileAction Action);
    // The finished upload's server data: the manager gets a buffer of at
    // most 256 bytes; the address is set into the string (empty when the
    // manager copied nothing).
    int32_t GetFileSrvInfo(int64_t itemID, int64_t* CheckCode, int32_t* ApplicationID,
                           std::string& ServerAddrLink, int64_t size);
    uint32_t StartRecvFile(const std::string& guid, int64_t CheckCode, int32_t ApplicationID,
                           const std::string& ServerAddrLink, const std::string& FilePath,
                           const std::string& FileName, BOOL Append, const std::weak_ptr<void>& Delegate,
                           FileAction Action);
    int64_t GetSubFileCount(int64_t itemID);
    // The sub-file's details come back into the object.
    int64_t GetSubFileInfo(int64_t itemID, int64_t FileIndex,
                           const std::shared_ptr<WSUBFILEITEMObj>& SubFile);
    int64_t TransferSubFile(int64_t itemID, int64_t FileIndex, int64_t Range, BOOL LimitRange);
    int64_t StopFile(int64_t itemID);
    // Values and the code widened without sign.
    int64_t GetProgress(int64_t itemID, int64_t* TotalBytes, int64_t* TransferedBytes);
    // The manager writes into a buffer of `Size` wide characters (at least
    // one); the text is set into the string.
    int64_t GetFileUrl(int64_t itemID, std::string& FileUrl, int64_t Size);
    // One of the shared local error numbers (WFILE_ERR_*).
    int64_t GetErrorCode(int64_t itemID);
    BOOL EnableSaveFileInServer();
    int64_t Refresh();

    // The record's callback (OnFileManagerMsgCallback): message 200 only.
    static int8_t OnFileManagerMsgCallback(uint32_t msgID, uint64_t wParam, int64_t lParam, uint32_t reserved,
                                           uint64_t context);

private:
    FileManagerAdaptor(CConfDataContainer* container, IFileManager* manager);
    void setTargetAction(const std::weak_ptr<void>& target, FileAction action);

    CConfDataContainer* m_pContainer;
    IFileManager* m_pFileManager;
    std::shared_ptr<bridge::NotifyHop<FileNotifyArray>> m_pHop;
};
