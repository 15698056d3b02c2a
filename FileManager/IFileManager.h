// The file-server client's interface ("FileManager2", CLSID_FileManager2 /
// IID_IFileManager), the record of one entry of the room's shared file list
// and the receiver of the list's events.
//
// The conference core creates the component once a room is entered, signs
// it in to the room's file server and keeps the shared list from the events
// it delivers through IFileListNotify. The whiteboard and the core bridge
// upload and download through it: each upload or download is an item with a
// small integer id counted from 1; operations that start an item return its
// id, 0 for every failure. Its operations may be called on any thread; the
// file server's replies, the sessions' events and the transfers'
// notifications are handled on the main thread.
//
// Item notifications reach the kind-5 record given to the start operation:
// (the record's message id, code, item id, extra, the record's context),
// with the codes of FileMP/IFileMP2.h (4112 from this component only). The
// callback runs under the component's item lock: it may call the component
// on its own thread, but must not wait for another thread that does.
//
// Wide texts are UTF-32 (4-byte wchar_t).
#pragma once

#include <cstdint>

#include "FileMP/FileErrors.h"
#include "FileMP/IFileMP2.h"
#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WGuid.h"
#include "framecore/zarivuve/WNotify.h"

struct WFILELISTITEM {
    GUID guidFile;    // the file's or folder's id (chosen by the client that creates it)
    GUID guidParent;  // the folder that holds it
    wchar_t FileDisplayName[64];
    wchar_t FileName[64];    // on the uploader's side, without the extension
    wchar_t FileExName[16];  // upper case, without the dot
    uint32_t FileSize;       // bytes of the uploaded data (compressed sizes where compressed)
    uint32_t CheckCode;      // what the file server assigned to the upload
    uint32_t CreatorID;      // the uploader's file-server user id
    int16_t FileType;        // 0 for folders the client creates
    int16_t FileWidth;       // JPEG uploads: the picture's size; else 0
    int16_t FileHeight;
    int16_t SubFileCount;
    wchar_t FileUrl[256];  // the transfer's name for the file
    uint16_t ServerAppID;  // the file server that holds the bytes
    char ServerAddrLink[512];
};

// The local error numbers of an item (GetErrorCode, notification 4097) are
// the shared list of FileMP/FileErrors.h; a running transfer answers its own
// while it exists.

// What the conference core implements. Called on the main thread, each only
// while a receiver is set (between Login and Logout).
class IFileListNotify {
public:
    virtual int OnAddFile(WFILELISTITEM const* item) = 0;
    virtual int OnDelFile(GUID const* file) = 0;
    virtual int OnAddDir(WFILELISTITEM const* item) = 0;
    virtual int OnDelDir(GUID const* dir) = 0;
    virtual int OnRenameRep(GUID const& file, wchar_t const* name, uint16_t result) = 0;
    virtual int OnMoveFileRep(GUID const& file, GUID const& newParent, uint16_t result) = 0;
    // localError 0: signed in; 2 the session was not created, 3 it closed,
    // else the mapped number of the refused login.
    virtual int OnLoginResult(uint32_t fileServerUserID, uint8_t right, int8_t enableSaveFile,
                              uint32_t localError) = 0;
    virtual ~IFileListNotify() = default;
};

class IFileManager : public IUnknown {
public:
    // E_POINTER for a null session manager. Keeps a copy of the upload
    // directory when one is given; the third argument is not used. Creates
    // the transfer engine.
    virtual HRESULT Initialize(IUnknown* sessionManager, wchar_t* uploadDirectory, wchar_t* reserved) = 0;
    // Opens the file server's session; the sign-in's outcome comes as
    // OnLoginResult. E_UNEXPECTED before Initialize, E_POINTER for a null
    // link, room node, user node or user name, E_FAIL when no session can be
    // asked for.
    virtual HRESULT Login(uint16_t appID, char const* serverAddrLink, char const* roomNodeID, uint32_t roomID,
                          uint8_t loginNameType, char const* userNodeID, wchar_t const* userName,
                          char const* userPassword, char const* roomPassword, IFileListNotify* notify) = 0;
    // Stops and frees every item (without notifications) and closes the
    // session. Safe when not signed in.
    virtual HRESULT Logout() = 0;

    // The list commands: E_FAIL without a session.
    virtual HRESULT AddDir(GUID* folderGuid, GUID const& parentGuid, wchar_t const* name) = 0;
    virtual HRESULT DeleteDir(GUID* folderGuid) = 0;
    // Also stops and frees an item of that file.
    virtual HRESULT DeleteFile(GUID* fileGuid) = 0;
    virtual HRESULT Rename(GUID* fileGuid, wchar_t const* newName) = 0;
    virtual HRESULT MoveFile(GUID* fileGuid, GUID* newParentGuid) = 0;

    // An upload kept out of the room's list.
    virtual uint32_t StartSendFile(GUID* fileGuid, wchar_t const* path, wchar_t const* mainFileName,
                                   WBASE_NOTIFY* notify) = 0;
    // An upload registered in the room's list (AddFile) once its bytes are
    // on the server; 0 while the server does not allow saving.
    virtual uint32_t StartSendFile2(WFILELISTITEM* record, wchar_t const* path, wchar_t const* mainFileName,
                                    WBASE_NOTIFY* notify) = 0;
    // What the server answered for an upload; the address link is copied
    // only when `size` exceeds its length. E_FAIL for an unknown item.
    virtual HRESULT GetFileSrvInfo(uint32_t itemID, uint32_t* checkCode, uint16_t* serverAppID,
                                   char* serverAddrLink, uint32_t size) = 0;
    // A download into `folder`; `fileName` (may be null) names a single
    // sub-file; with `reuseLocalCopies` complete local copies are kept.
    virtual uint32_t StartRecvFile(GUID* fileGuid, uint32_t checkCode, uint16_t serverAppID,
                                   char const* serverAddrLink, wchar_t const* folder, wchar_t const* fileName,
                                   int8_t reuseLocalCopies, WBASE_NOTIFY* notify) = 0;
    virtual uint32_t GetSubFileCount(uint32_t itemID) = 0;
    virtual HRESULT GetSubFileInfo(uint32_t itemID, uint32_t index, WSUBFILEITEM* out) = 0;
    // Before the transfer exists the request is kept and E_FAIL returned; it
    // takes effect when the transfer starts.
    virtual HRESULT TransferSubFile(uint32_t itemID, uint32_t index, uint32_t range, int8_t limit) = 0;
    virtual HRESULT StopFile(uint32_t itemID) = 0;
    virtual HRESULT GetProgress(uint32_t itemID, uint32_t* totalBytes, uint32_t* doneBytes) = 0;
    virtual HRESULT GetFileUrl(uint32_t itemID, wchar_t* buffer, uint32_t size) = 0;
    // The local error of the item (its transfer's while it has one that
    // failed); E_FAIL (as a number) for an unknown item.
    virtual uint32_t GetErrorCode(uint32_t itemID) = 0;
    // EnableSaveFile of the last successful sign-in.
    virtual int8_t EnableSaveFileInServer() = 0;
    // Asks the server for the whole list again.
    virtual HRESULT Refresh() = 0;

protected:
    ~IFileManager() = default;
};
