// The record of one entry of the room's shared file list and the file
// manager's notification interface for file-list events, as the conference
// core implements it. Wide texts are UTF-32 (4-byte wchar_t).
#pragma once

#include <cstdint>

#include "framecore/zarivuve/WGuid.h"

struct WFILELISTITEM {
    GUID guidFile;    // the file's or folder's id
    GUID guidParent;  // the folder that holds it
    wchar_t FileDisplayName[64];
    wchar_t FileName[64];
    wchar_t FileExName[16];  // upper case, without the dot
    uint32_t FileSize;
    uint32_t CheckCode;
    uint32_t CreatorID;
    int16_t FileType;  // 0 for folders the client creates
    int16_t FileWidth;
    int16_t FileHeight;
    int16_t SubFileCount;
    wchar_t FileUrl[256];
    uint16_t ServerAppID;
    char ServerAddrLink[512];
};

// Called by the file manager on its own thread or on the main thread; see
// each implementation for which it expects.
class IFileListNotify {
public:
    virtual int OnAddFile(WFILELISTITEM const* item) = 0;
    virtual int OnDelFile(GUID const* file) = 0;
    virtual int OnAddDir(WFILELISTITEM const* item) = 0;
    virtual int OnDelDir(GUID const* dir) = 0;
    virtual int OnRenameRep(GUID const& file, wchar_t const* name, uint16_t result) = 0;
    virtual int OnMoveFileRep(GUID const& file, GUID const& newParent, uint16_t result) = 0;
    virtual int OnLoginResult(uint32_t fileServerUserID, uint8_t right, int8_t enableSaveFile,
                              uint32_t localError) = 0;
    virtual ~IFileListNotify() = default;
};
