// The file-server command protocol: the XML commands this client sends to
// the room's file server (8700 to 8713) and the replies it reads (8800 to
// 8813), on one reliable session, packed by CXmlMsgIOPack (compression on).
//
// The writers run on any thread (the packer's lock serialises them);
// ProcessMsg runs on the main thread and turns one received payload into at
// most one call of the reader per record it holds. A reply that does not
// unpack or parse, has an unexpected id, or lacks a required Guid is
// dropped without a call.
#pragma once

#include <cstdint>

#include "FileManager/IFileManager.h"
#include "framecore/xmlprotocolparser/SessionManagerSink.h"
#include "framecore/xmlprotocolparser/XmlMsgIOPack.h"
#include "framecore/zarivuve/WGuid.h"

class ISessionManager2;
class TiXmlElement;

namespace FileMgrCmd {
// Client to server.
constexpr uint16_t kLogin = 8700;
constexpr uint16_t kLogout = 8701;
constexpr uint16_t kSendFile = 8702;
constexpr uint16_t kAddFile = 8703;
constexpr uint16_t kRefresh = 8704;
constexpr uint16_t kDelFile = 8705;
constexpr uint16_t kAddDir = 8707;
constexpr uint16_t kDelDir = 8709;
constexpr uint16_t kRename = 8711;
constexpr uint16_t kMove = 8712;
constexpr uint16_t kRecvFile = 8713;
// Server to client.
constexpr uint16_t kLoginRep = 8800;
constexpr uint16_t kLogoutRep = 8801;  // never read
constexpr uint16_t kSendFileRep = 8802;
constexpr uint16_t kAddFileRep = 8803;
constexpr uint16_t kFileList = 8804;
constexpr uint16_t kDelFileRep = 8805;
constexpr uint16_t kFileRemoved = 8806;
constexpr uint16_t kAddDirRep = 8807;
constexpr uint16_t kDirList = 8808;
constexpr uint16_t kDelDirRep = 8809;
constexpr uint16_t kDirRemoved = 8810;
constexpr uint16_t kRenameRep = 8811;
constexpr uint16_t kMoveRep = 8812;
constexpr uint16_t kRecvFileRep = 8813;
// A reply without Result reads as -1.
constexpr uint16_t kNoResult = 65535;
}  // namespace FileMgrCmd

// The replies, one operation each; results are passed back by ProcessMsg
// and otherwise not read.
class IFileMgrMsgReader {
public:
    virtual bool OnLoginRep(uint32_t userID, uint16_t result, uint8_t right, int8_t enableSaveFile) = 0;
    // `serverAddrLink` is null when the reply has none.
    virtual bool OnSendFileRep(GUID const& guid, uint16_t result, uint32_t checkCode, uint16_t serverAppID,
                               char const* serverAddrLink) = 0;
    virtual bool OnAddFileRep(GUID const& guid, uint16_t result) = 0;
    virtual bool OnAddFile(WFILELISTITEM const& item) = 0;
    virtual bool OnDelFileRep(GUID const& guid, uint16_t result) = 0;
    virtual bool OnDelFile(GUID const& guid) = 0;
    virtual bool OnAddDir(WFILELISTITEM const& item) = 0;
    virtual bool OnDelDir(GUID const& guid) = 0;
    virtual bool OnAddDirRep(GUID const& guid, uint16_t result) = 0;
    virtual bool OnDelDirRep(GUID const& guid, uint16_t result) = 0;
    virtual bool OnRenameRep(GUID const& guid, wchar_t const* displayName, uint16_t result) = 0;
    virtual bool OnMoveFileRep(GUID const& guid, GUID const& parentGuid, uint16_t result) = 0;
    virtual bool OnRecvFileRep(GUID const& guid, uint16_t result, uint32_t checkCode, uint16_t serverAppID,
                               char const* serverAddrLink) = 0;

protected:
    ~IFileMgrMsgReader() = default;
};

class CFileMgrMsgProcessor {
public:
    CFileMgrMsgProcessor();
    virtual ~CFileMgrMsgProcessor();
    CFileMgrMsgProcessor(const CFileMgrMsgProcessor&) = delete;
    CFileMgrMsgProcessor& operator=(const CFileMgrMsgProcessor&) = delete;

    // False for a null argument or when the packer cannot be set up.
    bool Init(ISessionManager2* sessionManager, IFileMgrMsgReader* reader);
    // Frees the packer's buffers; the writers send nothing until Init.
    void Release();

    // Each returns the packer's result: the session's for a packed command,
    // E_FAIL when nothing was sent (not initialised, or too long).
    HRESULT WriteLoginReq(char const* roomNodeID, uint32_t roomID, uint8_t loginNameType,
                          char const* userNodeID, wchar_t const* userName, char const* userPassword,
                          char const* roomPassword, uint16_t session);
    HRESULT WriteLogoutReq(uint16_t session);
    HRESULT WriteSendFileReq(GUID const& guid, uint8_t saveInServer, uint16_t session);
    HRESULT WriteAddFileReq(WFILELISTITEM const& item, uint16_t session);
    HRESULT WriteRefreshReq(uint16_t session);
    HRESULT WriteDelFileReq(GUID const& guid, uint16_t session);
    HRESULT WriteAddDirReq(WFILELISTITEM const& item, uint16_t session);
    HRESULT WriteDelDirReq(GUID const& guid, uint16_t session);
    HRESULT WriteRenameReq(GUID const& guid, wchar_t const* displayName, uint16_t session);
    HRESULT WriteMoveReq(GUID const& guid, GUID const& parentGuid, uint16_t session);
    HRESULT WriteRecvFileReq(GUID const& guid, uint32_t checkCode, uint16_t serverAppID,
                             char const* serverAddrLink, uint16_t session);

    // One received payload; the reader's result, false when nothing was
    // delivered.
    bool ProcessMsg(uint8_t const* data, uint32_t length);

private:
    HRESULT Output(TiXmlElement& cmd, uint16_t session);
    bool ReadList(TiXmlElement& cmd, char const* name, bool folders);

    ISessionManager2* m_pSessionManager = nullptr;
    IFileMgrMsgReader* m_pReader = nullptr;
    CSessionManagerSink m_Sink;
    CXmlMsgIOPack m_Pack;
    bool m_bReady = false;
};
