// The transfer engine's interface ("FileMP2", CLSID_FileMP2 / IID_IFileMP2):
// it moves the bytes of one file and its sub-files between this client and
// a file server, one transfer per upload or download, each with a small
// integer id counted from 1. Only the file manager creates and calls it; its
// calls may come on any thread.
//
// A transfer reports through the kind-5 record given to its start: the
// callback gets (the record's message id, a code below, the transfer id, an
// extra value, the record's context) on the thread that raised it, and may
// only queue.
#pragma once

#include <cstdint>

#include "framecore/frameworksdk/ComponentIds.h"
#include "framecore/frameworksdk/FrameUnknown.h"
#include "framecore/zarivuve/WNotify.h"

// Codes of the transfer's (and the file manager's item) notifications.
constexpr uint32_t WFILE_NOTIFY_FAILED = 4097;    // GetErrorCode tells why
constexpr uint32_t WFILE_NOTIFY_FINISHED = 4098;  // every sub-file is done
constexpr uint32_t WFILE_NOTIFY_SUBFILE = 4099;   // extra: the finished sub-file's index
constexpr uint32_t WFILE_NOTIFY_FILEURL = 4100;   // GetFileUrl answers the server's name
constexpr uint32_t WFILE_NOTIFY_PROGRESS = 4101;  // about once a second while running
constexpr uint32_t WFILE_NOTIFY_SRVINFO = 4112;   // file manager only: the server took the upload

// One sub-file of a transfer as callers see it. Wide texts are UTF-32.
struct WSUBFILEITEM {
    wchar_t wszFilePath[256];  // the transfer's folder followed by the sub-file's name
    uint32_t dwFileSize;
    uint32_t dwTransferedSize;
    uint8_t bMainFile;
};

class IFileMP2 : public IUnknown {
public:
    // Takes ISessionManager from `sessionManager` and the memory allocator
    // from the component factory. E_POINTER for null.
    virtual HRESULT Initialize(IUnknown* sessionManager) = 0;
    // Starts an upload of `path` (a file, or a folder with `mainFileName`
    // naming its main file); `compress` sends every sub-file gzip-compressed.
    // `directory` (may be null) is where compressed copies are made. The
    // transfer id, 0 when it could not start.
    virtual uint32_t StartSendFile(GUID* fileGuid, uint32_t userID, uint32_t checkCode, uint16_t serverAppID,
                                   char const* serverAddrLink, uint8_t compress, wchar_t const* path,
                                   wchar_t const* mainFileName, WBASE_NOTIFY* notify, wchar_t* directory) = 0;
    // Starts a download into `folder`; a single sub-file is stored as
    // `fileName` when one is given; with `reuseLocalCopies` complete local
    // copies are not fetched again.
    virtual uint32_t StartRecvFile(GUID* fileGuid, uint32_t userID, uint32_t checkCode, uint16_t serverAppID,
                                   char const* serverAddrLink, wchar_t const* folder, wchar_t const* fileName,
                                   int8_t reuseLocalCopies, WBASE_NOTIFY* notify, wchar_t* directory) = 0;
    // 0 for an unknown id.
    virtual uint32_t GetSubFileCount(uint32_t id) = 0;
    // E_FAIL for an unknown id; E_POINTER for null; E_INVALIDARG for an
    // index past the count.
    virtual HRESULT GetSubFileInfo(uint32_t id, uint32_t index, WSUBFILEITEM* out) = 0;
    // Serve sub-file `index` next, then its neighbours up to `range` away;
    // with `limit` only that window until the next request. E_FAIL for an
    // unknown id.
    virtual HRESULT TransferSubFile(uint32_t id, uint32_t index, uint32_t range, int8_t limit) = 0;
    // Stops and deletes the transfer; S_OK also for an unknown id. No
    // notification of it follows.
    virtual HRESULT StopFile(uint32_t id) = 0;
    // E_FAIL for an unknown id.
    virtual HRESULT GetProgress(uint32_t id, uint32_t* totalBytes, uint32_t* doneBytes) = 0;
    // E_FAIL for an unknown id; E_OUTOFMEMORY for a null or short buffer
    // (`size` characters with the terminator).
    virtual HRESULT GetFileUrl(uint32_t id, wchar_t* buffer, uint32_t size) = 0;
    // The transfer's local error (0 none, and for an unknown id).
    virtual uint32_t GetErrorCode(uint32_t id) = 0;

protected:
    ~IFileMP2() = default;
};
