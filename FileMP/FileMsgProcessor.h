// The transfer wire protocol: the messages a transfer sends to the file
// server on its control session and its channel sessions, and the reading of
// what the server sends. Every message is one session payload: a u16 id
// first, little-endian integers, GUIDs in memory order (Data1, Data2, Data3
// little-endian, then Data4's 8 bytes), names as a u16 length counting the
// terminator followed by that many bytes of UTF-8.
//
// Reading is in two steps: DecodeFileMsg takes exactly one payload and
// either refuses it or yields its fields; ProcessMsg hands a decoded message
// to the reader it needs. Writers may run on any thread; SendLoginReq,
// SendReq and FileData are built in one process-wide buffer under its lock.
#pragma once

#include <cstdint>
#include <string>

#include "FileMP/FileMsgDefs.h"
#include "framecore/zarivuve/WBaseDefs.h"
#include "framecore/zarivuve/WGuid.h"

class ISessionManager;

// Control messages from the server. userValue1 and userValue2 are the
// session's user values (a control session carries the transfer id and the
// file-server user id); nothing here reads them.
class CFileControlMsgReader {
public:
    virtual ~CFileControlMsgReader() = default;
    virtual bool OnBye(uint32_t userValue2, uint32_t userValue1, uint16_t session) = 0;
    // `name` is empty when the server gave none.
    virtual bool OnSendLoginRep(uint32_t userValue2, uint32_t userValue1, uint16_t result, wchar_t* name,
                                uint16_t session) = 0;
    virtual bool OnRecvLoginRep(uint32_t userValue2, uint32_t userValue1, uint32_t totalBytes,
                                uint16_t result, uint16_t subFileCount, wchar_t* name, uint16_t session) = 0;
    virtual bool OnSendRep(uint32_t userValue2, uint32_t userValue1, uint32_t channelID, uint32_t channelTag,
                           uint16_t index, uint16_t result, uint16_t session) = 0;
    // `item` lives for the call only; its name is empty when the server gave
    // none or one that is not a valid name text.
    virtual bool OnRecvRep(uint32_t userValue2, uint32_t userValue1, uint32_t channelID, uint32_t channelTag,
                           SubFileItem& item, uint16_t result, uint16_t session) = 0;
};

// Channel messages, each naming its channel.
class CFileDataMsgReader {
public:
    virtual ~CFileDataMsgReader() = default;
    virtual bool OnSendOK(uint32_t channelID, uint16_t session) = 0;
    virtual bool OnRecvOK(uint32_t channelID, uint16_t session) = 0;
    virtual bool OnSeek(uint32_t channelID, uint32_t offset, uint16_t session) = 0;
    virtual bool OnFileData(uint32_t channelID, uint32_t offset, uint8_t* data, uint32_t length,
                            uint16_t session) = 0;
};

// One decoded message from the server; which fields hold depends on `id`.
struct FileMsgUnit {
    uint16_t id = 0;
    uint16_t result = 0;
    uint16_t index = 0;
    uint16_t subFileCount = 0;
    uint32_t channelID = 0;
    uint32_t channelTag = 0;
    uint32_t totalBytes = 0;  // RecvLoginRep
    uint32_t size = 0;        // RecvRep
    uint32_t offset = 0;      // FileSeek, FileData
    uint8_t compressed = 0;
    uint8_t mainFile = 0;
    bool nameValid = true;  // false: the name bytes are not a name (bad UTF-8, too long)
    std::wstring name;
    uint8_t const* data = nullptr;  // FileData: points into the payload
    uint32_t dataLength = 0;
};

// Step one and two of reading: false for a payload that is not exactly one
// well-formed message the client reads (its own requests included).
bool DecodeFileMsg(uint8_t const* payload, uint32_t length, FileMsgUnit& out);

class CFileMsgProcessor {
public:
    CFileMsgProcessor() = default;
    virtual ~CFileMsgProcessor() = default;
    CFileMsgProcessor(const CFileMsgProcessor&) = delete;
    CFileMsgProcessor& operator=(const CFileMsgProcessor&) = delete;

    // False without a session manager. Either reader may be null: what it
    // would get is then dropped.
    bool Init(ISessionManager* sessionManager, CFileControlMsgReader* control, CFileDataMsgReader* data);

    // Each returns the session manager's Send result (0x8000000A when the
    // session's buffer is full), E_FAIL before Init, E_INVALIDARG for a name
    // that does not fit its field.
    HRESULT WriteSendLoginReq(uint32_t userID, uint32_t checkCode, GUID const& fileGuid, uint32_t totalBytes,
                              uint16_t subFileCount, wchar_t const* mainFileName, uint16_t session);
    HRESULT WriteRecvLoginReq(uint32_t userID, uint32_t checkCode, GUID const& fileGuid, uint16_t session);
    HRESULT WriteBye(uint16_t session);
    HRESULT WriteSendReq(SubFileItem const& item, uint16_t session);
    HRESULT WriteRecvReq(uint16_t index, uint16_t session);
    HRESULT WriteSendStart(uint32_t channelID, int8_t keepSession, uint32_t channelTag, uint16_t session);
    HRESULT WriteRecvStart(uint32_t channelID, int8_t keepSession, uint32_t channelTag, uint16_t session);
    HRESULT WriteFileSeek(uint32_t channelID, uint32_t offset, uint16_t session);
    HRESULT WriteSendOK(uint32_t channelID, uint16_t session);
    HRESULT WriteRecvOK(uint32_t channelID, uint16_t session);
    // E_INVALIDARG (nothing sent) for null data, 0 bytes or more than a block.
    HRESULT WriteFileData(uint32_t channelID, uint32_t offset, uint8_t const* data, uint32_t length,
                          uint16_t session);
    // The same message, built where its block already stands: `message` holds
    // kFileDataHeadSize bytes of room and then the block's `length` bytes, and
    // only the head is written (no copy of the block). The same refusals.
    HRESULT WriteFileDataInPlace(uint32_t channelID, uint32_t offset, uint8_t* message, uint32_t length,
                                 uint16_t session);

    // One data event's payload with its session's user values; the reader's
    // result, false when nothing was delivered.
    bool ProcessMsg(uint32_t userValue1, uint32_t userValue2, uint8_t* data, uint32_t length,
                    uint16_t session);

    // The name as the wire carries it: UTF-8 with its terminator; false when
    // it does not convert or does not fit kMaxNameBytes.
    static bool NameBytes(wchar_t const* name, std::string& out);

private:
    HRESULT Send(uint16_t session, uint8_t* data, uint32_t length);
    // SendStart and RecvStart share their layout; so do SendOK and RecvOK.
    HRESULT WriteStart(uint16_t id, uint32_t channelID, int8_t keepSession, uint32_t channelTag,
                       uint16_t session);
    HRESULT WriteChannelOnly(uint16_t id, uint32_t channelID, uint16_t session);

    ISessionManager* m_pSessionManager = nullptr;
    CFileControlMsgReader* m_pControl = nullptr;
    CFileDataMsgReader* m_pData = nullptr;
};
